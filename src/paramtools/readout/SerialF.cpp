/*
 * Builds the dialog that lists one drive's parameters in a grid, passes clicks on to Logic and
 * ReadAll, and redraws from what they hold. Logic.Rows is the source of the grid: a handler that
 * relists calls ShowRows afterwards, one that changes a single row calls showRow. A full read is
 * moved along by ReadAllTimer, whose ticks call ReadAll.Tick; progress and the end come back
 * through OnProgress and OnFinished. ShowFor sets the device before the window is shown, because
 * the show event runs FormShow, which counts that device's values.
 */
#include "SerialF.h"

#include "app/MainCore.h"
#include "app/SettingsWrite.h"
#include "common/LangText.h"
#include "widgets/ColumnResize.h"
#include "widgets/GridRows.h"
#include "widgets/Named.h"
#include "widgets/UserPrompt.h"
#include "widgets/WindowLayout.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int RowHeight = 22;
} // namespace

// Logic and ReadAll are declared before FCore and FPrompt and so are constructed first; they take
// the constructor's arguments, as the two reference members are not bound yet at that point.
TSerialF::TSerialF(TMainCore& core, TUserPrompt& prompt, QWidget* parent)
    : QDialog(parent)
    , Logic(core, prompt)
    , ReadAll(core)
    , FCore(core)
    , FPrompt(prompt) {
    setObjectName(QStringLiteral("SerialF"));
    const TLangText text(core.English);
    resize(950, 580);

    BitBtn2 = Named(new QPushButton(text("查找", "find"), this), "BitBtn2");
    BitBtn1 = Named(new QPushButton(text("导出自定义格式", "output txt"), this), "BitBtn1");
    BitBtn3 = Named(new QPushButton(text("导出Excel", "output excel"), this), "BitBtn3");
    But_ReadAll = Named(new QPushButton(text("读取全部", "Read all"), this), "But_ReadAll");
    CkB_NotAll = Named(new QCheckBox(text("只显示修改过的参数", "Show modified parameters"), this),
                       "CkB_NotAll");
    CkB_NotAll->setChecked(Logic.OnlyModified);
    Lab_SUM = Named(new QLabel(this), "Lab_SUM");
    Lab_Read = Named(new QLabel(this), "Lab_Read");
    // A QLabel has no signal for a double click, so eventFilter picks it out of the label's
    // events.
    Lab_Read->installEventFilter(this);
    PB_ReadAll = Named(new QProgressBar(this), "PB_ReadAll");
    PB_ReadAll->setTextVisible(false);
    PB_ReadAll->setFixedWidth(100);
    PB_ReadAll->hide();
    Lab_ReadAll = Named(new QLabel(this), "Lab_ReadAll");
    Lab_ReadAll->hide();
    Lab_Note = Named(new QLabel(this), "Lab_Note");
    Lab_Note->hide();

    // Row 0 is not a parameter: the loops over rows start at 1 and GridDblClick ignores it.
    Grid = Named(new QTableWidget(1, TParamReadout::ColumnCount, this), "Grid");
    SetUpGrid(Grid, RowHeight, QList<int>(std::begin(DefaultWidths), std::end(DefaultWidths)));
    // Fills Grid and sets Lab_Note, so both must have been created by now.
    ShowRows();

    auto* top = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{BitBtn2, BitBtn1, BitBtn3, But_ReadAll})
        top->addWidget(w);
    top->addSpacing(12);
    top->addWidget(CkB_NotAll);
    top->addSpacing(12);
    top->addWidget(Lab_SUM);
    top->addSpacing(8);
    top->addWidget(Lab_Read);
    top->addStretch(1);
    // A line of its own: a read with refusals takes words to tell, and must not widen the
    // window beyond the screen. Hidden, it takes no room.
    auto* progress = new QHBoxLayout;
    progress->addWidget(PB_ReadAll);
    progress->addWidget(Lab_ReadAll);
    progress->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addLayout(progress);
    layout->addWidget(Grid, 1);
    layout->addWidget(Lab_Note);

    ReadAllTimer = Named(new QTimer(this), "ReadAllTimer");
    // Set up but not started: But_ReadAllClick starts the timer and readAllFinished stops it.
    ReadAllTimer->setInterval(ReadAllTickMs);
    connect(ReadAllTimer, &QTimer::timeout, this, [this] { ReadAll.Tick(); });
    ReadAll.OnProgress = [this] { showReadAllProgress(); };
    ReadAll.OnFinished = [this](const TResult& r) { readAllFinished(r); };
    // The drive shown was deleted: a read still going ends quietly and the window closes.
    Logic.OnDeviceGone = [this] {
        // Set before Cancel, so that readAllFinished finds it set if Cancel reports the end at
        // once. The reject below runs done(), which cancels once more.
        FCancelled = true;
        ReadAll.Cancel();
        reject();
    };

    connect(BitBtn2, &QPushButton::clicked, this, &TSerialF::BitBtn2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TSerialF::BitBtn1Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TSerialF::BitBtn3Click);
    connect(But_ReadAll, &QPushButton::clicked, this, &TSerialF::But_ReadAllClick);
    // The signal is clicked, not toggled: it does not fire when FormShow sets the box from the
    // stored layout, so loading a layout does not mark it as changed.
    connect(CkB_NotAll, &QCheckBox::clicked, this, &TSerialF::CkB_NotAllClick);
    connect(Grid, &QTableWidget::cellDoubleClicked, this, &TSerialF::GridDblClick);
    connect(Grid, &QTableWidget::currentCellChanged, this,
            [this](int row) { FCore.ShowInfoLine(QStringLiteral("Row %1").arg(row)); });
    auto* resize = new TColumnResize(Grid);
    resize->OnResized = [this] { FCore.ChangeFlags |= ChangeFlag::Serial; };
}

// Takes the drive to show and returns what RunModal gives. Opened again for the same pointer, the
// window keeps the rows it listed before.
int TSerialF::ShowFor(TDeviceClass* dev) {
    // Opened for another drive, nothing of the last one's rows or reading stays.
    if (dev != Logic.D7) {
        Logic.SetDevice(dev);
        ShowRows();
    }
    showReadAllProgress();
    return FPrompt.RunModal(*this);
}

void TSerialF::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// Runs at each show. The stored layout is loaded at the first one only, so later shows keep what
// the user has set since; the title and the counts are renewed each time.
void TSerialF::FormShow() {
    if (!FLayoutLoaded) {
        FLayoutLoaded = true;
        const TWindowLayout layout =
            LoadFirstShowLayout(FCore, FPrompt, QStringLiteral("Serial"), this, Grid);
        // Tag and Checked are optional: where the layout has none, the mask and the check box keep
        // their present state.
        if (layout.Tag) Logic.ColumnMask = *layout.Tag;
        if (layout.Checked) {
            CkB_NotAll->setChecked(*layout.Checked);
            Logic.OnlyModified = *layout.Checked;
        }
    }
    if (!Logic.D7) return;
    Logic.CountValues();
    setWindowTitle(Logic.Title());
    showCounts();
}

void TSerialF::showCounts() {
    Lab_SUM->setText(Logic.SumText());
    Lab_Read->setText(Logic.ReadText());
}

void TSerialF::ShowRows() {
    ShowGridRows(Grid, Logic.Rows);
    for (int r = 1; r < Grid->rowCount(); ++r) showRow(r);
    const QString note = Logic.NoteText();
    Lab_Note->setText(note);
    Lab_Note->setVisible(!note.isEmpty());
}

// The row must be an index into Logic.Rows as well as into the grid. ShowGridRow comes first,
// since the loop below uses the cell items without testing them for null.
void TSerialF::showRow(int row) {
    ShowGridRow(Grid, row, Logic.Rows[static_cast<size_t>(row)]);
    // Red on the window colour: a parameter that differs from its default.
    const bool red = Logic.IsRedRow(row);
    const QString why = Logic.ListedWhy(row);
    for (int c = 0; c < Grid->columnCount(); ++c) {
        QTableWidgetItem* item = Grid->item(row, c);
        // An empty brush gives the cell its normal look back, so a row that is no longer red loses
        // the colour of an earlier call.
        item->setForeground(red ? QBrush(Qt::red) : QBrush());
        item->setBackground(red ? palette().brush(QPalette::Window) : QBrush());
        item->setToolTip(why);
    }
}

void TSerialF::BitBtn2Click() {
    Logic.ListParams();
    ShowRows();
}

void TSerialF::BitBtn1Click() {
    Logic.ExportText();
}

void TSerialF::BitBtn3Click() {
    Logic.ExportExcel();
}

// Redraws the rows already listed and does not relist them; that waits for BitBtn2 or the end of a
// full read.
void TSerialF::CkB_NotAllClick() {
    Logic.OnlyModified = CkB_NotAll->isChecked();
    FCore.ChangeFlags |= ChangeFlag::Serial;
    for (int r = 1; r < Grid->rowCount(); ++r) showRow(r);
}

void TSerialF::GridDblClick(int row, int column) {
    if (row < 1) return;
    if (column == TParamReadout::ColSave)
        Logic.ToggleSave(row);
    else if (column == TParamReadout::ColValue)
        Logic.EditValue(row);
    else
        return;
    showRow(row);
}

void TSerialF::Lab_ReadDblClick() {
    Logic.ListUnread();
    ShowRows();
}

bool TSerialF::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Lab_Read && event->type() == QEvent::MouseButtonDblClick) {
        Lab_ReadDblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// One button for both actions: during a read it stops it, otherwise it starts one. FCancelled is
// cleared before a start, or an earlier stop would silence this read's failure message.
void TSerialF::But_ReadAllClick() {
    if (ReadAll.Running()) {
        FCancelled = true;
        ReadAll.Cancel();
        return;
    }
    FCancelled = false;
    // A start that fails leaves the caption and the timer as they were.
    if (const TResult started = ReadAll.Start(Logic.D7); !started) {
        FPrompt.ShowMessage(started.Message());
        return;
    }
    But_ReadAll->setText(LangText(FCore.English, "停止读取", "Stop reading"));
    showReadAllProgress();
    ReadAllTimer->start();
}

void TSerialF::showReadAllProgress() {
    // The progress of a read of this window's drive only; of another drive's, nothing.
    const bool ours = Logic.D7 && ReadAll.Device() == Logic.D7;
    PB_ReadAll->setVisible(ours);
    Lab_ReadAll->setVisible(ours);
    if (!ours) {
        PB_ReadAll->reset();
        Lab_ReadAll->clear();
        return;
    }
    PB_ReadAll->setRange(0, ReadAll.GroupCount());
    PB_ReadAll->setValue(ReadAll.GroupsRead());
    Lab_ReadAll->setText(ReadAll.ProgressText());
}

// Stops the timer first, so that no tick arrives while the message at the end is open. Counts and
// rows are renewed before it, so the window behind the message already shows the result.
void TSerialF::readAllFinished(const TResult& result) {
    ReadAllTimer->stop();
    But_ReadAll->setText(LangText(FCore.English, "读取全部", "Read all"));
    showReadAllProgress();
    Logic.CountValues();
    showCounts();
    Logic.ListParams();
    ShowRows();
    // A read the user stopped needs no message; the counts say how far it came.
    if (!result && !FCancelled) FPrompt.ShowMessage(result.Message());
}

// Accepting, rejecting and closing a QDialog all pass through here, so one override covers each
// way out. Cancel comes before the base call, while the dialog is still open.
void TSerialF::done(int result) {
    // Closing the window ends a read that is still going.
    FCancelled = true;
    ReadAll.Cancel();
    QDialog::done(result);
}
