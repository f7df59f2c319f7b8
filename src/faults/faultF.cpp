/*
 * Puts the fault query on screen as a modal dialog: buttons and double-clicks go to Query, and its
 * texts come back into the grid and status line. ShowModal brackets the modal run with FormShow,
 * which picks up the current drive, and FormClose, which ends a running read and keeps the layout.
 * A read finishes later than the click that began it, so its result arrives through
 * Query.OnReadEnded. After a change to the log or the filter, RefreshGrid has to run, since the
 * table holds copies of the texts.
 */
#include "faultF.h"

#include "app/MainCore.h"
#include "common/LangText.h"
#include "widgets/ColumnResize.h"
#include "widgets/GridRows.h"
#include "widgets/Named.h"
#include "widgets/StatusPanels.h"
#include "widgets/UserPrompt.h"
#include "widgets/WindowLayout.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Pixel widths in the order of the query's columns.
constexpr int DefaultWidths[TFaultQuery::ColumnCount] = {44, 180, 280, 130, 64,  100, 76,
                                                         84, 130, 76,  90,  100, 50};
} // namespace

// Query is declared before FCore and so is built first; it has to take the parameter core, as the
// FCore member isn't bound yet at that point.
TfaultF::TfaultF(QWidget* parent, TMainCore& core, TUserPrompt& prompt)
    : QDialog(parent)
    , Query(core)
    , FCore(core)
    , FPrompt(prompt) {
    setObjectName(QStringLiteral("faultF"));
    // The program's font, as every window has it.
    setAttribute(Qt::WA_WindowPropagation);
    const TLangText text(core.English);
    setWindowTitle(Query.Caption());
    resize(950, 360);

    SBut_Find = Named(new QPushButton(text("读变频器故障", "fault find"), this), "SBut_Find");
    SBut_Clear = Named(new QPushButton(text("清除全部故障", "Clear fault"), this), "SBut_Clear");
    SBut_Save = Named(new QPushButton(text("保存为CSV", "save CSV"), this), "SBut_Save");
    connect(SBut_Find, &QPushButton::clicked, this, &TfaultF::SBut_FindClick);
    connect(SBut_Clear, &QPushButton::clicked, this, &TfaultF::SBut_ClearClick);
    connect(SBut_Save, &QPushButton::clicked, this, &TfaultF::SBut_SaveClick);
    CB_Show = Named(new QComboBox(this), "CB_Show");
    CB_Show->addItems({text("全部", "all"), text("本设备", "this drive")});
    Query.OnlyThisDrive = core.Settings.faultOnlyDrive;
    CB_Show->setCurrentIndex(Query.OnlyThisDrive ? 1 : 0);
    // The activated signal comes only from the user's choice, so setting the index above doesn't
    // mark the settings as changed.
    connect(CB_Show, &QComboBox::activated, this, [this](int index) {
        Query.OnlyThisDrive = index == 1;
        FCore.Settings.faultOnlyDrive = Query.OnlyThisDrive;
        FCore.ChangeFlags |= ChangeFlag::Fault;
        RefreshGrid();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SBut_Find);
    buttons->addWidget(SBut_Clear);
    buttons->addWidget(CB_Show);
    buttons->addStretch();
    buttons->addWidget(SBut_Save);

    SGrid = Named(new QTableWidget(2, TFaultQuery::ColumnCount, this), "SGrid");
    SGrid->horizontalHeader()->hide();
    SGrid->verticalHeader()->hide();
    SGrid->verticalHeader()->setDefaultSectionSize(RowHeight);
    // A double-click toggles the display column, so cells are edited by typing only.
    SGrid->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    SGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Both of the table's own headers are hidden, so the titles occupy row 0 and messages start at
    // row 1.
    SetHeaderRow(SGrid, TFaultQuery::Headers(core.English));
    for (int c = 0; c < TFaultQuery::ColumnCount; ++c) SGrid->setColumnWidth(c, DefaultWidths[c]);
    auto* resize = new TColumnResize(SGrid);
    resize->OnResized = [this] {
        FCore.ChangeFlags |= ChangeFlag::Fault;
        keepLayout();
    };
    connect(SGrid, &QTableWidget::cellDoubleClicked, this, &TfaultF::SGridDblClick);

    SBar = Named(new QStatusBar(this), "SBar");
    SBar->setSizeGripEnabled(false);
    La_Status = AddStatusPanels(SBar, QStringLiteral("SBarPanel"), {0}).front();
    La_Status->setObjectName(QStringLiteral("La_Status"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addLayout(buttons);
    layout->addWidget(SGrid, 1);
    layout->addWidget(SBar);

    // Can run inside StartRead, when the request is refused at once, as well as later from a
    // reply, a timeout or the removal of the device.
    Query.OnReadEnded = [this] {
        RefreshGrid();
        showStatus();
    };
    RefreshGrid();
}

void TfaultF::ShowModal() {
    FormShow();
    FPrompt.RunModal(*this);
    FormClose();
}

void TfaultF::FormShow() {
    if (!FLayoutLoaded) {
        // Set before loading, so the layout is loaded on the first showing only, even if that
        // fails. Later showings keep the size and widths the window has.
        FLayoutLoaded = true;
        TWindowLayout layout;
        const TResult read = FCore.LoadWindowLayout(QStringLiteral("fault"), layout);
        ApplyWindowLayout(this, SGrid, layout);
        if (!read) FPrompt.ShowMessage(read.Message());
    }
    // Comes before the caption, grid and status line, which all depend on the drive chosen here.
    Query.Show();
    // The drive a read goes to, named where the user looks before pressing the button.
    setWindowTitle(Query.Caption());
    RefreshGrid();
    showStatus();
}

void TfaultF::FormClose() {
    // Ends the read before showStatus runs, so the read button is enabled again for the next
    // showing.
    Query.Close();
    keepLayout();
    showStatus();
}

void TfaultF::keepLayout() {
    TSettings& s = FCore.Settings;
    s.faultHei = height();
    s.faultWid = width();
    s.faultGrid = GridWidthsText(SGrid);
}

void TfaultF::showStatus() {
    La_Status->setText(Query.StatusText());
    // The button follows the query's state, so each path that starts or ends a read must come
    // through here, or it would stay disabled or enabled wrongly.
    SBut_Find->setEnabled(!Query.Reading());
}

void TfaultF::SBut_FindClick() {
    // Fails only when there is no device. A full request queue is reported in the status line
    // instead of a message box.
    if (const TResult started = Query.StartRead(); !started) {
        FPrompt.ShowMessage(started.Message());
        return;
    }
    // A read refused at once has ended already and refreshed the window.
    if (Query.Reading()) showStatus();
}

void TfaultF::SBut_ClearClick() {
    Query.ClearAll();
    RefreshGrid();
}

void TfaultF::SBut_SaveClick() {
    const TLangText text(FCore.English);
    const QString file =
        FPrompt.AskSaveFile(text("保存故障记录", "save fault records"), Query.ProposedCsvName(),
                            text("CSV 文件 (*.csv)", "CSV files (*.csv)"));
    // An empty name means no file was chosen; the status line stays as it was.
    if (file.isEmpty()) return;
    if (const TResult saved = Query.SaveCsv(file); !saved) {
        FPrompt.ShowMessage(saved.Message());
        return;
    }
    // Stands until the next showStatus replaces it with the query's own text.
    La_Status->setText(text("已保存：", "saved: ") + QDir::toNativeSeparators(file));
}

void TfaultF::SGridDblClick(int row, int column) {
    if (row < 1) return;
    const QTableWidgetItem* number = SGrid->item(row, 0);
    // The message is found by the number in the first cell, since with the filter on grid row 1
    // may hold message 7. Columns other than the display one return false here.
    if (!number || !Query.ToggleDisplay(column, number->text())) return;
    // Only this cell is rewritten: the toggle alters neither which messages are listed nor their
    // other texts.
    SetGridCell(SGrid, row, column, Query.CellText(row, column));
}

void TfaultF::RefreshGrid() {
    const int rows = Query.RowCount();
    SGrid->setRowCount(rows);
    // Row 0 keeps its titles. When nothing is listed, row 1 is still written with empty texts,
    // which clears what an earlier message left there.
    for (int r = 1; r < rows; ++r)
        for (int c = 0; c < TFaultQuery::ColumnCount; ++c)
            SetGridCell(SGrid, r, c, Query.CellText(r, c));
}
