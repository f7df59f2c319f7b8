#include "BusMonitor.h"

#include "CommLayer.h"
#include "SerialPort.h"
#include "common/HexText.h"

#include <QStringList>
#include <algorithm>
#include <array>

TBusMonitor::TBusMonitor(TCommLayer& comm, TSerialPort& port)
    : FComm(comm)
    , FPort(port) {}

void TBusMonitor::add(const QString& line) {
    if (AddLine) AddLine(line);
}

void TBusMonitor::listFrame(const QString& line) {
    // Keeps the list short: a long list is emptied before the next frame goes in.
    if (LineCount && ClearLines && LineCount() > MaxListLines) ClearLines();
    add(line);
}

void TBusMonitor::SendPro(const TSendBuf& ar) {
    if (Visible && ShowSend)
        listFrame(QStringLiteral("Send ") + BytesToHexText(ar.data(), ar[SendLenByte]));
}

void TBusMonitor::OutTimePro() {
    if (Visible && ShowSend)
        listFrame(QStringLiteral("OutTime  ") +
                  BytesToHexText(FComm.SendBuf.data(), FComm.SendBuf[SendLenByte]));
}

void TBusMonitor::ListReply() {
    if (!Visible) return;
    // Once, whichever of the reasons to list it holds.
    if (ShowUART || (FComm.ReceLength() <= 100 && ShowRece))
        listFrame(BytesToHexText(FComm.ReceBuf.data(), FComm.ReceLength()));
}

void TBusMonitor::ManualSend(const QString& text, bool decimal, bool withCrc) {
    // Decoded apart from SendBuf, which still holds the request in flight until the typed
    // frame really goes out. Bytes the text does not give are zero: without the CRC appended
    // the eight bytes go out as typed, not with what the last request left behind.
    std::array<uint8_t, 8> frame{};
    if (decimal) {
        if (!ParseCmdText(frame.data(), text)) {
            add(QStringLiteral("input error char"));
            return;
        }
    } else {
        QString hex = text;
        hex.remove(QLatin1Char(' '));
        if (hex.size() < 12) {
            add(QStringLiteral("input length error"));
            return;
        }
        HexToBytes(frame.data(), static_cast<int>(frame.size()), hex);
    }
    // Only reads of up to 255 registers and single writes go out.
    if (!(frame[1] == 6 || (frame[1] == 3 && frame[4] == 0))) {
        add(QStringLiteral("input error ") + BytesToHexText(frame.data(), 6));
        return;
    }
    TSendBuf& sb = FComm.SendBuf;
    std::copy(frame.begin(), frame.end(), sb.begin());
    sb[SendLenByte] = static_cast<uint8_t>(frame.size());
    if (withCrc) FComm.CalcSendCrc(6);
    FComm.ReceBuf[ReceCountByte] = 0;
    FPort.Write(sb.data(), 8);
    add(BytesToHexText(sb.data(), 8));
    ++FComm.SendCount;
    ShowUART = true;
    // The reply must not be mixed with polling.
    if (polling()) setPolling(false);
    if (RequestWritten) RequestWritten();
}

void TBusMonitor::SendTextEdited(const QString& text) {
    if (polling() && text.size() > 9) setPolling(false);
}

void TBusMonitor::Closed() {
    if (!polling()) {
        setPolling(true);
        ShowUART = false;
    }
}

bool TBusMonitor::TimingFieldsValid(const QString& sendMs, const QString& readTimeout) {
    return IsNumText(sendMs) && IsNumText(readTimeout);
}

void TBusMonitor::ZeroCounters() {
    FComm.ZeroCounters();
}

QString TBusMonitor::ChecksText(bool english) const {
    // A line may wrap between two reasons, never inside one ("wrong / echo", "短 / 帧").
    const QChar joiner(0x2060);
    QStringList parts;
    for (int i = 0; i < ReplyCheckCount; ++i) {
        const QString name = ReplyCheckName(static_cast<TReplyCheck>(i), english);
        QString part;
        for (const QChar c : name) {
            if (!part.isEmpty()) part += joiner;
            part += c == QLatin1Char(' ') ? QChar(QChar::Nbsp) : c;
        }
        parts << part + QChar(QChar::Nbsp) +
                     QString::number(FComm.CheckCounts[static_cast<size_t>(i)]);
    }
    return parts.join(QStringLiteral(" · "));
}
