#include "RecordEditor.h"

#include "app/MainCore.h"
#include "common/HexText.h"
#include "common/LangText.h"
#include "params/ParamDb.h"
#include "params/ParamStatements.h"
#include "params/ParamText.h"

namespace {
QString notAnInteger(const QString& text, bool english) {
    return LangText(english, "“%1”不是整数", "'%1' is not a valid integer value").arg(text);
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
        message = notAnInteger(Ed_ID, FCore.English);
        return std::nullopt;
    }
    if (v < 0 || v > 0xFFFF) {
        message =
            LangText(FCore.English, "地址超出范围 0 ~ 65535", "Address out of range 0 ~ 65535");
        return std::nullopt;
    }
    return static_cast<uint16_t>(v);
}

std::optional<TRecordEditor::TStored> TRecordEditor::storedDefault(std::optional<int> recordDot,
                                                                   QString& message) {
    const TLangText text(FCore.English);
    const QString d = Ed_Default.trimmed();
    // A special default says nothing about decimals: the record keeps its dot position.
    const int keepDot = recordDot.value_or(0);
    if (d == QStringLiteral("机型确定") || d == QStringLiteral("model dependent"))
        return TStored{DefaultModelDependent, keepDot};
    if (d == QStringLiteral("学习参数") || d == QStringLiteral("study param"))
        return TStored{DefaultStudyParam, keepDot};
    if (d == QStringLiteral("出厂校正") || d == QStringLiteral("factory corrected"))
        return TStored{DefaultFactoryCorrected, keepDot};
    if (d.isEmpty()) {
        message = text("请输入默认值", "Enter a default");
        return std::nullopt;
    }
    const int dot = keepDot;
    if (recordDot && dot >= 5 && dot <= 16) {
        // A bit pattern is typed as it is shown: binary digits, spaces between groups.
        QString bits = d;
        bits.remove(QLatin1Char(' '));
        bool ok = !bits.isEmpty() && bits.size() <= dot;
        const int v = ok ? bits.toInt(&ok, 2) : 0;
        if (!ok) {
            message =
                text("默认值须为 %1 位二进制数", "The default must be %1 binary digits").arg(dot);
            return std::nullopt;
        }
        return TStored{v, dot};
    }
    // Scaled values and unknown codes have no text that gives their register value back.
    if (recordDot && DotDecimals(dot) == 0 && dot != 0 && dot != 50) {
        message = text("此参数的默认值不能手工输入", "This parameter's default cannot be typed");
        return std::nullopt;
    }
    bool ok = IsNumText(d) && d.count(QLatin1Char('.')) <= 1;
    QString digits = d;
    digits.remove(QLatin1Char('.'));
    const int v = ok ? digits.toInt(&ok) : 0;
    if (!ok) {
        message = text("默认值须为数字，或 机型确定、学习参数、出厂校正",
                       "The default must be a number, or model dependent, study param, "
                       "factory corrected");
        return std::nullopt;
    }
    const qsizetype point = d.indexOf(QLatin1Char('.'));
    const int decimals = point < 0 ? 0 : static_cast<int>(d.size() - point - 1);
    if (!recordDot) {
        sDot = QString::number(decimals);
        return TStored{v, decimals};
    }
    // The record's decimals, never the ones typed: '45' for a default of two decimals would
    // turn every value of the parameter a hundred times smaller.
    const int wanted = DotDecimals(dot);
    if (decimals != wanted) {
        const QString example = QString::number(d.toDouble(), 'f', wanted);
        message = wanted == 0
                      ? text("默认值须为整数：", "The default must be a whole number: ") + example
                      : text("默认值须带 %1 位小数：", "The default needs %1 decimal places: ")
                                .arg(wanted) +
                            example;
        return std::nullopt;
    }
    sDot = QString::number(dot);
    return TStored{v, dot};
}

QString TRecordEditor::Add(const TAsk& ask) {
    QString message;
    const std::optional<uint16_t> id = address(message);
    if (!id) return message;
    // A new record has no decimals to keep: a special default gets dot position 0.
    const std::optional<TStored> stored = storedDefault(std::nullopt, message);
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
    return LangText(FCore.English, "记录已添加到数据库", "The record was added to the database");
}

QString TRecordEditor::Update(const TAsk& ask) {
    const TLangText text(FCore.English);
    if (Ed_ID.isEmpty()) return text("请输入记录的地址", "Enter the record's address");
    QString message;
    const std::optional<uint16_t> id = address(message);
    if (!id) return message;
    // A record is found by its address: another one would change, or create, another record.
    if (*id != w_CMDA)
        return text("记录的地址不能修改（本记录的地址是 %1）",
                    "A record's address cannot be changed (this record's is %1)")
            .arg(addressText(w_CMDA, Hex));
    // A default left as shown stays as stored: its text may not read back (a bit pattern, a
    // scaled value), and a special default keeps the record's dot position.
    TStored stored = FShownStored;
    if (!FShown || Ed_Default != FShownDefaultText) {
        const std::optional<TStored> typed =
            storedDefault(FShown ? std::optional<int>(FShownStored.Dot) : std::nullopt, message);
        if (!typed) return message;
        stored = *typed;
    }
    if (!ask(text("确定要修改吗？", "sure want to Update？"))) return {};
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
    return LangText(FCore.English, "记录已保存到数据库", "The record was saved to the database");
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
