/*
 * Builds the monitor frame and keeps it in step with its drive. ShowEx loads the item names if
 * need be, hooks the device's state and fault callbacks and draws everything once; after that the
 * Flash methods redraw single parts from what D5 holds. Button presses and frequency settings go
 * through Commands, and showCommands follows them to refresh the buttons and the command line. GDa
 * supplies both names and values, so its items have to be loaded before FlashGrid can show them.
 * Column widths are read from and written back to FCore, which other panels use too.
 */
#include "DisplayFr.h"

#include "DisplayParaF.h"
#include "app/MainCore.h"
#include "app/SettingsWrite.h"
#include "common/GridWidths.h"
#include "common/LangText.h"
#include "devices/CommandChannelRead.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "devices/MonitorStatusText.h"
#include "devices/SeriesCheck.h"
#include "widgets/ColumnResize.h"
#include "widgets/GridRows.h"
#include "widgets/Named.h"
#include "widgets/StatusPanels.h"
#include "widgets/UserPrompt.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int RowHeight = 24;
// Monitor words a grid item can name: its position is kept in one byte.
constexpr int MaxMonitPositions = 256;

// Without focus a click leaves the keyboard where it was, for example in Ed_Hz.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
    auto* b = Named(new QPushButton(text, parent), name);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}
} // namespace

// The widget pointers have no value until buildGrid and buildControls have run, so both come
// before the layout code, which only places what they made.
TDisplayFr::TDisplayFr(QWidget* parent, TDeviceClass* device, TMainCore& core, TUserPrompt& prompt)
    : QFrame(parent)
    , D5(device)
    , Commands(core, device)
    , FCore(core)
    , FPrompt(prompt) {
    resize(FrameWidth, FrameHeight);
    buildGrid();
    buildControls();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(3);
    layout->addWidget(RGrid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    for (QPushButton* b : {Button1, Button2, Button3, Button4, Button5, Button6, Button7})
        buttons->addWidget(b);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addWidget(La_Command);
    auto* hz = new QHBoxLayout;
    hz->addWidget(Label1);
    hz->addWidget(Ed_Hz);
    hz->addWidget(But_Hz);
    hz->addWidget(TrackBar1, 1);
    layout->addLayout(hz);
    layout->addWidget(SBar);
}

void TDisplayFr::buildGrid() {
    const TLangText text(FCore.English);
    RGrid = Named(new QTableWidget(Rows, Columns, this), "RGrid");
    RGrid->horizontalHeader()->hide();
    RGrid->verticalHeader()->hide();
    RGrid->verticalHeader()->setDefaultSectionSize(RowHeight);
    RGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Taking the focus on show would mark a header cell as current.
    RGrid->setFocusPolicy(Qt::ClickFocus);
    RGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    RGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    const QStringList headers{text("实时参数名称", "RealTime name"), text("值", "Value"),
                              text("参数名称", "RealTime name"), text("值", "Value")};
    SetHeaderRow(RGrid, headers);
    // Every cell below the header gets its item here, because the later code calls item() on these
    // cells and uses the result without a null test.
    for (int c = 0; c < Columns; ++c)
        for (int r = 1; r < Rows; ++r) RGrid->setItem(r, c, new QTableWidgetItem);
    QList<int> widths(std::begin(DefaultWidths), std::end(DefaultWidths));
    widths = TextToGridWidths(widths, FCore.DispGridText);
    for (int c = 0; c < Columns; ++c) RGrid->setColumnWidth(c, widths[c]);

    // The widths are kept for every panel when one is closed.
    auto* resize = new TColumnResize(RGrid);
    // Only marks the widths as changed; CloseEx turns them into text.
    resize->OnResized = [this] { FCore.ChangeFlags |= ChangeFlag::DispGrid; };
    connect(RGrid, &QTableWidget::cellDoubleClicked, this, &TDisplayFr::RGridDblClick);
}

void TDisplayFr::buildControls() {
    const TLangText text(FCore.English);
    Button1 = MakeButton(this, "Button1", text("正转", "FWD"));
    Button2 = MakeButton(this, "Button2", text("停止", "Stop"));
    Button3 = MakeButton(this, "Button3", text("复位", "reset"));
    Button4 = MakeButton(this, "Button4", text("反转", "REV"));
    Button5 = MakeButton(this, "Button5", text("正转点动", "P_FWD"));
    Button6 = MakeButton(this, "Button6", text("反转点动", "P_REV"));
    Button7 = MakeButton(this, "Button7", text("自由停车", "FStop"));
    connect(Button1, &QPushButton::clicked, this, &TDisplayFr::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TDisplayFr::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TDisplayFr::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TDisplayFr::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TDisplayFr::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TDisplayFr::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TDisplayFr::Button7Click);
    La_Command = Named(new QLabel(this), "La_Command");
    La_Command->setMinimumWidth(1); // a long line is cut, whole in its tooltip
    Commands.OnLine = [this] { showCommands(); };

    Label1 = Named(new QLabel(text("频率调节(Hz)", "adjustment(Hz)"), this), "Label1");
    Ed_Hz = Named(new QLineEdit(QStringLiteral("10.00"), this), "Ed_Hz");
    Ed_Hz->setFixedWidth(64);
    But_Hz = MakeButton(this, "But_Hz", text("设置", "Set"));
    connect(But_Hz, &QPushButton::clicked, this, &TDisplayFr::But_HzClick);
    connect(Ed_Hz, &QLineEdit::returnPressed, this, &TDisplayFr::But_HzClick);

    TrackBar1 = Named(new QSlider(Qt::Horizontal, this), "TrackBar1");
    TrackBar1->setRange(0, 100);
    // Set before the connection below: TrackBar1Change would otherwise run now and use Timer1,
    // which is created further down. Position 20 gives 20 * 50 / 100 = 10.00, the text Ed_Hz
    // starts with.
    TrackBar1->setValue(20);
    connect(TrackBar1, &QSlider::valueChanged, this, &TDisplayFr::TrackBar1Change);

    Timer1 = Named(new QTimer(this), "Timer1");
    Timer1->setInterval(TSliderDelay::IntervalMs);
    connect(Timer1, &QTimer::timeout, this, &TDisplayFr::Timer1Timer);

    SBar = Named(new QStatusBar(this), "SBar");
    SBar->setSizeGripEnabled(false);
    SBarPanels = AddStatusPanels(SBar, QStringLiteral("SBarPanel"), {90, 70, 70, 0});
    SetPanelText(SBarPanels[0], text("当前状态", "current state"));
}

// Brings the whole panel up to date; DeviceChanged calls it again for a visible panel, so it has
// to bear repeated runs.
void TDisplayFr::ShowEx() {
    if (!D5) return;
    // An empty name in this cell counts as "not loaded yet". If a load fails, the cell stays empty
    // and the next show tries again.
    if (RGrid->item(2, 0)->text().isEmpty()) LoadGridItems();
    FlashGrid(0);

    // The guard keeps a late state or fault event harmless whichever of panel and device
    // goes first at shutdown.
    const QPointer<TDisplayFr> self(this);
    D5->OnFaultChange = [self](TDeviceClass*) {
        if (self) self->FlashFault();
    };
    D5->OnStateChange = [self](TDeviceClass*) {
        if (self) self->FlashState();
    };
    // The callbacks report only later changes, so the present fault and state are drawn once by
    // hand.
    FlashFault();
    FlashState();

    // Read anew at each show, so changed settings reach the buttons through DeviceChanged.
    // Forward, stop and reset do not depend on the flags.
    const uint8_t flags = D5->GetToByte(FDataAt::Flags);
    Button1->show();
    Button2->show();
    Button3->show();
    Button4->setVisible(flags & DevFlag::ShowRunRev);
    Button6->setVisible(flags & DevFlag::ShowRevJog);
    Button5->setVisible(flags & DevFlag::ShowFwdJog);
    Button7->setVisible(flags & DevFlag::ShowStopFree);
    showCommands();

    QueueCommandChannelRead(*D5, FCore.Comm);
}

void TDisplayFr::DeviceChanged(uint32_t what) {
    if (!D5) return;
    if (what & (DevChange::Series | DevChange::Address)) {
        // Nothing of the drive before stays on show.
        Commands.DeviceChanged();
        // The value cells are emptied by hand because FlashGrid leaves a cell's text alone while
        // the monitor buffer is too short. Without this, the numbers of the earlier drive would
        // stay until the new one answers.
        GDa = TMonitorGridItems();
        for (int i = 1; i <= TMonitorGridItems::Count; ++i)
            RGrid->item(GridRowOf(i), GridNameColumnOf(i) + 1)->setText(QString());
        // Draws the names of the emptied GDa first, since LoadGridItems returns before drawing
        // when its load fails; the cells are then not left with the names of the earlier series.
        showGridNames();
        LoadGridItems();
    }
    if (isVisible()) ShowEx();
}

// The flag is not cleared here, so while it stays set each panel that closes writes its own
// widths, and the last one to do so decides the stored text.
void TDisplayFr::CloseEx() {
    if (FCore.ChangeFlags & ChangeFlag::DispGrid)
        FCore.DispGridText = GridWidthsToText(ColumnWidths());
}

// Reads the item definitions for the drive's series and redraws the names only; the values need a
// FlashGrid afterwards.
void TDisplayFr::LoadGridItems() {
    if (!D5) return;
    if (const TResult loaded = GDa.Load(*FCore.Db, D5->sType); !loaded) {
        // Without a database the event log already tells why.
        if (!loaded.Message().isEmpty()) FPrompt.ShowMessage(loaded.Message());
        return;
    }
    showGridNames();
}

void TDisplayFr::showGridNames() {
    for (int i = 1; i <= TMonitorGridItems::Count; ++i)
        RGrid->item(GridRowOf(i), GridNameColumnOf(i))->setText(GDa.Item(i).Name);
}

// Redraws the twelve value cells, each one column to the right of its name. Text and ink are
// settled separately: a drive that went silent keeps its numbers and only their colour changes.
// SendA has no effect.
void TDisplayFr::FlashGrid(uint16_t SendA) {
    Q_UNUSED(SendA);
    if (!D5) return;
    const bool values = D5->MonitBuf.size() >= TMonitorGridItems::MinMonitWords;
    // The last values of a drive gone silent, or of every drive while polling pauses, stay
    // readable, greyed: they are not live.
    const QBrush ink = D5->ISOutTime(SilentSeconds) || !FCore.DevList->TimeEnable()
                           ? QBrush(SilentInk)
                           : palette().text();
    for (int i = 1; i <= TMonitorGridItems::Count; ++i) {
        QTableWidgetItem* cell = RGrid->item(GridRowOf(i), GridNameColumnOf(i) + 1);
        // Only what the drive sent: nothing for a block it has not answered, nor for a drive
        // that refuses the registers of its series.
        if (values || D5->SeriesMismatch()) cell->setText(GDa.ValueText(i, *D5, FCore.Scale));
        // Setting a brush makes the table report a change and repaint, so an equal one is not set
        // again.
        if (cell->foreground() != ink) cell->setForeground(ink);
    }
}

// The first test that holds picks the word: disabled, then paused, then series mismatch, then the
// drive's own state. A mismatched drive that has also gone silent falls through to the last case,
// where the silence is passed on to the text.
void TDisplayFr::FlashState() {
    if (!D5) return;
    const bool silent = D5->ISOutTime(SilentSeconds);
    // Not polled: its silence says nothing of the cable.
    SetPanelText(SBarPanels[1], !D5->IsEnabled() ? LangText(FCore.English, "停用", "disabled")
                                : !FCore.DevList->TimeEnable()
                                    ? LangText(FCore.English, "轮询暂停", "paused")
                                : D5->SeriesMismatch() && !silent
                                    ? SeriesMismatchWord(FCore.English)
                                    : PanelStateText(D5->getState(), silent, FCore.English));
    showCommands();
}

// One answer from Commands.Allowed drives both the enabled state and the tooltip of all the
// controls, so a greyed button tells why. Each property is compared first, as this runs on every
// state refresh and button press.
void TDisplayFr::showCommands() {
    const TResult commands = Commands.Allowed();
    const bool allowed = commands.Ok();
    const QString& why = commands.Message();
    for (QWidget* w : std::initializer_list<QWidget*>{Button1, Button2, Button3, Button4, Button5,
                                                      Button6, Button7, But_Hz, Ed_Hz, TrackBar1}) {
        if (w->isEnabled() != allowed) w->setEnabled(allowed);
        if (w->toolTip() != why) w->setToolTip(why);
    }
    // A drive of another series is the first thing to know; otherwise the last command.
    const bool mismatch = D5 && D5->SeriesMismatch();
    const QString line = mismatch ? why : Commands.Line();
    const TPanelCommands::TTone tone = mismatch ? TPanelCommands::TTone::Failed : Commands.Tone();
    const QString style = tone == TPanelCommands::TTone::Failed ? QStringLiteral("color: #b00000;")
                          : tone == TPanelCommands::TTone::Done ? QStringLiteral("color: #006000;")
                                                                : QString();
    // The line is cut to the frame's width less 8 pixels, but never below 40: a width of 495
    // leaves 487. The tooltip set below keeps it whole.
    const QString shown =
        La_Command->fontMetrics().elidedText(line, Qt::ElideRight, std::max(40, width() - 8));
    if (La_Command->text() != shown) La_Command->setText(shown);
    if (La_Command->toolTip() != line) La_Command->setToolTip(line);
    // Setting a style sheet makes Qt work out the label's style again, even for the same text,
    // hence the comparison.
    if (La_Command->styleSheet() != style) La_Command->setStyleSheet(style);
}

void TDisplayFr::Tick() {
    Commands.Tick();
}

// The state and the values depend on the same silence and polling tests, so they are redrawn
// together.
void TDisplayFr::FlashLink() {
    FlashState();
    FlashGrid(0);
}

// GetFaultStr can hand back an error besides the fault name. The panels are filled first and the
// error is shown last.
void TDisplayFr::FlashFault() {
    if (!D5) return;
    QString error;
    const TFaultPanels f = PanelFaultTexts(FCore.GetFaultStr(D5, &error));
    SetPanelText(SBarPanels[2], f.Label);
    SetPanelText(SBarPanels[3], f.Text);
    // A long fault name runs past the panel's edge; the whole of it is one hover away.
    SBarPanels[3]->setToolTip(f.Text);
    if (!error.isEmpty()) FPrompt.ShowMessage(error);
}

// Unlike the other command buttons, this one also opens a message when the press was refused with
// Channel as its reason; the text comes from q.Setting.
void TDisplayFr::Button1Click() {
    if (!D5) return;
    const TCommandQueued q = Commands.Press(TPanelCommands::TCmd::Run);
    showCommands();
    if (q.Why == TCommandQueued::Channel) FPrompt.ShowMessage(q.Setting);
}

void TDisplayFr::Button2Click() {
    Commands.Press(TPanelCommands::TCmd::Stop);
    showCommands();
}

void TDisplayFr::Button3Click() {
    if (!D5) return;
    // The fault shows until a reset is on its way.
    if (Commands.Press(TPanelCommands::TCmd::Reset)) {
        // Clears only the display, not the fault held by the device: a later FlashFault writes
        // whatever GetFaultStr then returns.
        SetPanelText(SBarPanels[2], QString());
        SetPanelText(SBarPanels[3], QString());
        SBarPanels[3]->setToolTip(QString());
    }
    showCommands();
}

void TDisplayFr::Button4Click() {
    Commands.Press(TPanelCommands::TCmd::RunRev);
    showCommands();
}

void TDisplayFr::Button5Click() {
    Commands.Press(TPanelCommands::TCmd::FwdJog);
    showCommands();
}

void TDisplayFr::Button6Click() {
    Commands.Press(TPanelCommands::TCmd::RevJog);
    showCommands();
}

void TDisplayFr::Button7Click() {
    Commands.Press(TPanelCommands::TCmd::StopFree);
    showCommands();
}

// Shared by the Set button, the Enter key in the field and the slider's timer, so all three send a
// frequency the same way. The field is rewritten before the message is shown.
void TDisplayFr::But_HzClick() {
    if (!D5) return;
    const TFrequencyResult r = Commands.SetFrequency(Ed_Hz->text());
    showCommands();
    if (!r.FieldText.isEmpty()) Ed_Hz->setText(r.FieldText);
    if (!r.Message.isEmpty()) FPrompt.ShowMessage(r.Message);
}

// Each move starts both the tick count and the running interval afresh, so nothing is sent while
// the slider is being dragged. Position 50 writes 25.00 into the field.
void TDisplayFr::TrackBar1Change(int position) {
    Ed_Hz->setText(TSliderDelay::FieldText(position));
    Slider.Restart();
    Timer1->start();
}

// Apply is returned only when the count is exactly 3. The timer runs on after it, yet ticks that
// arrive while But_HzClick is still busy cannot set the frequency a second time.
void TDisplayFr::Timer1Timer() {
    switch (Slider.Tick()) {
    case TSliderDelay::Apply:
        But_HzClick();
        break;
    case TSliderDelay::Stop:
        Timer1->stop();
        break;
    case TSliderDelay::Wait:
        break;
    }
}

// Opens the edit dialog for the item under the cell; item 0 means that the cell belongs to none.
void TDisplayFr::RGridDblClick(int row, int column) {
    const int item = GridItemAt(row, column);
    if (!D5 || item == 0) return;
    if (!ParaDialog) {
        // Created at the first use and then kept for later edits; as a child of this frame it is
        // deleted with it. Everything specific to an item is therefore filled in again below.
        ParaDialog = new TDisplayParaF(this, *FCore.Db, FCore.English, FPrompt);
    }
    TDisplayParaF& d = *ParaDialog;
    d.Edit1->setText(RGrid->item(row, GridNameColumnOf(item))->text());
    d.ItemNo = item;
    d.invType = D5->sType;
    d.Edit3->setText(QString::number(GDa.Item(item).Dot));
    const int length = static_cast<int>(D5->MonitBuf.size());
    // The word list is rebuilt only when the length of the monitor data differs from the one it
    // was built for. With no data yet both are 0 and the list stays empty.
    if (length != d.ListLength) {
        d.ComboBox1->clear();
        d.ComboBox1->addItems(D5->GetMonit().mid(0, MaxMonitPositions));
        d.ListLength = length;
    }
    const int ind = GDa.Item(item).Ind;
    // A stored position outside the list selects nothing: with 40 words, position 57 gives -1, and
    // the dialog's save then does nothing until a word is chosen.
    d.ComboBox1->setCurrentIndex(ind < d.ComboBox1->count() ? ind : -1);
    // The dialog is reused, so the mark of an earlier save would make a cancelled edit look saved.
    d.Saved = false;
    FPrompt.RunModal(d);
    if (d.Saved) {
        // Reads the items back from the database instead of copying the dialog's fields, then
        // redraws the values, whose word or dot code may have changed.
        LoadGridItems();
        FlashGrid(0);
    }
}

QList<int> TDisplayFr::ColumnWidths() const {
    QList<int> widths;
    for (int c = 0; c < Columns; ++c) widths << RGrid->columnWidth(c);
    return widths;
}
