/*
 * Runs a parameter search for one drive's series and copies the matches into Rows, so that sorting
 * and reading cells work on the copy and not on the database. Search leaves its result in the
 * shared set Db->Qf, replacing what was browsed there. Grid row 1 is Rows[0], and no match leaves
 * one blank row.
 */
#include "ParamSearch.h"

#include "app/MainCore.h"
#include "common/HexText.h"
#include "common/LangText.h"
#include "devices/DeviceClass.h"
#include "params/ParamDb.h"
#include "params/ParamStatements.h"
#include "params/RecordTexts.h"

#include <algorithm>

TParamSearch::TParamSearch(TMainCore& core)
    : FCore(core) {
    Rows.assign(1, TRow{});
}

QString TParamSearch::Title() const {
    return QStringLiteral("快速检索参数：") + FCore.DevTypeNameOf(D1);
}

QStringList TParamSearch::HeaderTexts(bool english) {
    const TLangText text(english);
    return {text("功能码", "F.Code"),  text("名称", "ParameterName"), text("单位", "Unit"),
            text("默认值", "Default"), text("最大值", "Max"),         text("最小值", "Min"),
            text("更改", "Property")};
}

QString TParamSearch::Search() {
    // Without a drive the rows of the last search stay and no message is given.
    if (!D1) return {};
    TParamSearchTerms terms;
    terms.Text = Edit1;
    terms.InName = ByName;
    terms.InDetail = ByDetail;
    if (ByUnit) terms.Unit = Unit;
    TResultSet& qf = FCore.Db->Qf;
    const bool ok = OpenParamSearch(qf, D1->sType, terms);
    // Filled after a failed query too, so that rows of an earlier search do not stay under the
    // error.
    FillResults();
    return ok ? QString() : qf.LastError();
}

void TParamSearch::FillResults() {
    TResultSet& qf = FCore.Db->Qf;
    Rows.clear();
    // Forgetting the column makes the next header click sort ascending.
    FSortColumn = -1;
    for (qf.First(); !qf.Eof(); qf.Next()) {
        const TRecordTexts t = RecordTexts(qf, FCore.English, FCore.Scale);
        Rows.push_back({t.FunctNo, t.Name, t.Unit, t.Default, t.MaxValue, t.MinValue, t.Mark});
    }
    if (Rows.empty()) Rows.assign(1, TRow{});
}

void TParamSearch::SortBy(int col) {
    // An empty code in the first row is taken as no result.
    if (col < 0 || col >= Columns || Cell(1, ColCode).isEmpty()) return;
    FAscending = col == FSortColumn ? !FAscending : true;
    FSortColumn = col;
    const auto key = static_cast<size_t>(col);
    // Numbers by value (limits, defaults), everything else as text.
    auto less = [key](const TRow& a, const TRow& b) {
        bool aNum = false;
        bool bNum = false;
        const double x = IsNumText(a[key]) ? a[key].toDouble(&aNum) : 0.0;
        const double y = IsNumText(b[key]) ? b[key].toDouble(&bNum) : 0.0;
        // By value '9.5' comes before '10.0'; as text it would come after.
        if (aNum && bNum) return x < y;
        if (aNum != bNum) return aNum; // numbers before texts
        return a[key].compare(b[key]) < 0;
    };
    // Descending swaps the arguments: a negated less would be true for equal rows, which
    // stable_sort does not allow.
    if (FAscending)
        std::stable_sort(Rows.begin(), Rows.end(), less);
    else
        std::stable_sort(Rows.begin(), Rows.end(),
                         [&less](const TRow& a, const TRow& b) { return less(b, a); });
}

QString TParamSearch::Cell(int row, int col) const {
    if (row < 1 || row > static_cast<int>(Rows.size()) || col < 0 || col >= Columns) return {};
    return Rows[static_cast<size_t>(row - 1)][static_cast<size_t>(col)];
}
