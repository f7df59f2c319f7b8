/*
 * Builds the oscilloscope window and keeps its widgets in step with Osc, which holds the
 * recording, axis, cursor and measurement state. User actions go to Osc first; FlashView then
 * compares Osc's revision number with the last one drawn and copies controls, curves and axes to
 * the widgets. RedrawTimer calls the same FlashView, so samples arriving between clicks appear
 * without the recording code knowing any widget. FShown remembers what the chart last received,
 * which lets a redraw add just the new points and repaint just the curve layer. The widgets must
 * be built before they are wired, and the window must be visible before Osc's first show, which
 * needs the chart's real size.
 */
#include "OscillF.h"

#include "CurvesCsv.h"
#include "ScopePlot.h"
#include "app/MainCore.h"
#include "common/FileNameText.h"
#include "common/LangText.h"
#include "common/SaveFile.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "scope/WaveFile.h"
#include "scope/channels/OscillSetF.h"
#include "scope/trigger/TriggerF.h"
#include "widgets/BorderDrag.h"
#include "widgets/ColumnResize.h"
#include "widgets/Named.h"
#include "widgets/UserPrompt.h"
#include "widgets/WindowLayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {
constexpr int BarHeight = 29;
constexpr int PanelWidth = 634;
// The grid starts at 25 and is 5 * 18 + 2 = 92 high, so it ends at 117 and just fits; a taller row
// or another row needs a taller panel.
constexpr int PanelHeight = 118;
constexpr int GridRowHeight = 18;
const QColor Maroon(0x80, 0x00, 0x00);
const QColor CurveColours[TOscill::Channels] = {QColor(Qt::black), QColor(0xFF, 0, 0),
                                                QColor(0, 0x80, 0), QColor(28, 28, 204)};
// Text colours of grid rows 2..4 (CH2 red, CH3 green, CH4 navy).
const QColor RowColours[TOscill::Channels] = {QColor(Qt::black), QColor(0xFF, 0, 0),
                                              QColor(0, 0x80, 0), QColor(0, 0, 0x80)};
// The widths add up to 624, within the 630 pixels the grid gets (PanelWidth - 4). Both scroll bars
// are off, so wider columns would be cut off at the right.
const int ColumnWidths[PGridCol::Count] = {52, 104, 70, 70, 70, 48, 70, 70, 70};

// The button takes no keyboard focus, so a click leaves the focus where it was. An empty hint sets
// no tool tip.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text,
                        const QString& hint = {}) {
    auto* b = Named(new QPushButton(text, parent), name);
    b->setFocusPolicy(Qt::NoFocus);
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}

// These buttons are children of the chart and belong to no layout: placeChartButtons positions
// them in the chart's own pixels and counts on the fixed size of 24 by 22.
QPushButton* ChartButton(QWidget* chart, const char* name, const char* text,
                         const char* hint = nullptr) {
    QPushButton* b = MakeButton(chart, name, QString::fromUtf8(text),
                                hint ? QString::fromUtf8(hint) : QString());
    b->setFixedSize(24, 22);
    return b;
}

// How often the chart may be drawn: never faster than the screen shows it, and at most 25
// times a second, which keeps a streaming trace smooth; more would cost processor time
// without showing more.
constexpr int ShortestFrameMs = 40;
// At 60 Hz a frame lasts 16.7 ms, rounded up to 17, and the 40 ms floor wins; a 20 Hz screen gives
// 50. A missing screen or a reported rate of 1 or less counts as 60 Hz, which also avoids a
// division by zero.
int FrameMs(const QWidget* w) {
    const QScreen* screen = w->screen() ? w->screen() : QApplication::primaryScreen();
    const double hz = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    return std::max(ShortestFrameMs, static_cast<int>(std::ceil(1000.0 / hz)));
}
} // namespace

TOscillF::TOscillF(QWidget* parent, TMainCore& core, TUserPrompt& prompt)
    : QWidget(parent, Qt::Window)
    , Osc(core)
    , FCore(core)
    , FPrompt(prompt) {
    setObjectName(QStringLiteral("OscillF"));
    const TLangText text(core.English);
    setWindowTitle(text("示波器", "oscilloscope"));
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(12);
    setFont(font);
    resize(Osc.Core.Settings.OsciWidth, Osc.Core.Settings.OsciHeight);

    // The order matters: the panel is a child of the chart, so the chart has to exist first, and
    // wire at the end connects widgets from all three.
    buildBar();
    buildChart();
    buildPanel();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(Chart1, 1);

    // Only the interval is set here. Osc starts and stops this timer through OnTimer1, while
    // RedrawTimer gets its interval at each show, when the window's screen is known.
    Timer1 = Named(new QTimer(this), "Timer1");
    Timer1->setInterval(TOscill::Timer1Ms);
    RedrawTimer = Named(new QTimer(this), "RedrawTimer");
    wire();
}

// The three callbacks capture this window, and Osc is destroyed only after this body has run.
// Emptying them first keeps Osc from calling into a window that is already being taken apart.
TOscillF::~TOscillF() {
    Osc.OnTimer1 = nullptr;
    Osc.OnMessage = nullptr;
    Osc.OnDeviceChanged = nullptr;
}

void TOscillF::buildBar() {
    const TLangText text(FCore.English);
    Panel1 = Named(new QFrame(this), "Panel1");
    Panel1->setFixedHeight(BarHeight);
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(4, 2, 4, 2);
    bar->setSpacing(4);
    But_cursor = MakeButton(Panel1, "But_cursor", QStringLiteral("□"),
                            QStringLiteral("Display analysis window"));
    But_cursor->setFixedWidth(28);
    But_OK = MakeButton(Panel1, "But_OK", text("开始", "Start"), QStringLiteral("开始录波"));
    SB_trigger = MakeButton(Panel1, "SB_trigger", text("触发模式", "triggerMode"));
    SB_Save = MakeButton(Panel1, "SB_Save", text("保存波形", "save wave"),
                         QStringLiteral("保存波形文件"));
    SB_Open = MakeButton(Panel1, "SB_Open", text("打开波形", "open wave"),
                         QStringLiteral("打开波形文件"));
    But_ReadAgain = MakeButton(Panel1, "But_ReadAgain", text("重读缺失", "Read missing"),
                               text("从变频器内存再读一次缺少的数据块，无需重新触发",
                                    "Read the missing blocks again from the drive's memory, "
                                    "without re-arming"));
    // Stays off until syncControls finds that a capture ended with blocks the drive can still
    // supply.
    But_ReadAgain->setEnabled(false);
    ChB_PollOnly = Named(new QCheckBox(text("录波时只轮询本机", "poll this drive only"), Panel1),
                         "ChB_PollOnly");
    ChB_PollOnly->setFocusPolicy(Qt::NoFocus);
    ChB_PollOnly->setToolTip(text("录波时暂停其它变频器的循环读取，曲线按总线速度采样",
                                  "While recording, the other drives' cyclic reads pause, so the "
                                  "curves are sampled at the bus's rate"));
    But_ExportCsv = MakeButton(Panel1, "But_ExportCsv", text("导出CSV", "export CSV"),
                               text("把显示的曲线导出为CSV表格", "Export the shown curves as CSV"));
    But_ExportPng = MakeButton(Panel1, "But_ExportPng", text("导出图片", "export PNG"),
                               text("把波形图导出为PNG图片", "Export the chart as a PNG picture"));
    // The order of this list is the order of the controls from left to right; the stretch after
    // them takes up the spare width.
    for (QWidget* w :
         std::initializer_list<QWidget*>{But_cursor, But_OK, SB_trigger, But_ReadAgain, SB_Save,
                                         SB_Open, ChB_PollOnly, But_ExportCsv, But_ExportPng})
        bar->addWidget(w);
    bar->addStretch(1);
}

void TOscillF::buildChart() {
    Chart1 = Named(new TScopePlot(this), "Chart1");
    Chart1->legend->setVisible(false);
    Chart1->setNoAntialiasingOnDrag(true);
    Chart1->setNotAntialiasedElements(QCP::aeAll);
    for (QCPAxis* axis : {Chart1->xAxis, Chart1->yAxis}) {
        axis->setBasePen(QPen(Maroon));
        axis->setTickPen(QPen(Maroon));
        axis->setSubTickPen(QPen(Maroon));
        axis->setTickLabelColor(Maroon);
    }
    // applyAxes casts the ticker back to this type to place the division numbers, so another
    // ticker type here would leave it with a null pointer.
    Chart1->xAxis->setTicker(QSharedPointer<QCPAxisTickerText>::create());
    Chart1->yAxis->setTicker(QSharedPointer<TOneDecimalTicker>::create());
    // The curves on a layer of their own: new points redraw that layer alone, not the grid,
    // axes and labels.
    Chart1->addLayer(QStringLiteral("curves"), Chart1->layer(QStringLiteral("main")),
                     QCustomPlot::limAbove);
    Chart1->layer(QStringLiteral("curves"))->setMode(QCPLayer::lmBuffered);
    // Nothing lives on the top layer but the zoom rectangle: no buffer of its own to blend.
    Chart1->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
    // Graphs are numbered in the order they are added, and syncCurves fetches graph c for curve c,
    // so no other graph may be added before these.
    for (int c = 0; c < TOscill::Channels; ++c) {
        QCPGraph* g = Chart1->addGraph();
        g->setLayer(QStringLiteral("curves"));
        g->setName(QStringLiteral("Series%1").arg(c + 1));
        g->setPen(QPen(CurveColours[c], 1));
        g->setAntialiased(false);
    }
    // Dragging a rectangle zooms into it, unless the press caught a cursor line.
    Chart1->setSelectionRectMode(QCP::srmZoom);
    Chart1->axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    // Room on the left and below for the buttons on the chart, clear of the axis labels.
    Chart1->axisRect()->setMinimumMargins(QMargins(56, 10, 12, 30));

    But_Up = ChartButton(Chart1, "But_Up", "∧");
    But_Down = ChartButton(Chart1, "But_Down", "∨");
    Button2 = ChartButton(Chart1, "Button2", "※", "自动放大到合适位置");
    But_Left = ChartButton(Chart1, "But_Left", "<", "向后移动曲线一格");
    But_dec = ChartButton(Chart1, "But_dec", "⊙");
    But_add = ChartButton(Chart1, "But_add", "⊕");
    But_Right = ChartButton(Chart1, "But_Right", ">", "清空曲线");
    // The chart's buttons are outside any layout, so each resize has to place them again.
    Chart1->OnResized = [this] { placeChartButtons(); };
}

void TOscillF::buildPanel() {
    const TLangText text(FCore.English);
    // As a child of the chart the panel floats over the plot, and its position is counted from the
    // chart's corner. It fills its own background, otherwise the curves would show through between
    // the controls.
    Panel2 = Named(new QFrame(Chart1), "Panel2");
    Panel2->setFrameShape(QFrame::Box);
    Panel2->setAutoFillBackground(true);
    QPalette pal = Panel2->palette();
    pal.setColor(QPalette::Window, Qt::white);
    Panel2->setPalette(pal);
    Panel2->resize(PanelWidth, PanelHeight);

    SB_Close = MakeButton(Panel2, "SB_Close", QStringLiteral("X"), QStringLiteral("显示测量光标"));
    SB_Close->setGeometry(PanelWidth - 26, 3, 22, 20);
    RadioButton1 = Named(new QRadioButton(text("垂直", "vertical"), Panel2), "RadioButton1");
    RadioButton1->setGeometry(6, 4, 80, 18);
    RadioButton1->setChecked(true);
    RadioButton2 = Named(new QRadioButton(text("水平", "level"), Panel2), "RadioButton2");
    RadioButton2->setGeometry(90, 4, 80, 18);
    for (QRadioButton* r : {RadioButton1, RadioButton2}) r->setFocusPolicy(Qt::NoFocus);
    Lab_X = Named(new QLabel(Panel2), "Lab_X");
    Lab_X->setGeometry(180, 4, 200, 18);
    Lab_Y = Named(new QLabel(Panel2), "Lab_Y");
    Lab_Y->setGeometry(390, 4, 80, 18);
    ChB_Between =
        Named(new QCheckBox(text("光标间统计", "between cursors"), Panel2), "ChB_Between");
    ChB_Between->setGeometry(474, 4, 130, 18);
    ChB_Between->setFocusPolicy(Qt::NoFocus);
    // Matches the initial value of Osc.MeasureBetween. The signal is not connected yet, so setting
    // it here starts no measurement.
    ChB_Between->setChecked(true);
    ChB_Between->setToolTip(
        text("勾选：RMS、Max、Min 只统计两条光标之间的采样；不勾选：统计整条曲线",
             "Checked: RMS, Max and Min of the samples between the cursors; "
             "unchecked: of the whole curve"));

    // Row 0 holds the headers and rows 1 to 4 hold CH1 to CH4, so row r belongs to curve r - 1.
    // The cells mirror Osc.PGrid one to one, and syncControls writes their text.
    PGrid = Named(new QTableWidget(5, PGridCol::Count, Panel2), "PGrid");
    PGrid->horizontalHeader()->hide();
    PGrid->verticalHeader()->hide();
    PGrid->verticalHeader()->setDefaultSectionSize(GridRowHeight);
    // Qt raises a row to the header's minimum section size, which depends on style and font and
    // can exceed 18, so the minimum is lowered along with the default.
    PGrid->verticalHeader()->setMinimumSectionSize(GridRowHeight);
    PGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PGrid->setSelectionMode(QAbstractItemView::NoSelection);
    PGrid->setFocusPolicy(Qt::NoFocus);
    PGrid->setFrameShape(QFrame::NoFrame);
    PGrid->setGeometry(2, 25, PanelWidth - 4, 5 * GridRowHeight + 2);
    for (int c = 0; c < PGridCol::Count; ++c) PGrid->setColumnWidth(c, ColumnWidths[c]);
    const QColor window = palette().color(QPalette::Window);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < PGridCol::Count; ++c) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
            // Row 2 is CH2 and takes colour index 1. The header row and the CH1 row keep the
            // table's default colours.
            if (r >= 2) {
                item->setForeground(RowColours[r - 1]);
                item->setBackground(window);
            }
            PGrid->setItem(r, c, item);
        }
    auto* resize = new TColumnResize(PGrid);
    resize->OnResized = [this] { Osc.GridResized(); };

    // The panel has no caption: it is moved by a press on it or on its two labels.
    for (QWidget* handle : std::initializer_list<QWidget*>{Panel2, Lab_X, Lab_Y})
        new TBorderDrag(handle, Panel2);
}

// Runs on each chart resize. In a chart 800 wide the right button covers 758 to 782 and the left
// one 728 to 752, which leaves a gap of 6; the zoom buttons stand on either side of the middle.
void TOscillF::placeChartButtons() {
    const int w = Chart1->width();
    const int h = Chart1->height();
    const int bottomY = h - 26;
    But_Up->move(4, 4);
    But_Down->move(4, h - 25);
    Button2->move(4, h / 2 - 22);
    But_Right->move(w - 42, bottomY);
    But_Left->move(w - 72, bottomY);
    But_dec->move(w / 2 - 20, bottomY);
    But_add->move(w / 2 + 30, bottomY);
    // Until the first show is complete the panel follows the right edge: a width of 800 puts it at
    // 158, and a width below 642 puts it at 0 instead of a negative position. Afterwards it stays
    // where the user dragged it.
    if (!FFirstShown) Panel2->move(std::max(0, w - PanelWidth - 8), 4);
}

// Connects both directions: Osc's callbacks drive the timer, the title and the message box, and
// the widgets' signals drive Osc. Most handlers end with FlashView so that the result of a click
// appears at once rather than at the next timer tick.
void TOscillF::wire() {
    Osc.OnTimer1 = [this](bool on) {
        if (on)
            Timer1->start();
        else
            Timer1->stop();
    };
    // Told from inside the reply handler: the box waits until the handler has returned.
    Osc.OnDeviceChanged = [this] { showTitle(); };
    Osc.OnMessage = [this](const QString& text) {
        // A zero timer runs once control is back in the event loop. The window is its context
        // object, so a message still waiting when the window is destroyed is dropped; the text is
        // copied because the caller's string may be gone by then.
        QTimer::singleShot(0, this, [this, text] { FPrompt.ShowMessage(text); });
    };
    connect(Timer1, &QTimer::timeout, this, [this] { Osc.Timer1Tick(); });
    connect(RedrawTimer, &QTimer::timeout, this, &TOscillF::FlashView);

    connect(But_OK, &QPushButton::clicked, this, &TOscillF::ButOKClick);
    connect(SB_trigger, &QPushButton::clicked, this, &TOscillF::SBTriggerClick);
    connect(SB_Save, &QPushButton::clicked, this, &TOscillF::SBSaveClick);
    connect(SB_Open, &QPushButton::clicked, this, &TOscillF::SBOpenClick);
    connect(But_cursor, &QPushButton::clicked, this, [this] {
        Osc.CursorButtonClick();
        FlashView();
    });
    connect(SB_Close, &QPushButton::clicked, this, [this] {
        Osc.CloseMeasurePanel();
        FlashView();
    });
    // clicked fires for the user's clicks alone, so the setChecked calls in syncControls do not
    // come back here as a selection.
    connect(RadioButton1, &QRadioButton::clicked, this, [this] {
        Osc.SelectVertical(true);
        FlashView();
    });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] {
        Osc.SelectVertical(false);
        FlashView();
    });
    connect(But_ReadAgain, &QPushButton::clicked, this, [this] {
        Osc.ReadAgain();
        FlashView();
    });
    connect(ChB_Between, &QCheckBox::toggled, this, [this](bool on) {
        // toggled also fires when syncControls sets the box from Osc. The values are equal then,
        // and returning keeps FlashView from being entered again from within itself.
        if (on == Osc.MeasureBetween) return;
        Osc.SetMeasureBetween(on);
        FlashView();
    });
    // This box is the one place where the value is set from the window; syncControls does not copy
    // it back. Both start out off.
    connect(ChB_PollOnly, &QCheckBox::toggled, this,
            [this](bool on) { Osc.PollOnlyRecorded = on; });
    connect(But_ExportCsv, &QPushButton::clicked, this, &TOscillF::ExportCsv);
    connect(But_ExportPng, &QPushButton::clicked, this, &TOscillF::ExportPng);

    // Gives each chart button the same sequence: the action changes Osc, then the window is
    // brought up to date. The action is captured by value, as this local helper is gone when the
    // click comes.
    const auto button = [this](QPushButton* b, auto action) {
        connect(b, &QPushButton::clicked, this, [this, action] {
            action();
            FlashView();
        });
    };
    button(But_Up, [this] { Osc.UpClick(); });
    button(But_Down, [this] { Osc.DownClick(); });
    button(But_add, [this] { showStatus(Osc.AddClick()); });
    button(But_dec, [this] { showStatus(Osc.DecClick()); });
    button(But_Left, [this] { Osc.LeftClick(); });
    button(But_Right, [this] { Osc.RightClick(); });
    button(Button2, [this] { Osc.AutoScaleClick(); });

    connect(Chart1, &QCustomPlot::mousePress, this, &TOscillF::chartPress);
    connect(Chart1, &QCustomPlot::mouseMove, this, &TOscillF::chartMove);
    connect(Chart1, &QCustomPlot::mouseRelease, this, [this] { Osc.MouseRelease(); });
    // A rectangle dragged by the user zooms the chart: the logic takes the new ranges. The
    // chart sets one axis after the other, so each change is taken.
    for (QCPAxis* axis : {Chart1->xAxis, Chart1->yAxis})
        connect(axis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
            // applyAxes sets ranges too, and that emits the same signal. Without this test a range
            // that came from Osc would be reported back to it as a zoom by the user.
            if (FApplyingAxes) return;
            const QCPRange x = Chart1->xAxis->range();
            const QCPRange y = Chart1->yAxis->range();
            // Both ranges go along with each signal. After the first one the other axis may still
            // have its old range; the second signal then delivers the final pair.
            Osc.DragZoomed({x.lower, x.upper}, {y.lower, y.upper});
        });
    connect(PGrid, &QTableWidget::cellDoubleClicked, this, &TOscillF::PGridDblClick);
}

void TOscillF::showTitle() {
    // The drive recorded, named wherever the window is: curves are of this drive only.
    setWindowTitle(LangText(FCore.English, "示波器", "oscilloscope") +
                   (Osc.D2 ? QStringLiteral("  ") + FCore.DeviceTitleText(Osc.D2) : QString()));
}

// Three cases: a visible window may change to the current drive, a hidden one is shown again, and
// the first show also restores the stored layout. In each, curves of another drive are dropped
// only after the user agrees.
void TOscillF::ShowEx() {
    if (isVisible()) {
        // Opened for another drive: it records that one from now on, once the user lets the
        // curves of the one before go; a recording that runs is not broken off.
        TDeviceClass* dev = FCore.CurDevice;
        // With no current device, or with the one already recorded, the window just comes to the
        // front and its curves stay.
        if (dev && dev != Osc.D2) {
            const TLangText text(FCore.English);
            if (Osc.RecordWave) {
                FPrompt.ShowMessage(text("正在录波：%1\n请先停止录波，再换变频器。",
                                         "Recording %1.\nStop the recording before changing the "
                                         "drive.")
                                        .arg(FCore.DeviceTitleText(Osc.D2)));
            } else if (!Osc.ShowWouldClear() ||
                       FPrompt.AskYesNo(
                           text("示波器的曲线属于 %1。\n换到 %2 将清除这些曲线，继续吗？",
                                "The curves belong to %1.\nChanging to %2 clears "
                                "them. Go on?")
                               .arg(FCore.DeviceTitleText(Osc.D2), FCore.DeviceTitleText(dev)))) {
                // Reached without a question when no curves would be lost, since the test before
                // it then skips the prompt.
                Osc.Show();
                showTitle();
                FlashView();
            }
        }
        raise();
        activateWindow();
        return;
    }
    // Answering no skips Osc.Show, so D2 and its curves stay, yet the window still opens below.
    // The title then names the old drive, not the current one.
    if (Osc.ShowWouldClear() &&
        !FPrompt.AskYesNo(
            LangText(FCore.English, "示波器的曲线属于 %1。\n换到 %2 将清除这些曲线，继续吗？",
                     "The curves belong to %1.\nChanging to %2 clears them. Go on?")
                .arg(FCore.DeviceTitleText(Osc.D2), FCore.DeviceTitleText(FCore.CurDevice)))) {
        // The window shows the drive of its curves, as it was left.
    } else if (FFirstShown) {
        // Later shows only. The first one has to run FirstShow before this call, so it makes the
        // call further down.
        Osc.Show();
    }
    TWindowLayout layout;
    if (!FFirstShown) {
        // An unreadable settings file leaves the window as it was built.
        (void)FCore.LoadWindowLayout(QStringLiteral("Osci"), layout);
        // Applied before show, so the window appears with its stored geometry at once and the
        // chart's first layout already uses it.
        ApplyWindowLayout(this, PGrid, layout);
    }
    show();
    if (!FFirstShown) {
        // The chart has its final size only after show has laid out the window. Measured earlier,
        // the size would place the cursors for a chart of other dimensions.
        Osc.FirstShow(layout, Chart1->width(), Chart1->height());
        // Set after show, so that resizes during the first layout still place the measurement
        // panel. From here on placeChartButtons leaves the panel alone.
        FFirstShown = true;
        Osc.Show();
    }
    showTitle();
    // The interval is chosen at each show, when the window is on its screen and that screen's
    // refresh rate can be read.
    RedrawTimer->start(FrameMs(this));
    FlashView();
    raise();
    activateWindow();
}

// Osc stops first. With the redraw timer off, one last FlashView is needed to put the stopped
// state on the controls, for example the caption of But_OK.
void TOscillF::closeEvent(QCloseEvent* event) {
    Osc.Close();
    RedrawTimer->stop();
    FlashView();
    QWidget::closeEvent(event);
}

// Osc writes its own keys, then the window adds what only it knows: its size and the column
// widths. The constructor reads the size back.
void TOscillF::StoreSettings(TSettings& s) const {
    Osc.StoreSettings(s);
    s.OsciHeight = height();
    s.OsciWidth = width();
    s.OsciGrid = GridWidthsText(PGrid);
}

TResult TOscillF::SaveChannels() {
    return Osc.OsciChannels.Save(TOsciChannels::FileName(FCore.AppDir), FCore.Comm);
}

void TOscillF::ButOKClick() {
    Osc.ButOKClick();
    FlashView();
}

void TOscillF::showStatus(const QString& text) {
    // An empty text means there is nothing to report, so the line already shown is left standing.
    if (!text.isEmpty()) FCore.ShowInfoLine(text);
}

void TOscillF::chartPress(QMouseEvent* event) {
    // The pixel positions may be stale, as a resize moves the lines without a new revision. They
    // are taken afresh so that the press is compared with where the lines are now.
    syncLinePixels();
    const QPoint p = event->position().toPoint();
    const bool caught = Osc.MousePress(p.x(), p.y());
    // QCustomPlot emits mousePress before it decides whether to start a selection rectangle, so
    // the mode set here already governs this press. It is set on each press, so zooming returns
    // with the next press that catches no line.
    Chart1->setSelectionRectMode(caught ? QCP::srmNone : QCP::srmZoom);
}

void TOscillF::chartMove(QMouseEvent* event) {
    // Moves without a caught line are ignored, which leaves the status text alone and avoids
    // measuring on plain hovering.
    if (!Osc.Cursors.Dragging()) return;
    const QPoint p = event->position().toPoint();
    const bool inside = Chart1->axisRect()->rect().contains(p);
    showStatus(Osc.MouseMove(p.x(), p.y(), Chart1->xAxis->pixelToCoord(p.x()),
                             Chart1->yAxis->pixelToCoord(p.y()), inside));
    FlashView();
}

void TOscillF::PGridDblClick(int row, int col) {
    // Row 0 is the header and has no curve. Rows 1 to 4 go to Osc as they are, not reduced to a
    // curve index.
    if (row < 1 || row > TOscill::Channels) return;
    if (col == PGridCol::Mark) {
        Osc.ToggleMark(row);
    } else if (col == PGridCol::Name) {
        // Created at the first use and kept for later ones. The window is its parent, so Qt
        // deletes it together with the window.
        if (!OscillSetF) OscillSetF = new TOscillSetF(this, FCore, Osc, FPrompt);
        OscillSetF->ShowEx(Osc.Axes.ShowLen_X, PGrid->item(row, col)->text());
        FPrompt.RunModal(*OscillSetF);
        // Closed with "Save close" on a definition: the curve shows it. A name that was not
        // found leaves the curve as it was.
        const int position = OscillSetF->Edit.Position;
        if (OscillSetF->Edit.Confirmed && Osc.OsciChannels.At(position))
            Osc.SetChannel(row, position);
        // Measures again whether or not the dialog was confirmed.
        Osc.Measure();
    } else {
        return;
    }
    FlashView();
}

// Copies Osc's ranges and division labels to the chart. The flag covers the whole body, because
// each setRange may emit rangeChanged at once.
void TOscillF::applyAxes() {
    FApplyingAxes = true;
    const TAxisRange bottom = Osc.ShownBottom();
    const TAxisRange left = Osc.ShownLeft();
    Chart1->xAxis->setRange(bottom.Min, bottom.Max);
    Chart1->yAxis->setRange(left.Min, left.Max);
    // Compares with the labels last drawn, so syncCurves must call this before it overwrites
    // FShown; otherwise the ticks would never be renewed. Label i stands at the axis position
    // LabelAt[i] and shows the division number i, not the sample index.
    if (FShown.Labels != Osc.Axes.LabelAt) {
        auto ticker = qSharedPointerDynamicCast<QCPAxisTickerText>(Chart1->xAxis->ticker());
        ticker->clear();
        for (int i = 0; i < TScopeAxes::Divisions; ++i)
            ticker->addTick(Osc.Axes.LabelAt[i], QString::number(i));
    }
    FApplyingAxes = false;
}

// Brings the graphs up to the state of Osc's curves and answers how much has to be redrawn:
// nothing, the curve layer alone, or the whole chart when marks, ranges or labels changed.
TOscillF::TRedraw TOscillF::syncCurves() {
    TShown now;
    for (int c = 0; c < TOscill::Channels; ++c) {
        now.Count[c] = Osc.Curves[c].size();
        now.Epoch[c] = Osc.CurveEpoch(c);
        now.Visible[c] = Osc.Marked[c];
    }
    now.Bottom = Osc.ShownBottom();
    now.Left = Osc.ShownLeft();
    now.Labels = Osc.Axes.LabelAt;
    if (now == FShown) return TRedraw::Nothing;
    const bool onlyPoints = now.Visible == FShown.Visible && now.Bottom == FShown.Bottom &&
                            now.Left == FShown.Left && now.Labels == FShown.Labels;
    for (int c = 0; c < TOscill::Channels; ++c) {
        QCPGraph* g = Chart1->graph(c);
        const std::vector<double>& curve = Osc.Curves[c];
        // The size alone cannot reveal a replaced curve: if 500 points are shown and the curve is
        // emptied and refilled to 600, it would look as if 100 had been added. The changed epoch
        // clears the graph, so all 600 are sent.
        if (now.Epoch[c] != FShown.Epoch[c] || curve.size() < FShown.Count[c]) {
            g->data()->clear();
            FShown.Count[c] = 0;
        }
        // Only the points added since the last drawing go to the chart.
        const size_t from = FShown.Count[c];
        if (from < curve.size()) {
            QVector<double> keys, values;
            keys.reserve(static_cast<qsizetype>(curve.size() - from));
            values.reserve(keys.capacity());
            for (size_t i = from; i < curve.size(); ++i) {
                keys << static_cast<double>(i);
                values << curve[i];
            }
            // The keys are sample indexes in rising order, so the last argument tells QCustomPlot
            // that they are sorted and saves it a sort on each update.
            g->addData(keys, values, true);
        }
        g->setVisible(now.Visible[c]);
    }
    // Must come before FShown is replaced, since applyAxes still needs the old labels for its
    // comparison.
    applyAxes();
    FShown = now;
    return onlyPoints ? TRedraw::Curves : TRedraw::Chart;
}

void TOscillF::syncControls() {
    const TLangText text(FCore.English);
    But_OK->setText(Osc.ButOKStops ? text("停止", "Stop") : text("开始", "Start"));
    Panel2->setVisible(Osc.PanelVisible);
    RadioButton1->setChecked(Osc.VerticalSelected);
    RadioButton2->setChecked(!Osc.VerticalSelected);
    Lab_X->setText(Osc.Lab_X);
    Lab_Y->setText(Osc.Lab_Y);
    // The text is compared first, so unchanged cells trigger no item change and no repaint at each
    // refresh during a recording.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < PGridCol::Count; ++c)
            if (QTableWidgetItem* item = PGrid->item(r, c); item->text() != Osc.PGrid[r][c])
                item->setText(Osc.PGrid[r][c]);
    const TScopeCursors& k = Osc.Cursors;
    Chart1->CursorMode = k.b_cursor;
    // The two cursor positions are levels on the Y axis in horizontal mode and sample indexes on
    // the X axis otherwise.
    const bool horizontal = k.b_cursor == TScopeCursors::Horizontal;
    Chart1->At1 = horizontal ? k.CurLevel1 : k.CurIdx1;
    Chart1->At2 = horizontal ? k.CurLevel2 : k.CurIdx2;
    But_ReadAgain->setEnabled(Osc.CanReadAgain());
    ChB_Between->setChecked(Osc.MeasureBetween);
    // The choice applies to the samples between the vertical cursors, so it can be changed in that
    // mode only.
    ChB_Between->setEnabled(k.b_cursor == TScopeCursors::Vertical);
}

void TOscillF::syncLinePixels() {
    // The lines stand on the samples (or levels) the grid measures; a press catches them
    // where they are drawn.
    TScopeCursors& k = Osc.Cursors;
    // Just the pair of the current mode is refreshed; the other pair keeps its last pixels.
    if (k.b_cursor == TScopeCursors::Vertical) {
        k.X1 = Chart1->A();
        k.X2 = Chart1->B();
    } else if (k.b_cursor == TScopeCursors::Horizontal) {
        k.Y1 = Chart1->A();
        k.Y2 = Chart1->B();
    }
}

void TOscillF::FlashView() {
    // The timer calls this many times a second, and an unchanged revision ends it here before any
    // widget is touched. A change in Osc that leaves the revision as it was would therefore not
    // appear.
    if (Osc.Revision() == FRevision) return;
    // New points change the measured values too.
    const bool dataChanged = [this] {
        for (int c = 0; c < TOscill::Channels; ++c)
            if (Osc.Curves[c].size() != FShown.Count[c] || Osc.CurveEpoch(c) != FShown.Epoch[c])
                return true;
        return false;
    }();
    // Measuring comes before syncControls, so the grid shows values for the points drawn in this
    // same pass. While a cursor is being dragged, new points start no measurement here.
    if (dataChanged && !Osc.Cursors.Dragging()) Osc.Measure();
    syncControls();
    switch (syncCurves()) {
    case TRedraw::Chart:
        Chart1->replot();
        ++Redraws;
        break;
    case TRedraw::Curves:
        // Redraws the buffered curve layer without the grid, axes and labels; this is the usual
        // path when points arrive while the ranges stay put.
        Chart1->layer(QStringLiteral("curves"))->replot();
        ++Redraws;
        break;
    case TRedraw::Nothing:
        Chart1->update(); // the cursor lines
        break;
    }
    // Taken after the axes have been applied, so the pixel positions belong to the ranges now on
    // screen.
    syncLinePixels();
    // Read at the end, so that changes made by Measure in this pass count as drawn; storing the
    // number from the start would cause another pass at the next tick.
    FRevision = Osc.Revision();
}

// The name joins the drive part, left out when no drive is recorded, with the current date and
// time to the second, so saves in different seconds get different names. AppDir is joined without
// a separator and so has to end in one.
QString TOscillF::proposedFile(const char* extension) const {
    // The drive recorded is in the name, so that files of several drives are told apart.
    const QString drive =
        Osc.D2 ? QLatin1Char('_') + DeviceFilePart(Osc.D2->DevName, Osc.D2->DevID()) : QString();
    return FCore.AppDir + QStringLiteral("Data/wave") + drive +
           QDateTime::currentDateTime().toString(QStringLiteral("_yyMMdd_hhmmss")) +
           QLatin1String(extension);
}

void TOscillF::ExportCsv() {
    const TLangText text(FCore.English);
    // The proposed file lies in this folder, so it is created before the dialog opens. An existing
    // folder is no error for mkpath.
    QDir().mkpath(FCore.AppDir + QStringLiteral("Data"));
    const QString path = FPrompt.AskSaveFile(text("导出曲线", "Export curves"),
                                             proposedFile(".csv"), QStringLiteral("*.csv"));
    if (path.isEmpty()) return;
    if (const TResult r = SaveWholeFile(path, Osc.CurvesCsv()); !r)
        FPrompt.ShowMessage(r.Message());
}

void TOscillF::ExportPng() {
    const TLangText text(FCore.English);
    QDir().mkpath(FCore.AppDir + QStringLiteral("Data"));
    const QString path = FPrompt.AskSaveFile(text("导出图片", "Export picture"),
                                             proposedFile(".png"), QStringLiteral("*.png"));
    if (path.isEmpty()) return;
    // Brings the chart up to date first, since points may have come in after the last timer tick.
    FlashView();
    // toPixmap renders the plot's layers alone: the buttons and the panel, being child widgets,
    // are not in the picture, and the cursor lines have to be drawn on it separately. RGB32 has no
    // transparency, so the picture is opaque.
    QImage image = Chart1->toPixmap().toImage().convertToFormat(QImage::Format_RGB32);
    {
        // The inner block ends the painter before the image is encoded; an image should not be
        // read while a painter is still active on it.
        QPainter painter(&image);
        Chart1->DrawCursors(painter);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    if (const TResult r = SaveWholeFile(path, bytes); !r) FPrompt.ShowMessage(r.Message());
}

// The dialog is created at the first click, as its Setup decides whether the drive can trigger at
// all. If not, the user gets the reason and the dialog stays closed.
void TOscillF::SBTriggerClick() {
    if (!TriggerF) TriggerF = new TTriggerF(this, FCore, Osc, FPrompt);
    if (!TriggerF->Setup.DriveCanTrigger()) {
        FPrompt.ShowMessage(TriggerF->Setup.NoTriggerText());
        return;
    }
    TriggerF->ShowEx();
    FPrompt.RunModal(*TriggerF);
    // A capture may have been started from the dialog, so the window is refreshed when it closes.
    FlashView();
}

void TOscillF::SBSaveClick() {
    const TLangText text(FCore.English);
    if (Osc.Curves[0].empty()) {
        FPrompt.ShowMessage(text("没有保存的波形！", "not have find wave！"));
        return;
    }
    QDir().mkpath(FCore.AppDir + QStringLiteral("Data"));
    const QString path = FPrompt.AskSaveFile(
        text("保存波形文件", "save wave"), proposedFile(".dll"),
        text("波形文件 (*.dll *.txt);;CSV 曲线，无损 (*.csv);;所有文件 (*)",
             "Wave files (*.dll *.txt);;CSV curves, lossless (*.csv);;All files (*)"));
    if (path.isEmpty()) return;
    // The length includes the extension, so a three-character name such as w.x is turned down.
    if (QFileInfo(path).fileName().size() < 4) {
        FPrompt.ShowMessage(QStringLiteral("File name Length short"));
        return;
    }
    // A .csv keeps every value as it is; a waveform file holds only -32.768 .. 32.767.
    if (isCsv(path)) {
        if (const TResult r = SaveWholeFile(path, Osc.CurvesCsv()); !r)
            FPrompt.ShowMessage(r.Message());
        return;
    }
    std::array<bool, WaveFile::Curves> saturated{};
    // The writer marks in saturated each curve it had to limit. That is no failure: the file is
    // written, and the channels are named to the user below, for example CH1 and CH3 together in
    // one message.
    if (const TResult r = SaveWaveFile(path, Osc.WaveToSave(), &saturated); !r) {
        FPrompt.ShowMessage(r.Message());
        return;
    }
    QStringList over;
    for (int c = 0; c < WaveFile::Curves; ++c)
        if (saturated[c]) over << QStringLiteral("CH%1").arg(c + 1);
    if (!over.isEmpty())
        FPrompt.ShowMessage(
            (FCore.English ? QStringLiteral("%1: values outside -32.768 .. 32.767 were saved at "
                                            "those limits. Save as .csv to keep every value.")
                           : QStringLiteral("%1 有超出 -32.768 .. 32.767 的值，已按上下限保存。"
                                            "要保存原值，请存为 .csv 文件。"))
                .arg(over.join(FCore.English ? QStringLiteral(", ") : QStringLiteral("、"))));
}

bool TOscillF::isCsv(const QString& path) {
    // Takes the text after the last dot and ignores case: run.CSV counts as CSV, run.csv.txt does
    // not.
    return QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
}

void TOscillF::openCsv(const QString& path) {
    QFile file(path);
    // A CSV of the oscilloscope is a few megabytes at most; a far bigger file is no such CSV.
    constexpr qint64 Largest = 64 * 1024 * 1024;
    if (!file.open(QIODevice::ReadOnly)) {
        FPrompt.ShowMessage(file.errorString() + QStringLiteral(": ") + path);
        return;
    }
    // Tested before readAll, so an oversized file is never loaded into memory. The limit is
    // 67,108,864 bytes, and a file of exactly that size is still read.
    if (file.size() > Largest) {
        FPrompt.ShowMessage(LangText(FCore.English, "不是示波器导出的曲线文件：",
                                     "Not a curves file of the oscilloscope: ") +
                            QFileInfo(path).fileName());
        return;
    }
    const TCsvRead read = ParseCurvesCsv(file.readAll(), TOscill::MaxPoints);
    // A text that cannot be parsed ends here, before Osc is touched, so the curves on show stay as
    // they were.
    if (!read.Problem.isEmpty()) {
        FPrompt.ShowMessage(LangText(FCore.English, "不是示波器导出的曲线文件：",
                                     "Not a curves file of the oscilloscope: ") +
                            QFileInfo(path).fileName() + QStringLiteral("\n") + read.Problem);
        return;
    }
    const QStringList problems = Osc.OpenCurvesCsv(read);
    // The curves are drawn before the message box opens, so the user sees what was taken while
    // reading what was not.
    FlashView();
    if (!problems.isEmpty()) FPrompt.ShowMessage(problems.join(QLatin1Char('\n')));
}

void TOscillF::SBOpenClick() {
    const TLangText text(FCore.English);
    // Opening a file replaces curves, which would mix with the samples still being appended, so a
    // running recording has to be stopped first.
    if (Osc.RecordWave) {
        FPrompt.ShowMessage(
            text("停止当前录波，才可以打开波形文件！", "frist stop the recording wave!"));
        return;
    }
    const QString path = FPrompt.AskOpenFile(text("打开波形文件", "open wave"),
                                             FCore.AppDir + QStringLiteral("Data"), QString());
    if (path.isEmpty()) return;
    if (isCsv(path)) {
        openCsv(path);
        return;
    }
    TWaveRead read;
    if (const TResult r = ReadWaveFile(path, TOscill::MaxPoints, read); !r) {
        FPrompt.ShowMessage(r.Message());
        return;
    }
    // A separate test from the one above: the file could be read, but its content is not a
    // waveform. Either way Osc is left unchanged.
    if (!read.IsWave) {
        FPrompt.ShowMessage(text("不是波形文件：", "Not a wave file: ") +
                            QFileInfo(path).fileName());
        return;
    }
    // Problems found here concern curves read short, not a refused file: what could be taken is
    // already in Osc and is drawn before the message appears.
    const QStringList problems = Osc.OpenWave(read);
    FlashView();
    if (!problems.isEmpty()) FPrompt.ShowMessage(problems.join(QLatin1Char('\n')));
}
