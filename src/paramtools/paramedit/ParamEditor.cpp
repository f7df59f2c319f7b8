#include "ParamEditor.h"

#include "app/MainCore.h"
#include "common/HexText.h"
#include "common/LangText.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "link/ModbusException.h"
#include "params/ParamDb.h"
#include "params/ParamStatements.h"
#include "params/ParamText.h"

#include <algorithm>
#include <optional>

namespace {
// The raw register value of a limit text ('50.00' gives 5000, '-10.0' gives -100); none when
// the text is no number, so that a record without limits limits nothing.
std::optional<int> limitRaw(const QString& text) {
    QString digits = text.trimmed();
    if (!IsNumText(digits)) return std::nullopt;
    digits.remove(QLatin1Char('.'));
    bool ok = false;
    const int v = digits.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}
} // namespace

TParamEditor::TParamEditor(TMainCore& core)
    : FCore(core) {
    TReplyEvents events;
    events.OnReply = [this](TDeviceClass* d, const TReply& reply) {
        FSent.erase(reply.Id);
        ReplyPro(d, reply);
    };
    events.OnException = [this](uint32_t id, uint8_t code) {
        const auto it = FSent.find(id);
        if (it == FSent.end()) return;
        const TCmdEntry request = it->second;
        FSent.erase(it);
        RefusedPro(request, code);
    };
    events.OnTimeout = [this](uint32_t id, const TCmdEntry& request) {
        FSent.erase(id);
        TimeoutPro(request);
    };
    events.Source = LangText(FCore.English, "参数修改窗口", "parameter editor");
    FOwner = FCore.DevList->NewReplyOwner(std::move(events));
    FChangeWatch = FCore.DevList->WatchChanges([this](TDeviceClass* dev, const TDevChangeInfo& c) {
        if (dev != D2) return;
        // Another series has other records: the code on show is looked up anew.
        if (c.What & DevChange::Series) iRecCount = 9999;
        if (OnDeviceChanged) OnDeviceChanged();
    });
    FRemovalWatch = FCore.DevList->WatchRemoval([this](TDeviceClass* dev) {
        if (dev != D2) return;
        FormClose();
        D2 = nullptr;
        if (OnDeviceGone) OnDeviceGone();
    });
}

TParamEditor::~TParamEditor() {
    FormClose();
}

void TParamEditor::changed() {
    if (OnChanged) OnChanged();
}

void TParamEditor::StartTimer() {
    Timer1On = true;
    if (OnTimer) OnTimer(true);
}

void TParamEditor::StopTimer() {
    Timer1On = false;
    if (OnTimer) OnTimer(false);
}

QString TParamEditor::Title() const {
    return LangText(FCore.English, "查看修改参数：", "Operation panel ") +
           FCore.DeviceTitleText(D2);
}

bool TParamEditor::ensureRecords() {
    TResultSet& qf = FCore.Db->Qf;
    // Another window may have left a group, a search result or another series in the set.
    if (qf.RecordCount() != iRecCount ||
        qf.FieldByName(QStringLiteral("DevType")).AsString() != D2->sType)
        OpenTypeParams(qf, D2->sType); // a failed query leaves the set empty
    if (qf.IsEmpty()) return false;
    iRecCount = qf.RecordCount();
    return true;
}

void TParamEditor::FormShow() {
    if (!D2) return;
    if (ensureRecords() && Ed_Input.isEmpty()) Ed_Input = QStringLiteral("P1.00");
    // Also without records, so that nothing of another series stays on show.
    ShowParam(Ed_Input);
    const int raw = IsNumText(Ed_Val) ? ValueTextToRaw(Ed_Val) : -1;
    if (raw >= 0) {
        ValueTag = raw;
        DecimalsTag = DecimalCount(Ed_Val);
    } else {
        ValueTag = NoValue;
        Timer1Timer();
    }
    changed();
}

void TParamEditor::FormClose() {
    if (Timer1On) StopTimer();
}

void TParamEditor::ShowParam(const QString& code) {
    FShownCode = code;
    TResultSet& qf = FCore.Db->Qf;
    FFound = D2 && ensureRecords() && qf.Locate(QStringLiteral("FunctNo"), code);
    if (!FFound) {
        // The address and the change right stay as they were.
        NameText.clear();
        DefaultPanelText.clear();
        Ed_Min.clear();
        Ed_Max.clear();
        Memo1.clear();
        Lab_Read.clear();
        Lab_Unit.clear();
        changed();
        return;
    }
    FDot = qf.FieldByName(QStringLiteral("DotPosition")).AsInteger();
    // The record knows how many decimals the register has, also before anything was read:
    // '12' typed for a register of two decimals goes out as 12.00, not 0.12.
    if (FDot >= 0 && FDot <= 4) DecimalsTag = FDot;
    DefaultPanelText = LangText(FCore.English, "默认值：", "default : ") +
                       DefaultText(qf.FieldByName(QStringLiteral("Default1")).AsLargeInt(), FDot,
                                   FCore.English, FCore.Scale);
    Memo1 = qf.FieldByName(QStringLiteral("DetailDesc")).AsString();
    w_CMDA = static_cast<uint16_t>(qf.FieldByName(QStringLiteral("ID")).AsInteger());
    Ed_Min = qf.FieldByName(QStringLiteral("MinValue")).AsString();
    Lab_Unit = qf.FieldByName(QStringLiteral("Unit")).AsString();
    NameText = qf.FieldByName(QStringLiteral("Name")).AsString().trimmed();
    Ed_Max = qf.FieldByName(QStringLiteral("MaxValue")).AsString();
    Lab_Read = AttributeMark(qf.FieldByName(QStringLiteral("Attribute")).AsInteger());
    ValueEditable = Lab_Read == AttributeMark(0) ||
                    (Lab_Read == AttributeMark(1) && D2->RunState() == TRunState::Stopped);
    changed();
}

bool TParamEditor::codeAddress(const QString& code) {
    if (code.size() <= 4) return false;
    const uint16_t base = D2->GetKeyIndex(code.left(2));
    w_CMDA = base;
    if (base >= 65534) return false;
    const QString number = code.mid(3, 2);
    if (!IsDigitText(number)) return false;
    w_CMDA = static_cast<uint16_t>(base + number.toInt());
    return true;
}

void TParamEditor::Timer1Timer() {
    if (!D2 || !codeAddress(Ed_Input)) return;
    send(3, w_CMDA, 1);
}

bool TParamEditor::send(uint8_t function, uint16_t reg, uint16_t value) {
    const uint32_t id = FOwner.Send(D2->DevID(), function, reg, value, 0);
    if (id == 0) return false;
    // Requests answered long ago are forgotten with the list's own bookkeeping.
    for (auto it = FSent.begin(); it != FSent.end();)
        it = FOwner.Waiting(it->first) ? std::next(it) : FSent.erase(it);
    FSent[id] = {D2->DevID(),
                 function,
                 static_cast<uint8_t>(reg >> 8),
                 static_cast<uint8_t>(reg & 0xFF),
                 static_cast<uint8_t>(value >> 8),
                 static_cast<uint8_t>(value & 0xFF),
                 0};
    return true;
}

void TParamEditor::ReplyPro(TDeviceClass* Sender, const TReply& reply) {
    // An answer of the drive shown, to the register shown; one asked before the window moved
    // on to another drive or code is not this one's value.
    if (!D2 || Sender != D2 || reply.Register != w_CMDA) return;
    const QString frame = BytesToHexText(reply.Frame.data(), static_cast<int>(reply.Frame.size()));
    if (reply.Address == D2->DevID() && reply.Function == 3) {
        // A reply without a register carries no value.
        if (reply.Words.empty()) {
            Ed_Val.clear();
            ValueTag = NoValue;
        } else {
            const uint16_t v = reply.Words[0];
            ValueTag = v;
            if (FFound) {
                // Signed as the list and the read-out show it.
                Ed_Val = ParamValueText(&v, FDot, Ed_Min, FCore.Scale, 1);
                DecimalsTag = DecimalCount(Ed_Val);
            } else {
                Ed_Val = QString::number(v);
            }
        }
    } else if (reply.Function == 6) {
        ResultText = QStringLiteral("Success ") + frame;
    } else {
        ResultText = QStringLiteral("Fail ") + frame;
    }
    changed();
}

namespace {
// The frame of a request as it went out, with its CRC.
QString requestFrameText(const TCmdEntry& request) {
    TSendBuf frame{};
    std::copy(request.begin(), request.begin() + 6, frame.begin());
    CalcSendCrc(frame, 6);
    return BytesToHexText(frame.data(), frame[SendLenByte]);
}
} // namespace

void TParamEditor::TimeoutPro(const TCmdEntry& request) {
    if (request[1] != 6) return;
    ResultText = QStringLiteral("Fail ") + requestFrameText(request);
    changed();
}

void TParamEditor::RefusedPro(const TCmdEntry& request, uint8_t code) {
    if (request[1] == 3 && EntryRegister(request) == w_CMDA) {
        // No value to show: the drive has none for this register.
        Ed_Val.clear();
        ValueTag = NoValue;
    } else if (request[1] == 6) {
        ResultText = QStringLiteral("Fail ") + requestFrameText(request) +
                     QStringLiteral("(exception %1)").arg(ModbusExceptionText(code, true));
    }
    changed();
}

void TParamEditor::CodeEntered() {
    StopTimer();
    Timer1Timer();
    StartTimer();
    // The new code's record, so that its name, limits and decimals go with the value read.
    ShowParam(Ed_Input);
}

void TParamEditor::ValueEdited(const QString& text) {
    Ed_Val = text;
    if (Timer1On) StopTimer();
}

QString TParamEditor::ValueEntered() {
    if (!IsNumText(Ed_Val)) return {};
    bool ok = false;
    const double v = Ed_Val.toDouble(&ok);
    if (!ok) return QStringLiteral("'%1' is not a valid floating point value").arg(Ed_Val);
    const int decimals = DecimalsTag >= 0 && DecimalsTag <= 4 ? DecimalsTag : 5;
    Ed_Val = QString::number(v, 'f', decimals);
    changed();
    return {};
}

QString TParamEditor::Bt_UpdateClick() {
    if (!D2) return {};
    const TLangText text(FCore.English);
    // A text of number characters that is still no number ('1.2.3', '1/2') is refused too.
    bool isNumber = false;
    if (IsNumText(Ed_Val)) (void)Ed_Val.toDouble(&isNumber);
    if (!isNumber) return text("输入值非法,不能修改", "Illegal input value");
    QString digits = Ed_Val;
    digits.remove(QLatin1Char('.'));
    bool ok = false;
    const int raw = digits.toInt(&ok);
    if (!ok) return QStringLiteral("'%1' is not a valid integer value").arg(digits);

    // The register must come from the code on show: its record, or a well-formed code of a
    // group the drive has. A code such as 'P0.100' or 'X1.00' is never written.
    const bool shownRecord = FFound && FShownCode == Ed_Input;
    if (!shownRecord && !(Ed_Input.size() == 5 && codeAddress(Ed_Input)))
        return text("功能码非法,不能修改", "Illegal function code");
    const auto wire = static_cast<uint16_t>(raw & 0xFFFF);
    if (wire == ValueTag) return QStringLiteral("Same number, not modified");
    if (shownRecord) {
        const std::optional<int> lo = limitRaw(Ed_Min);
        const std::optional<int> hi = limitRaw(Ed_Max);
        if ((lo && raw < *lo) || (hi && raw > *hi))
            return text("输入值超出范围,不能修改：", "Value out of range: ") + Ed_Min.trimmed() +
                   QStringLiteral(" ~ ") + Ed_Max.trimmed();
    }
    if (send(6, w_CMDA, wire))
        ResultText.clear();
    else
        ResultText = text("发送队列忙,未发送", "Send queue busy, not sent");
    changed();
    return {};
}

void TParamEditor::step(int delta) {
    if (Ed_Input.size() <= 4) return;
    const QString number = Ed_Input.mid(3, 2);
    if (!IsDigitText(number)) return;
    const int n = number.toInt();
    if (delta < 0 && n == 0) return;
    Ed_Input = Ed_Input.left(3) + QString::asprintf("%.2d", n + delta);
    StopTimer();
    Timer1Timer();
    StartTimer();
    ShowParam(Ed_Input);
}

void TParamEditor::StepBack() {
    step(-1);
}

void TParamEditor::StepForward() {
    step(1);
}
