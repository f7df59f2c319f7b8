/*
 * Gives blocking register reads and writes on top of the event-driven link. Read and Write both go
 * through request, which queues one command for a temporary reply owner, sends it and spins a
 * local event loop until an answer, a refusal or the timeout ends the wait. The port must be open
 * by then, and Open also sets the timeout that request uses. Run just keeps events flowing until
 * its time is up or Stop is called.
 */
#include "BusSession.h"

#include "common/HexText.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "link/LinePort.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>

// FList is built from Comm and *FPort, which exist by then only because the class declares them
// earlier; keep that order of members.
TBusSession::TBusSession(TMode mode, std::unique_ptr<TSerialPort> port)
    : FMode(mode)
    , FPort(port ? std::move(port) : std::make_unique<TLinePort>())
    , FList(std::make_unique<TDevList>(Comm, *FPort, mode == Polling)) {
    // A gateway that closed its connection and was connected again, or a reply it dropped.
    FPort->OnNotice = [](const QString& text) {
        std::fputs(qPrintable(QStringLiteral("drivectl: ") + text + QLatin1Char('\n')), stderr);
    };
    FLateWrites = FList->WatchWrites([this](const TWriteEnd& w) {
        // The callback is looked up when a late echo comes, so it can be set at any time after
        // construction.
        if (w.Result == TWriteEnd::AcknowledgedLate && OnAcknowledgedLate)
            OnAcknowledgedLate(w.Address, w.Register, w.Value);
    });
}

TBusSession::~TBusSession() {
    // The subscription ends before the list it watches goes, and the list goes before its port is
    // closed.
    FLateWrites.Reset();
    FList.reset();
    FPort->Close();
}

bool TBusSession::Open(const QString& portName, int baudRate, int timeoutMs) {
    FPort->PortName = portName;
    FPort->BaudRate = baudRate;
    // timeoutMs has to fit in 16 bits for the list and the timer in request to work with the same
    // limit.
    FList->SendMs = static_cast<uint16_t>(timeoutMs);
    FTimeoutMs = timeoutMs;
    if (FPort->Open()) return true;
    FLastError = FPort->LastError();
    return false;
}

TDeviceClass* TBusSession::Device(uint8_t address) {
    if (TDeviceClass* dev = FList->GetDeviceInd(address)) return dev;
    const uint8_t data[1] = {address};
    return FList->AddDevice(QString::number(address), BytesToHex(data, 1));
}

TRegReply TBusSession::Read(uint8_t address, uint16_t reg, uint16_t count) {
    return request(address, 3, reg, count);
}

TRegReply TBusSession::Write(uint8_t address, uint16_t reg, uint16_t value) {
    return request(address, 6, reg, value);
}

TRegReply TBusSession::request(uint8_t address, uint8_t function, uint16_t reg, uint16_t value) {
    TRegReply r;
    // The early returns leave Status at its default, Timeout, so only Text tells a closed port or
    // a full list from a silent drive.
    if (!FPort->IsOpen()) {
        r.Text = FPort->LastError().isEmpty() ? QStringLiteral("the port is closed")
                                              : FPort->LastError();
        return r;
    }
    Device(address);
    QEventLoop loop;
    bool done = false;
    const auto finish = [&] {
        done = true;
        loop.quit();
    };
    TDevList& list = *FList;
    // The answer, the refusal or the timeout of this very request comes here, and nothing
    // else: two identical refusals in a row are two answers, whatever the event log merges.
    TReplyEvents events;
    events.OnReply = [&](TDeviceClass*, const TReply& reply) {
        r.Reply = reply;
        // A write of 7 to register 0x2000 gives the words {0x2000, 7}; an echo without words gives
        // 0 as the value.
        if (function == 3)
            r.Words = reply.Words;
        else
            r.Words = {reply.Register, reply.Words.empty() ? uint16_t{0} : reply.Words[0]};
        r.Status = TRegReply::Answered;
        finish();
    };
    events.OnException = [&](uint32_t, uint8_t code) {
        r.Status = TRegReply::Exception;
        r.ExceptionCode = code;
        // The refusal as it came: address, function with its top bit, code, CRC.
        TReceBuf frame{};
        // Only the exception code is handed over, so the frame is put together again for the text:
        // function 3 becomes 0x83, function 6 becomes 0x86, and the CRC goes low byte first, as
        // Modbus RTU sends it.
        frame[0] = address;
        frame[1] = static_cast<uint8_t>(function | 0x80);
        frame[2] = code;
        const uint16_t crc = Crc16Modbus(frame.data(), 3);
        frame[3] = static_cast<uint8_t>(crc & 0xFF);
        frame[4] = static_cast<uint8_t>(crc >> 8);
        r.Text = QStringLiteral("ReceiveErr: ") + BytesToHexText(frame.data(), 5).trimmed();
        finish();
    };
    events.OnTimeout = [&](uint32_t, const TCmdEntry& request) {
        r.Status = TRegReply::Timeout;
        const TSendBuf frame = EntryFrame(request);
        r.Text = QStringLiteral("OutTime  ") + BytesToHexText(frame.data(), frame[SendLenByte]);
        finish();
    };
    events.Source = Source;
    // The events refer to locals of this call. The owner is declared after them and so destroyed
    // first, which stops the events before r and loop are gone.
    const TReplyOwner owner = list.NewReplyOwner(std::move(events));
    if (owner.Send(address, function, reg, value, 0) == 0) {
        r.Text = QStringLiteral("the request list is full");
        return r;
    }
    // Written at once; no answer within the timeout is a timeout under the link's own rule.
    QTimer timeout;
    timeout.setTimerType(Qt::PreciseTimer);
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
        // A request still on the wire is ended by the link's own timeout handling; finish() then
        // ends the wait even if that raised no event.
        if (list.b_SerialBusy) list.outTimePro();
        finish();
    });
    if (list.sendCmd()) {
        timeout.start(FTimeoutMs);
        // quit() has no effect on a loop not yet running, so an answer that came during the send
        // must skip exec(), which would otherwise wait for the timer.
        if (!done) loop.exec();
    } else {
        r.Text = QStringLiteral("the request could not be written");
    }
    // Nothing of this request may stay queued for the next one.
    while (!Comm.CmdList.empty()) Comm.CmdList.pop_front();
    return r;
}

void TBusSession::Run(int ms) {
    FStopped = false;
    QEventLoop loop;
    QTimer stop;
    // A negative ms sets no end, and only Stop() ends the loop.
    if (ms >= 0) {
        stop.setSingleShot(true);
        QObject::connect(&stop, &QTimer::timeout, &loop, &QEventLoop::quit);
        stop.start(ms);
    }
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (FStopped) loop.quit();
    });
    // Stop() only sets a flag, so the loop ends at the next tick, up to about 50 ms later.
    poll.start(50);
    loop.exec();
}

void TBusSession::Stop() {
    FStopped = true;
}

bool ParseNumber(const QString& text, int min, int max, int& value) {
    bool ok = false;
    const QString t = text.trimmed();
    // "0x1F" gives 31 and "31" the same. Parsing in 64 bits lets a number too large for int fail
    // the range check instead of wrapping; value stays untouched on failure.
    const qlonglong v = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                            ? t.mid(2).toLongLong(&ok, 16)
                            : t.toLongLong(&ok, 10);
    if (!ok || v < min || v > max) return false;
    value = static_cast<int>(v);
    return true;
}
