#pragma once
// What the program shows of a standing drive of drivesim, against what such a drive holds:
// its run state, and the monitor words that do not move while it stands (output frequency 0,
// fault 0, word 14 at 500, word 26 the run state: 3 stopped on the hex family, 1 on the
// decimal one). Only what the drive sent is compared: a word of a block it never answered, or
// a state never read, is no value of the drive and is counted apart.

class TDeviceClass;

struct TStandingWords {
    int Wrong = 0;   // read, and unlike the simulator's
    int NotRead = 0; // never received
};

TStandingWords CheckStandingWords(const TDeviceClass& dev);
