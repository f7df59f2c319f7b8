#pragma once
// The one-shot read that tells which channel a drive takes its commands from, where its
// frequency comes from and its maximum frequency (the device stores the reply).

class TCommLayer;
class TDeviceClass;

// Queues the read for dev's family: 4 registers at 101 for the decimal family, 12 at
// 0xF002 for the hex family, none for the FB350R series. False when nothing was queued.
bool QueueCommandChannelRead(const TDeviceClass& dev, TCommLayer& comm);
