#include "BusMonitor.h"

#include "CommLayer.h"
#include "SerialPort.h"
#include "common/HexText.h"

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
    const QString frame = BytesToHexText(FComm.ReceBuf.data(), FComm.ReceLength());
    if (ShowUART) listFrame(frame);
    if (FComm.ReceLength() <= 100 && ShowRece) listFrame(frame);
}

void TBusMonitor::ManualSend(const QString& text, bool decimal, bool withCrc) {
    TSendBuf& sb = FComm.SendBuf;
    if (decimal) {
        if (!ParseCmdText(sb.data(), text)) {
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
        HexToBytes(sb.data(), 8, hex);
    }
    // Only reads of up to 255 registers and single writes go out.
    if (!(sb[1] == 6 || (sb[1] == 3 && sb[4] == 0))) {
        add(QStringLiteral("input error ") + BytesToHexText(sb.data(), 6));
        return;
    }
    if (withCrc) FComm.CalcSendCrc(6);
    FComm.ReceBuf[ReceCountByte] = 0;
    FPort.Write(sb.data(), 8);
    add(BytesToHexText(sb.data(), 8));
    ++FComm.SendCount;
    ShowUART = true;
    // The reply must not be mixed with polling.
    if (polling()) setPolling(false);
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
