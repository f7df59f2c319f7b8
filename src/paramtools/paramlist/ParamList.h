#pragma once
// The parameter list of one drive: the groups its series offers, the parameters of the chosen
// group with their database texts, and the values read from the drive group by group while
// the list is the window the user works in. The window shows the rows and forwards the user's
// actions; tests drive this object without a display.

#include "devices/DevListClass.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class TDeviceClass;
class TMainCore;

class TParamList {
public:
    static constexpr int Columns = 8;
    // Grid columns.
    enum TColumn { ColCode, ColName, ColValue, ColUnit, ColDefault, ColMax, ColMin, ColMark };
    using TRow = std::array<QString, Columns>;

    static constexpr int RefreshMs = 1000;
    // A group read longer ago than this many seconds is read again.
    static constexpr int StaleSeconds = 2;
    // A group lists the registers from its first one to this many above it.
    static constexpr int GroupSpan = 99;

    explicit TParamList(TMainCore& core);
    ~TParamList();
    TParamList(const TParamList&) = delete;
    TParamList& operator=(const TParamList&) = delete;

    TDeviceClass* DevK = nullptr;
    QString s_DevClass;  // series whose groups the selector holds
    uint16_t w_Addr = 0; // register of the first listed parameter
    // The listed rows belong to a group (a flag, since a group may start at register 0).
    bool Loaded = false;
    // Selector position to choose when the groups are loaded (stored as DlgInd).
    int SelectorTag = 0;
    QStringList Groups; // selector items: "P1 电机参数"
    int GroupIndex = -1;
    // Grid rows 1..n; an empty group is one empty row.
    std::vector<TRow> Rows;
    // The register of each row: its value is the drive's value of that register, whatever
    // the database or another window did since the rows were listed.
    std::vector<uint16_t> RowRegisters;
    // The list is the active window: only then are values read.
    bool Active = false;

    // Told when the selector items, the rows or the shown values changed.
    std::function<void()> OnGroupsChanged;
    std::function<void()> OnRowsChanged;
    std::function<void()> OnValuesChanged;

    // The window is shown for dev: another drive's rows and values never stay. False when the
    // device's group table could not be built for want of the database (the window tells
    // the user "Connect fail!").
    bool FormShow(TDeviceClass* dev);
    // The window is closed.
    void FormClose();

    // Fills the selector with the groups of DevK's series; false when they were loaded already.
    bool LoadGroupList();
    // Lists the parameters of the group with the two-character key.
    void LoadGroup(const QString& key);
    // The group of the selector's current item.
    void LoadSelectedGroup();
    // Puts the values read into the value column.
    void ShowValues();
    // The refresh: queues a read for each group of the list not read for a while.
    void Timer1Timer();
    // The answer to one of the list's reads.
    void RecPro(TDeviceClass* Sender, const TReply& reply);
    void ClearRows();

    // "<<<" and ">>>": the previous or next group, wrapping round.
    void PriorGroup();
    void NextGroup();
    // The user chose a group in the selector.
    void GroupChosen(int index);

    void SetActive(bool active);

    int RowCount() const { return static_cast<int>(Rows.size()) + 1; } // with the header
    // Cell of grid row (1-based data row) and column; empty outside the rows.
    QString Cell(int row, int col) const;
    // A row whose value differs from its default is drawn red; monitor values never are.
    bool IsRedRow(int row) const;
    // Header texts in the chosen language.
    static QStringList HeaderTexts(bool english);

    // The drive shown was deleted from the device list: the window closes, nothing keeps it.
    std::function<void()> OnDeviceGone;
    // The drive shown changed its name or address: the window's title names it anew.
    std::function<void()> OnDeviceRenamed;

private:
    void showEmptyGroup();
    void stepGroup(int step);
    // The groups and rows of DevK's series anew (its series changed, or the records).
    void relist();

    TMainCore& FCore;
    TReplyOwner FOwner;
    TDeviceRemovalWatch FRemovalWatch;
    TSubscription FChangeWatch;
    TSubscription FRecordWatch;
    // The records changed while another window worked on them: the rows are listed again
    // when the list is next the window in front (the shared browse set is theirs till then).
    bool FRecordsChanged = false;
};
