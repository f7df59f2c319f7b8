/*
 * Shows the parameters of one drive in a grid and refreshes their values on a timer. TParamList
 * holds the groups, rows and values; its callbacks make this window refill the selector, rebuild
 * the rows or rewrite only the value column. Row 0 of the grid carries the column titles, so
 * parameters start at row 1 and grid and List share row numbers. FormShow opens the list on the
 * current device and starts the timer; a hide by the program undoes both. The other tool windows
 * are fetched through callbacks, and a click does nothing when one is unset or answers null.
 */
#include "KeyboardF.h"

#include "app/MainCore.h"
#include "app/SettingsWindowLayout.h"
#include "app/SettingsWrite.h"
#include "common/LangText.h"
#include "devices/DeviceClass.h"
#include "paramtools/dbedit/FindF.h"
#include "paramtools/dbedit/TabelF.h"
#include "paramtools/paramedit/UpdateParamF.h"
#include "paramtools/readout/SerialF.h"
#include "widgets/ColumnResize.h"
#include "widgets/GridRows.h"
#include "widgets/Named.h"
#include "widgets/UserPrompt.h"
#include "widgets/WindowLayout.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Pixel widths in column order, 790 together against a window that starts 950 wide. A new column
// needs its own entry here: a missing one would be 0 and leave the column invisible.
constexpr int DefaultWidths[TParamList::Columns] = {70, 200, 90, 60, 120, 90, 90, 70};
} // namespace

TKeyboardF::TKeyboardF(QWidget* parent, TMainCore& core, TUserPrompt& prompt)
    : QWidget(parent, Qt::Window)
    , List(core)
    , FCore(core)
    , FPrompt(prompt) {
    setObjectName(QStringLiteral("KeyboardF"));
    const TLangText text(core.English);

    ComboBox1 = Named(new QComboBox(this), "ComboBox1");
    ComboBox1->setMinimumWidth(220);
    Button1 = Named(new QPushButton(QStringLiteral("<<<"), this), "Button1");
    Button2 = Named(new QPushButton(QStringLiteral(">>>"), this), "Button2");
    But_Find = Named(new QPushButton(text("查找", "Find"), this), "But_Find");
    But_Paramt = Named(new QPushButton(text("导出参数", "OutputData"), this), "But_Paramt");
    But_Edit = Named(new QPushButton(text("编辑数据库", "edit database"), this), "But_Edit");

    PGrid = Named(new QTableWidget(1, TParamList::Columns, this), "PGrid");
    PGrid->horizontalHeader()->hide();
    PGrid->verticalHeader()->hide();
    PGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    PGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    PGrid->verticalHeader()->setDefaultSectionSize(24);
    SetHeaderRow(PGrid, TParamList::HeaderTexts(core.English));
    for (int c = 0; c < TParamList::Columns; ++c) PGrid->setColumnWidth(c, DefaultWidths[c]);
    auto* resize = new TColumnResize(PGrid);
    // Hooked up after the default widths are set, so that setting them does not count as a change.
    // The bit is added to ChangeFlags and leaves the others standing.
    resize->OnResized = [this] { FCore.ChangeFlags |= ChangeFlag::Keyboard; };

    auto* top = new QHBoxLayout;
    top->addWidget(ComboBox1);
    top->addWidget(Button1);
    top->addWidget(Button2);
    top->addStretch(1);
    top->addWidget(But_Find);
    top->addWidget(But_Paramt);
    top->addWidget(But_Edit);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(PGrid, 1);
    this->resize(950, 580);

    Timer1 = Named(new QTimer(this), "Timer1");
    Timer1->setInterval(TParamList::RefreshMs);
    connect(Timer1, &QTimer::timeout, this, [this] { List.Timer1Timer(); });

    List.OnGroupsChanged = [this] { fillGroups(); };
    // A change of rows refills the grid, while new values rewrite one column. The rows have to be
    // filled before values can be shown in them.
    List.OnRowsChanged = [this] { fillRows(); };
    List.OnValuesChanged = [this] { showValues(); };
    // Hiding is enough: hideEvent then stops the timer and closes the list.
    List.OnDeviceGone = [this] { hide(); };
    List.OnDeviceRenamed = [this] { showTitle(); };

    // activated fires only for a choice by the user, so an index set by the program does not call
    // GroupChosen.
    connect(ComboBox1, &QComboBox::activated, this, [this](int index) { List.GroupChosen(index); });
    connect(Button1, &QPushButton::clicked, this, [this] { List.PriorGroup(); });
    connect(Button2, &QPushButton::clicked, this, [this] { List.NextGroup(); });
    connect(But_Find, &QPushButton::clicked, this, &TKeyboardF::But_FindClick);
    connect(But_Edit, &QPushButton::clicked, this, &TKeyboardF::But_EditClick);
    connect(But_Paramt, &QPushButton::clicked, this, &TKeyboardF::But_ParamtClick);
    connect(PGrid, &QTableWidget::cellDoubleClicked, this, &TKeyboardF::PGridDblClick);
    // The row is -1 when no cell is current, and is then not reported.
    connect(PGrid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row >= 0) FCore.ShowInfoLine(QStringLiteral("Row %1").arg(row));
    });
}

void TKeyboardF::FormShow() {
    if (!FLayoutRead) {
        // The stored layout is applied on the first showing only, so later ones keep the size and
        // widths the user has set. The flag goes up before the read, so a failed read is reported
        // once and not tried again.
        FLayoutRead = true;
        TWindowLayout layout;
        const TResult read = FCore.LoadWindowLayout(QStringLiteral("Keyboard"), layout);
        if (!read) FPrompt.ShowMessage(read.Message());
        ApplyWindowLayout(this, PGrid, layout);
        // Without a stored tag the list keeps its own SelectorTag. It is set before List.FormShow
        // so that the list has it when it opens.
        if (layout.Tag) List.SelectorTag = *layout.Tag;
    }
    // A failure is only reported: the window still opens and the timer still starts.
    if (!List.FormShow(FCore.CurDevice)) FPrompt.ShowMessage(QStringLiteral("Connect fail!"));
    Timer1->start();
    showTitle();
    show();
    raise();
    activateWindow();
}

// Uses List.DevK and not FCore.CurDevice, so a title renewed after a rename still names the listed
// drive.
void TKeyboardF::showTitle() {
    setWindowTitle(LangText(FCore.English, "参数修改 ", "Update parameter ") +
                   FCore.DeviceTitleText(List.DevK));
}

void TKeyboardF::fillGroups() {
    // Clearing, adding and selecting can each change the current index; the blocker keeps
    // listeners from hearing the steps in between.
    const QSignalBlocker block(ComboBox1);
    QStringList shown;
    for (int i = 0; i < ComboBox1->count(); ++i) shown << ComboBox1->itemText(i);
    // An unchanged group list is left as it is, and only the index is set.
    if (shown != List.Groups) {
        ComboBox1->clear();
        ComboBox1->addItems(List.Groups);
    }
    ComboBox1->setCurrentIndex(List.GroupIndex);
}

// RowCount includes the title row: with 5 parameters it is 6, and the loop fills rows 1 to 5.
// setRowCount drops rows left over from a longer group. paintRow needs an item in each cell, so it
// follows the column loop.
void TKeyboardF::fillRows() {
    PGrid->setRowCount(List.RowCount());
    for (int r = 1; r < List.RowCount(); ++r) {
        for (int c = 0; c < TParamList::Columns; ++c)
            CellItem(PGrid, r, c)->setText(List.Cell(r, c));
        paintRow(r);
    }
}

// Stops at the smaller of the two row counts: with 6 rows in the list and 4 in the grid, only rows
// 1 to 3 are written. It uses the items fillRows has put in place and creates none.
void TKeyboardF::showValues() {
    for (int r = 1; r < List.RowCount() && r < PGrid->rowCount(); ++r) {
        PGrid->item(r, TParamList::ColValue)->setText(List.Cell(r, TParamList::ColValue));
        paintRow(r);
    }
}

void TKeyboardF::paintRow(int row) {
    const bool red = List.IsRedRow(row);
    for (int c = 0; c < TParamList::Columns; ++c) {
        QTableWidgetItem* item = PGrid->item(row, c);
        if (red) {
            item->setForeground(Qt::red);
            item->setBackground(palette().brush(QPalette::Window));
        } else {
            // An empty QVariant removes the colour, so the item falls back to the grid's own look.
            // This is needed because items are reused, and a row that was red may hold a default
            // value next time.
            item->setData(Qt::ForegroundRole, QVariant());
            item->setData(Qt::BackgroundRole, QVariant());
        }
    }
}

// Only the value column opens the editor, and only for a row with a code while a drive is listed.
// RunModal returns when the editor is closed, so the list comes to the front after the user is
// done.
void TKeyboardF::PGridDblClick(int row, int col) {
    const QString code = List.Cell(row, TParamList::ColCode);
    if (col != TParamList::ColValue || code.isEmpty() || !List.DevK || !EditorWindow) return;
    TUpdateParamF* editor = EditorWindow();
    if (!editor) return;
    editor->RunModal(List.DevK, code, List.Cell(row, TParamList::ColValue));
    // Back to the list, so that its refresh shows what the editor wrote.
    activateWindow();
}

void TKeyboardF::But_FindClick() {
    TFindF* find = FindWindow ? FindWindow() : nullptr;
    if (!find) return;
    find->RunModal(List.DevK);
    activateWindow();
}

// Works on the grid's current row, which need not be the row last double-clicked. Without a code
// there is no record to open, and the click is dropped.
void TKeyboardF::But_EditClick() {
    const QString code = List.Cell(PGrid->currentRow(), TParamList::ColCode);
    TTabelF* table = TableWindow ? TableWindow() : nullptr;
    if (code.isEmpty() || !List.DevK || !table) return;
    table->RunModal(code, List.DevK->sType);
    activateWindow();
}

// Hands over the drive itself, where the database editor gets only its series.
void TKeyboardF::But_ParamtClick() {
    TSerialF* readout = ReadoutWindow ? ReadoutWindow() : nullptr;
    if (!readout || !List.DevK) return;
    readout->ShowFor(List.DevK);
    activateWindow();
}

// Only copies into settings; storing them is left to the caller. The group is kept as its selector
// index, -1 when none is chosen.
void TKeyboardF::StoreLayout(TSettings& settings) const {
    settings.DlgHeight = height();
    settings.DlgWidth = width();
    settings.DlgInd = ComboBox1->currentIndex();
    settings.DlgGrid = GridWidthsText(PGrid);
}

// A minimised window gets a spontaneous hide and goes on refreshing. Otherwise the timer stops
// before the list closes, so no refresh tick reaches a closed list.
void TKeyboardF::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    Timer1->stop();
    List.FormClose();
}

void TKeyboardF::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) List.SetActive(isActiveWindow());
}
