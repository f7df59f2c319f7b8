#pragma once
// The database editor of parameter records: one record of a series shown from the browse
// result set, stepped through with "<<" and ">>", and added, changed or deleted in the
// parameter table. The window shows the texts and forwards the user's actions; tests drive
// this object without a display.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

class TMainCore;

class TRecordEditor {
public:
    // Asks the user a yes/no question; true for yes.
    using TAsk = std::function<bool(const QString& question)>;

    explicit TRecordEditor(TMainCore& core);

    QString sPNO;        // function code to show, set by the opener
    QString sType;       // series, set by the opener
    uint16_t w_CMDA = 0; // address of the record shown: the key of update and delete
    QString sDot;        // dot position of the last numeric default entered

    // What the controls hold.
    QString Ed_Input; // function code
    QString Ed_ID;    // address, decimal or four hex digits
    bool Hex = false; // the address is shown in hex
    QString Ed_Name;
    QString Ed_Default;
    QString CB_Unit;
    QString Ed_Max;
    QString Ed_Min;
    int AttributeIndex = -1; // item of the change-right list; -1 for none
    QString Memo1;           // description

    // Shows the record of sPNO ("刷新" too).
    void LocateRecord();
    // Shows the current record of the browse result set.
    void ShowRecord();
    // The hex box was clicked.
    void SetHex(bool hex);
    // "<<" and ">>", wrapping round at the ends of the set.
    void PriorRecord();
    void NextRecord();

    // "添加", "修改", "删除": each answers the message for the user, empty when there is none.
    QString Add(const TAsk& ask);
    QString Update(const TAsk& ask);
    QString Delete(const TAsk& ask);

    QString Title() const;
    static QStringList Units();
    static QStringList AttributeLabels(bool english);

private:
    struct TStored {
        qint64 Default1 = 0;
        int Dot = 0;
    };
    // The address box as a register address, or the message why it is none.
    std::optional<uint16_t> address(QString& message) const;
    // The default box as the stored default and dot position. recordDot is the dot position of
    // the record changed: its decimals are the ones a default is typed with, and it stays
    // whatever is typed. A new record has none; its numeric default gives it.
    std::optional<TStored> storedDefault(std::optional<int> recordDot, QString& message);
    void clearRecordFields();

    TMainCore& FCore;
    // The record on show: its default text and what is stored for it, so that an update that
    // leaves the default alone leaves it as it is in the table.
    bool FShown = false;
    QString FShownDefaultText;
    TStored FShownStored;
};
