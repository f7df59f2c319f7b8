/*
 * Shows the journal's entries in a window with filter controls, a grid and a status line. A
 * refresh runs one way: the controls are copied into View, View queries the journal, and the drive
 * list, grid and status are redrawn from what it holds. Export works on those same held entries,
 * so a filter changed since the last refresh does not affect the file. The journal and the prompt
 * are held by reference and must outlive the window.
 */
#include "JournalF.h"

#include "common/LangText.h"
#include "widgets/GridRows.h"
#include "widgets/Named.h"
#include "widgets/UserPrompt.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int RowHeight = 22;
// One width per column, in the order of TJournalView::Headers: 170 is the time, 50 the unit. A
// column added there needs a width here and a new ColumnCount.
const QList<int> ColumnWidths = {170, 150, 64, 64, 160, 80, 80, 50, 150, 120};
const QColor RefusedColour(0xc0, 0x00, 0x00);
const QColor UnansweredColour(0x80, 0x80, 0x80);
const QString TimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

QDateTimeEdit* makeTimeEdit(QWidget* parent, const char* name) {
    auto* edit = Named(new QDateTimeEdit(parent), name);
    edit->setDisplayFormat(TimeFormat);
    edit->setCalendarPopup(true);
    return edit;
}
} // namespace

TJournalF::TJournalF(QWidget* parent, TJournal& journal, bool english, TUserPrompt& prompt)
    : QWidget(parent, Qt::Window)
    , View(journal, english)
    , FEnglish(english)
    , FPrompt(prompt) {
    setObjectName(QStringLiteral("JournalF"));
    const TLangText text(english);
    setWindowTitle(text("调试记录", "Commissioning log"));
    resize(1100, 500);

    ComB_Drive = Named(new QComboBox(this), "ComB_Drive");
    ComB_Drive->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Ed_From = makeTimeEdit(this, "Ed_From");
    Ed_To = makeTimeEdit(this, "Ed_To");
    Ed_Param = Named(new QLineEdit(this), "Ed_Param");
    Ed_Param->setPlaceholderText(text("参数代码或名称", "parameter code or name"));
    Ed_Param->setClearButtonEnabled(true);
    ComB_Result = Named(new QComboBox(this), "ComB_Result");
    // takeFilter casts the chosen index to TResultChoice, so these texts must keep the order of
    // that enum: index 2 is RefusedOnly.
    ComB_Result->addItems(TJournalView::ResultChoices(english));
    But_Refresh = Named(new QPushButton(text("刷新", "Refresh"), this), "But_Refresh");
    But_ExportCsv = Named(new QPushButton(text("导出CSV", "Export CSV"), this), "But_ExportCsv");
    But_ExportCsv->setToolTip(
        text("把列出的记录导出为CSV表格", "Export the listed entries as a CSV table"));

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 4, 4, 2);
    bar->setSpacing(4);
    bar->addWidget(new QLabel(text("设备", "Drive"), this));
    bar->addWidget(ComB_Drive);
    bar->addWidget(new QLabel(text("从", "From"), this));
    bar->addWidget(Ed_From);
    bar->addWidget(new QLabel(text("到", "to"), this));
    bar->addWidget(Ed_To);
    bar->addWidget(new QLabel(text("参数", "Parameter"), this));
    bar->addWidget(Ed_Param, 1);
    bar->addWidget(new QLabel(text("结果", "Result"), this));
    bar->addWidget(ComB_Result);
    bar->addWidget(But_Refresh);
    bar->addWidget(But_ExportCsv);

    // Starts with one row because row 0 holds the headers.
    Grid_Journal = Named(new QTableWidget(1, TJournalView::ColumnCount, this), "Grid_Journal");
    SetUpGrid(Grid_Journal, RowHeight, ColumnWidths);
    La_Status = Named(new QLabel(this), "La_Status");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 2);
    layout->setSpacing(2);
    layout->addLayout(bar);
    layout->addWidget(Grid_Journal, 1);
    layout->addWidget(La_Status);

    connect(But_Refresh, &QPushButton::clicked, this, &TJournalF::RefreshClick);
    connect(But_ExportCsv, &QPushButton::clicked, this, &TJournalF::ExportCsvClick);
    connect(Ed_Param, &QLineEdit::returnPressed, this, &TJournalF::RefreshClick);
    // activated comes only from a choice the user makes, so refilling the list in fillDrives
    // cannot start another refresh. The time edits are not connected: a new time counts from the
    // next refresh.
    connect(ComB_Drive, &QComboBox::activated, this, &TJournalF::RefreshClick);
    connect(ComB_Result, &QComboBox::activated, this, &TJournalF::RefreshClick);

    // The whole journal at first.
    View.WholeJournal();
    // The edits must hold the stretch before the first refresh, since takeFilter reads From and To
    // back from them.
    Ed_From->setDateTime(View.From);
    Ed_To->setDateTime(View.To);
    RefreshClick();
}

void TJournalF::takeFilter() {
    // The index is -1 while the list is empty, as on the first refresh; address 0 then stands for
    // every drive.
    View.Drive = ComB_Drive->currentIndex() < 0 ? 0 : ComB_Drive->currentData().toInt();
    // The edits show whole seconds: the last one shown belongs to the stretch.
    View.From = Ed_From->dateTime();
    View.To = Ed_To->dateTime().addMSecs(999);
    View.Parameter = Ed_Param->text();
    View.Result =
        static_cast<TJournalView::TResultChoice>(std::max(ComB_Result->currentIndex(), 0));
}

void TJournalF::fillDrives() {
    const QSignalBlocker block(ComB_Drive);
    ComB_Drive->clear();
    int chosen = 0;
    for (const TJournalDriveChoice& d : View.DriveChoices()) {
        // Address 0 is the first choice, so a drive that is not in the list leaves index 0
        // selected.
        if (d.Address == View.Drive) chosen = ComB_Drive->count();
        ComB_Drive->addItem(d.Text, d.Address);
    }
    ComB_Drive->setCurrentIndex(chosen);
}

void TJournalF::RefreshClick() {
    // The choice must be read before fillDrives clears the list, and fillDrives needs the
    // addresses View.Refresh has just collected. On failure the status line gives the reason in
    // place of the count.
    takeFilter();
    const TResult read = View.Refresh();
    fillDrives();
    showRows();
    La_Status->setText(read ? View.StatusText() : read.Message());
}

void TJournalF::showRows() {
    ShowGridRows(Grid_Journal, View.Rows());
    const std::vector<TJournalEntry>& entries = View.Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const TJournalResult result = entries[i].Result;
        // The empty brush puts a written entry back to the default text colour, whatever the cell
        // had before.
        const QBrush brush = result == TJournalResult::Refused      ? QBrush(RefusedColour)
                             : result == TJournalResult::Unanswered ? QBrush(UnansweredColour)
                                                                    : QBrush();
        const int row = static_cast<int>(i) + 1;
        for (int c = 0; c < Grid_Journal->columnCount(); ++c)
            CellItem(Grid_Journal, row, c)->setForeground(brush);
    }
}

void TJournalF::ExportCsvClick() {
    const TLangText text(FEnglish);
    if (View.Entries().empty()) {
        FPrompt.ShowMessage(text("没有可导出的记录", "No entries to export"));
        return;
    }
    const QString file =
        FPrompt.AskSaveFile(text("导出调试记录", "Export the commissioning log"),
                            View.ProposedCsvName(), text("CSV 文件 (*.csv)", "CSV files (*.csv)"));
    // An empty name means no file was chosen: nothing is written and the status stays.
    if (file.isEmpty()) return;
    if (const TResult saved = View.ExportCsv(file); !saved) {
        FPrompt.ShowMessage(saved.Message());
        return;
    }
    // Built from the count again, so a second export replaces the path of the first.
    La_Status->setText(View.StatusText() + QStringLiteral("  ") + text("已导出：", "exported: ") +
                       QDir::toNativeSeparators(file));
}

void TJournalF::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Writes went on while the window was hidden.
    RefreshClick();
}
