#pragma once
// The parameter search: the records of the listed drive's series whose name, description or
// unit match, shown as a grid of code, name, unit, default, limits and change right. The
// window shows the rows and forwards the user's actions; tests drive this object without a
// display.

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

class TDeviceClass;
class TMainCore;

class TParamSearch {
public:
    static constexpr int Columns = 7;
    enum TColumn { ColCode, ColName, ColUnit, ColDefault, ColMax, ColMin, ColMark };
    using TRow = std::array<QString, Columns>;

    explicit TParamSearch(TMainCore& core);

    TDeviceClass* D1 = nullptr; // the drive whose series is searched

    // What the controls hold.
    QString Edit1; // the text looked for
    bool ByName = true;
    bool ByDetail = false;
    bool ByUnit = false;
    QString Unit;

    // Grid rows 1..n; no result is one empty row.
    std::vector<TRow> Rows;

    // "查找": runs the search and fills the rows. Answers the message for the user (a database
    // error), empty when there is none.
    QString Search();
    void FillResults();
    // A click on a column's header: the rows sorted by it, ascending, then descending.
    void SortBy(int col);

    int RowCount() const { return static_cast<int>(Rows.size()) + 1; }
    QString Cell(int row, int col) const;
    QString Title() const;
    static QStringList HeaderTexts(bool english);

private:
    TMainCore& FCore;
    int FSortColumn = -1;
    bool FAscending = true;
};
