/*
 * Builds the batch-write window around a TBatchWrite object, which holds the rows and does the
 * work. User actions go from the widgets into Logic, and Logic answers through callbacks that
 * redraw the grid, move the selection, set the title or close the window. The interval text and
 * the selected row are kept in both places and synchronised by signals. The saved layout is loaded
 * on the first show, after the constructor has connected everything.
 */
#include "DebugF.h"

#include "app/MainCore.h"
#include "app/SettingsWrite.h"
#include "common/LangText.h"
#include "widgets/ColumnResize.h"
#include "widgets/GridRows.h"
#include "widgets/Named.h"
#include "widgets/UserPrompt.h"
#include "widgets/WindowLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int RowHeight = 22;
} // namespace

// Logic is declared before FCore and FPrompt and so is built first; it takes the constructor's
// parameters, not those members.
TDebugF::TDebugF(TMainCore& core, TUserPrompt& prompt, QWidget* parent, bool realTimer)
    : QDialog(parent)
    , Logic(core, prompt, realTimer)
    , FCore(core)
    , FPrompt(prompt) {
    setObjectName(QStringLiteral("DebugF"));
    const TLangText text(core.English);
    resize(640, 310);

    Label1 = Named(new QLabel(text("间隔时间(ms)", "Interval(ms)"), this), "Label1");
    Ed_Interval = Named(new QLineEdit(Logic.IntervalText, this), "Ed_Interval");
    Ed_Interval->setFixedWidth(60);
    Button1 = Named(new QPushButton(text("打开文件", "open file"), this), "Button1");
    Button3 = Named(new QPushButton(text("执 行", "execute"), this), "Button3");
    Button4 = Named(new QPushButton(text("删除一条", "Delete row"), this), "Button4");
    Button2 = Named(new QPushButton(text("复位", "Repeat"), this), "Button2");
    Button2->setToolTip(QStringLiteral("update all rows"));

    PGrid =
        Named(new QTableWidget(TBatchWrite::DesignRows, TBatchWrite::ColumnCount, this), "PGrid");
    SetUpGrid(PGrid, RowHeight, QList<int>(std::begin(DefaultWidths), std::end(DefaultWidths)));
    PGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ShowRows();

    auto* top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addWidget(Ed_Interval);
    top->addSpacing(12);
    for (QPushButton* b : {Button1, Button3, Button4, Button2}) top->addWidget(b);
    top->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(PGrid, 1);

    Logic.OnRowsChanged = [this] { ShowRows(); };
    Logic.OnDeviceGone = [this] { reject(); };
    Logic.OnDeviceChanged = [this] { setWindowTitle(Logic.Title()); };
    // Redraws one row instead of the whole grid. Grid and Logic.Rows share the same zero-based
    // index, so row must lie within Logic.Rows.
    Logic.OnRowChanged = [this](int row) {
        ShowGridRow(PGrid, row, Logic.Rows[static_cast<size_t>(row)]);
    };
    // The run ends inside a reply or a tick of the link: the summary waits until that is
    // done, so that its message box does not run the link from within itself.
    Logic.OnRunEnd = [this] {
        // With this as the context object, the pending call is dropped if the window is destroyed
        // first.
        QTimer::singleShot(0, this, [this] { FPrompt.ShowMessage(Logic.RunSummary()); });
    };
    Logic.OnSelectRow = [this](int row) {
        // Moving the current cell fires currentCellChanged, so a move to row 4 also stores 4 in
        // Logic.SelectedRow.
        PGrid->setCurrentCell(row, 0);
        PGrid->scrollToItem(PGrid->item(row, 0));
    };

    connect(Button1, &QPushButton::clicked, this, &TDebugF::Button1Click);
    connect(Button3, &QPushButton::clicked, this, &TDebugF::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TDebugF::Button4Click);
    connect(Button2, &QPushButton::clicked, this, &TDebugF::Button2Click);
    connect(PGrid, &QTableWidget::cellDoubleClicked, this, &TDebugF::PGridDblClick);
    connect(PGrid, &QTableWidget::currentCellChanged, this, [this](int row) {
        // Qt reports row -1 when the grid has no current cell; Logic then keeps the last row
        // selected.
        if (row >= 0) Logic.SelectedRow = row;
        FCore.ShowInfoLine(QStringLiteral("Row %1").arg(row));
    });
    connect(Ed_Interval, &QLineEdit::textChanged, this,
            [this](const QString& t) { Logic.IntervalText = t; });
    auto* resize = new TColumnResize(PGrid);
    // The flag is OR-ed in so that change flags already set by others survive.
    resize->OnResized = [this] { FCore.ChangeFlags |= ChangeFlag::Debug; };
}

void TDebugF::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TDebugF::FormShow() {
    // Only the first show loads the layout; a later one keeps the widths and interval the window
    // has by then.
    if (!FLayoutLoaded) {
        FLayoutLoaded = true;
        const TWindowLayout layout =
            LoadFirstShowLayout(FCore, FPrompt, QStringLiteral("Debug"), this, PGrid);
        // A text that differs from the box fires textChanged, which carries it into
        // Logic.IntervalText.
        if (layout.Text) Ed_Interval->setText(*layout.Text);
    }
    Logic.FormShow();
    setWindowTitle(Logic.Title());
    ShowRows();
}

void TDebugF::ShowRows() {
    ShowGridRows(PGrid, Logic.Rows);
}

void TDebugF::Button1Click() {
    const QString file = FPrompt.AskOpenFile(LangText(FCore.English, "打开文件", "open file"),
                                             FCore.AppDir + QStringLiteral("Data/"),
                                             QStringLiteral("*.txt *.xlsx;;*"));
    // An empty name means no file was chosen: rows and title stay as they are.
    if (file.isEmpty()) return;
    Logic.LoadFile(file);
    // The title names the file only once its rows are shown.
    setWindowTitle(Logic.Title());
}

void TDebugF::Button3Click() {
    Logic.IntervalText = Ed_Interval->text();
    Logic.Execute();
}

void TDebugF::Button4Click() {
    // currentRow() is -1 when no cell is current, and that value is passed on as it is.
    Logic.DeleteRow(PGrid->currentRow());
}

void TDebugF::Button2Click() {
    Logic.ClearGridResult();
}

void TDebugF::PGridDblClick(int row, int column) {
    // Double-clicks outside the state column do nothing.
    if (column == TBatchWrite::ColState) Logic.ToggleSkip(row);
}
