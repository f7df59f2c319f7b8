#include "RecordEditor.h"

#include "app/MainCore.h"
#include "common/HexText.h"
#include "common/LangText.h"
#include "params/ParamDb.h"
#include "params/ParamStatements.h"
#include "params/ParamText.h"

namespace {
const QString SavedText = QStringLiteral("Save databeas success");

QString notAnInteger(const QString& text) {
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}
} // namespace

TRecordEditor::TRecordEditor(TMainCore& core)
    : FCore(core) {}

QString TRecordEditor::Title() const {
    return LangText(FCore.English, "修改数据库记录", "update database record");
}

QStringList TRecordEditor::Units() {
    return {QStringLiteral("%"),    QStringLiteral("A"),   QStringLiteral("Hz"),
            QStringLiteral("Hz/s"), QStringLiteral("KHz"), QStringLiteral("KW"),
            QStringLiteral("Min"),  QStringLiteral("V"),   QStringLiteral("h"),
            QStringLiteral("m"),    QStringLiteral("mH"),  QStringLiteral("rpm"),
            QStringLiteral("s"),    QStringLiteral("Ω"),   QStringLiteral("℃")};
}

QStringList TRecordEditor::AttributeLabels(bool english) {
    QStringList labels;
    for (int code = 0; code <= 3; ++code) labels << AttributeLabel(code, english);
    return labels;
}

void TRecordEditor::LocateRecord() {
    TResultSet& qf = FCore.Db->Qf;
    // A set of another series (left by a window of another drive) would show, and then
    // change, a record of that series under this one's name.
    if (qf.IsEmpty() || qf.FieldByName(QStringLiteral("DevType")).AsString() != sType)
        OpenTypeParams(qf, sType);
    if (qf.Locate(QStringLiteral("FunctNo"), sPNO))
        ShowRecord();
    else
        clearRecordFields();
}

void TRecordEditor::clearRecordFields() {
    // The code and address boxes keep what they hold.
    Ed_Default.clear();
    Ed_Name.clear();
    Ed_Min.clear();
    Ed_Max.clear();
    Memo1.clear();
    CB_Unit.clear();
    AttributeIndex = -1;
    FShown = false;
}

namespace {
QString addressText(uint16_t address, bool hex) {
    return hex ? QStringLiteral("%1").arg(address, 4, 16, QLatin1Char('0')).toUpper()
               : QString::number(address);
}
} // namespace

void TRecordEditor::ShowRecord() {
    const TResultSet& qf = FCore.Db->Qf;
    if (qf.IsEmpty()) return;
    FShownStored.Default1 = qf.FieldByName(QStringLiteral("Default1")).AsLargeInt();
    FShownStored.Dot = qf.FieldByName(QStringLiteral("DotPosition")).AsInteger();
    Ed_Default = DefaultText(FShownStored.Default1, FShownStored.Dot, FCore.English, FCore.Scale);
    Ed_Input = qf.FieldByName(QStringLiteral("FunctNo")).AsString().trimmed();
    Memo1 = qf.FieldByName(QStringLiteral("DetailDesc")).AsString();
    w_CMDA = static_cast<uint16_t>(qf.FieldByName(QStringLiteral("ID")).AsInteger());
    Ed_ID = addressText(w_CMDA, Hex);
    Ed_Name = qf.FieldByName(QStringLiteral("Name")).AsString().trimmed();
    Ed_Max = qf.FieldByName(QStringLiteral("MaxValue")).AsString();
    Ed_Min = qf.FieldByName(QStringLiteral("MinValue")).AsString();
    CB_Unit = qf.FieldByName(QStringLiteral("Unit")).AsString();
    const int attribute = qf.FieldByName(QStringLiteral("Attribute")).AsInteger();
    AttributeIndex = attribute >= 0 && attribute <= 3 ? attribute : 0;
    FShown = true;
    FShownDefaultText = Ed_Default;
}

void TRecordEditor::SetHex(bool hex) {
    Hex = hex;
    if (!Ed_ID.isEmpty()) Ed_ID = addressText(w_CMDA, Hex);
}

void TRecordEditor::PriorRecord() {
    TResultSet& qf = FCore.Db->Qf;
    if (qf.IsEmpty()) return;
    if (qf.Bof())
        qf.Last();
    else
        qf.Prior();
    ShowRecord();
}

void TRecordEditor::NextRecord() {
    TResultSet& qf = FCore.Db->Qf;
    if (qf.IsEmpty()) return;
    if (qf.Eof())
        qf.First();
    else
        qf.Next();
    ShowRecord();
}

std::optional<uint16_t> TRecordEditor::address(QString& message) const {
    const QString text = Ed_ID.trimmed();
    if (Hex) {
        // Four digits, as every window shows an address; two would be a byte.
        const int v = text.size() == 4 ? HexTextToWord(text) : -1;
        if (v >= 0) return static_cast<uint16_t>(v);
        message = LangText(FCore.English, "地址必须是4位十六进制数",
                           "The address must be four hex digits");
        return std::nullopt;
    }
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok) {
        message = notAnInteger(Ed_ID);
        return std::nullopt;
    }
    if (v < 0 || v > 0xFFFF) {
        message =
            LangText(FCore.English, "地址超出范围 0 ~ 65535", "Address out of range 0 ~ 65535");
        return std::nullopt;
    }
    return static_cast<uint16_t>(v);
}

std::optional<TRecordEditor::TStored> TRecordEditor::storedDefault(int keepDot, QString& message) {
    const QString d = Ed_Default.trimmed();
    if (IsNumText(d)) {
        QString digits = d;
        digits.remove(QLatin1Char('.'));
        bool ok = false;
        const int v = digits.toInt(&ok);
        if (!ok) {
            message = notAnInteger(digits);
            return std::nullopt;
        }
        const int decimals = DecimalCount(d);
        sDot = QString::number(decimals);
        return TStored{v, decimals};
    }
    if (d == QStringLiteral("机型确定") || d == QStringLiteral("model dependent"))
        return TStored{DefaultModelDependent, keepDot};
    if (d == QStringLiteral("学习参数") || d == QStringLiteral("study param"))
        return TStored{DefaultStudyParam, keepDot};
    return TStored{DefaultFactoryCorrected, keepDot};
}

QString TRecordEditor::Add(const TAsk& ask) {
    QString message;
    const std::optional<uint16_t> id = address(message);
    if (!id) return message;
    // A new record has no decimals to keep: a special default gets dot position 0.
    const std::optional<TStored> stored = storedDefault(0, message);
    if (!stored) return message;
    TResultSet& q = FCore.Db->QF1;
    // A record is found by its series and address; a second one there would be changed and
    // deleted together with the first.
    if (!OpenParamRecord(q, sType, *id)) return q.LastError();
    if (!q.IsEmpty())
        return LangText(FCore.English, "该地址已有记录：", "A record exists at this address: ") +
               q.Fields(0).AsString().trimmed();
    if (!ask(LangText(FCore.English, "确定要添加下面信息吗？",
                      "sure want to add the following information？")))
        return {};
    w_CMDA = *id;
    TParamInsert rec;
    rec.FunctNo = Ed_Input;
    rec.ID = w_CMDA;
    rec.Name = Ed_Name;
    rec.Default1 = stored->Default1;
    rec.MaxValue = Ed_Max;
    rec.MinValue = Ed_Min;
    rec.DotPosition = stored->Dot;
    rec.DetailDesc = Memo1;
    rec.Unit = CB_Unit;
    if (!InsertParamRecord(q, sType, rec)) return q.LastError();
    FCore.Db->RecordsChanged();
    FShown = true;
    FShownDefaultText = Ed_Default;
    FShownStored = *stored;
    return SavedText;
}

QString TRecordEditor::Update(const TAsk& ask) {
    if (Ed_ID.isEmpty()) return QStringLiteral("Address not have");
    QString message;
    const std::optional<uint16_t> id = address(message);
    if (!id) return message;
    if (*id != w_CMDA) return QStringLiteral("ID Not Change");
    // A default left as shown stays as stored: its text may not read back (a bit pattern, a
    // scaled value), and a special default keeps the record's dot position.
    TStored stored = FShownStored;
    if (!FShown || Ed_Default != FShownDefaultText) {
        const std::optional<TStored> typed = storedDefault(FShown ? FShownStored.Dot : 0, message);
        if (!typed) return message;
        stored = *typed;
    }
    if (!ask(LangText(FCore.English, "确定要修改吗？", "sure want to Update？"))) return {};
    TParamUpdate rec;
    rec.Max1 = Ed_Max;
    rec.Min1 = Ed_Min;
    rec.Name1 = Ed_Name;
    rec.Unit1 = CB_Unit;
    rec.Detail = Memo1;
    rec.De1 = stored.Default1;
    rec.Dot1 = stored.Dot;
    TResultSet& q = FCore.Db->QF1;
    if (!UpdateParamRecord(q, sType, w_CMDA, rec)) return q.LastError();
    if (q.RowsAffected() == 0)
        return LangText(FCore.English, "没有该地址的记录", "No record at this address");
    FCore.Db->RecordsChanged();
    FShown = true;
    FShownDefaultText = Ed_Default;
    FShownStored = stored;
    return SavedText;
}

QString TRecordEditor::Delete(const TAsk& ask) {
    // Without a record on show the key would be one the user does not see.
    if (!FShown)
        return LangText(FCore.English, "没有显示记录,不能删除", "No record shown to delete");
    if (!ask(LangText(FCore.English, "确定要删除本条吗？",
                      "Are you sure you want to delete this record？")))
        return {};
    TResultSet& q = FCore.Db->QF1;
    if (!DeleteParamRecord(q, sType, w_CMDA)) return q.LastError();
    FShown = false;
    FCore.Db->RecordsChanged();
    return {};
}
