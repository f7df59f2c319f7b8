/*
 * Builds the main window around the core and connects the two. The device list's events and a
 * one-second timer carry bus activity into the panels, tree, banner and counters, while menus,
 * tree double-clicks and the bus monitor's controls call back into the core. Tool windows are made
 * on first use and then reused. The widgets are built first, then FormCreate fills them from the
 * settings and opens the port; FormClose copies the layout back into the settings before the
 * destructor takes the windows apart.
 */
#include "MainF.h"

#include "BusMonitorPanel.h"
#include "DevTree.h"
#include "HelpF.h"
#include "app/InstallationLock.h"
#include "common/LangText.h"
#include "desktop/DeskView.h"
#include "desktop/devmanage/DevManageF.h"
#include "desktop/labels/LabelsF.h"
#include "desktop/layout/LayoutF.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "devices/MonitorStatusText.h"
#include "devices/SeriesCheck.h"
#include "faults/faultF.h"
#include "journal/window/JournalF.h"
#include "link/BusMonitor.h"
#include "link/LinePort.h"
#include "monitor/DisplayFr.h"
#include "monitor/PanelEx.h"
#include "params/ParamDb.h"
#include "paramtools/batchwrite/DebugF.h"
#include "paramtools/dbedit/FindF.h"
#include "paramtools/dbedit/TabelF.h"
#include "paramtools/paramedit/UpdateParamF.h"
#include "paramtools/paramlist/KeyboardF.h"
#include "paramtools/readout/SerialF.h"
#include "report/window/ReportF.h"
#include "scope/oscill/OscillF.h"
#include "trend/viewer/TrendF.h"
#include "widgets/BorderDrag.h"
#include "widgets/Named.h"
#include "widgets/ScreenFit.h"
#include "widgets/StatusPanels.h"
#include "widgets/UserPrompt.h"
#include "widgets/WindowLayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSerialPortInfo>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// A caller may bring its own port, such as one in memory; without one the program gets a
// TLinePort.
std::unique_ptr<TSerialPort> portOrDefault(std::unique_ptr<TSerialPort> port) {
    if (port) return port;
    return std::make_unique<TLinePort>();
}

// One width for each status panel. Code elsewhere addresses them by index: 0, 2 and 4 are
// captions, 1, 3 and 5 the counts beside them, 6 the core's information line. A panel put in
// between shifts those indexes.
const QList<int> StatusWidths{80, 60, 90, 60, 90, 100, 200};
} // namespace

TMainF::TMainF(const QString& appDir, TUserPrompt& prompt, std::unique_ptr<TSerialPort> port,
               bool realTimer)
    : Core(appDir, portOrDefault(std::move(port)), realTimer)
    , Prompt(prompt) {
    // The core deals with the loss first, then the indicator is drawn from what the port says of
    // itself.
    Core.Port->OnPortLost = [this](const QString& error) {
        Core.PortLost(error);
        showPortState();
    };
    buildWindow();
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TMainF::Timer1Timer);
    FormCreate();
    // Started last, so that no tick arrives while FormCreate is still making what Timer1Timer
    // refreshes. Without realTimer the timer exists but does not run.
    if (realTimer) Timer1->start();
}

TMainF::~TMainF() {
    // Runs first because it reads sizes, texts and grids from windows that are deleted below.
    // After a normal close it has run already and returns at once.
    FormClose();
    // The panels and tool windows refer to the core, which goes before the window's children.
    qDeleteAll(PanelList);
    // qDeleteAll frees the panels but leaves their pointers in the list.
    PanelList.clear();
    // Tool windows hold the core's reply slot and query objects.
    delete FindF;
    delete TabelF;
    delete UpdateParamF;
    delete KeyboardF;
    delete faultF;
    faultF = nullptr;
    delete LabelsF;
    delete LayoutF;
    delete DevManageF;
    delete HelpF;
    delete AbortF;
    delete DeskView;
    LabelsF = nullptr;
    LayoutF = nullptr;
    DevManageF = nullptr;
    HelpF = nullptr;
    AbortF = nullptr;
    DeskView = nullptr;
    // Both watches were given functions that capture this window and use DeskView, which is gone
    // by now, so they end while the device list still exists.
    FRemovalWatch.Reset();
    FChangeWatch.Reset();
    delete SerialF;
    delete DebugF;
    delete OscillF;
    OscillF = nullptr;
    // The device list's events point into this window.
    Core.DevList->OnSendEvent = nullptr;
    Core.DevList->OnOutTimeMainEvent = nullptr;
    Core.DevList->OnReceiveMainEvent = nullptr;
    Core.DevList->OnFrameEvent = nullptr;
    Core.DevList->OnSecondEvent = nullptr;
}

// Pa_bar lies above PanS, and PanS stacks the splitter, with the tree on the left and the desktop
// on the right, over the status bar. Img_BK and Pa_Debug are children of DetailPan outside any
// layout, so their positions are set by hand in placeBackground and FormCreate.
void TMainF::buildWindow() {
    setObjectName(QStringLiteral("MainF"));
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(16);
    setFont(font);

    auto* central = new QWidget(this);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    Pa_bar = new QFrame(central);
    Pa_bar->setObjectName(QStringLiteral("Pa_bar"));
    Pa_bar->setFixedHeight(41);
    auto* bar = new QHBoxLayout(Pa_bar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addStretch();
    Panel3 = new QFrame(Pa_bar);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFrameShape(QFrame::Panel);
    Panel3->setFrameShadow(QFrame::Sunken);
    Panel3->setFixedWidth(992);
    // Hidden until Timer1Timer finds a message to show.
    Panel3->hide();
    La_Fault = new QLabel(Panel3);
    La_Fault->setObjectName(QStringLiteral("La_Fault"));
    QFont bold = La_Fault->font();
    bold.setBold(true);
    bold.setPixelSize(20);
    La_Fault->setFont(bold);
    La_Fault->setStyleSheet(QStringLiteral("color: #B00000;"));
    // No layout manages the label, so its box must fit the fixed panel: 15 + 970 = 985 of 992
    // across, 8 + 26 = 34 of 41 down.
    La_Fault->setGeometry(15, 8, 970, 26);
    // A double-click on the banner opens the fault window.
    Panel3->installEventFilter(this);
    La_Fault->installEventFilter(this);
    bar->addWidget(Panel3);
    v->addWidget(Pa_bar);

    PanS = new QWidget(central);
    PanS->setObjectName(QStringLiteral("PanS"));
    auto* pv = new QVBoxLayout(PanS);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(0);
    Splitter1 = new QSplitter(Qt::Horizontal, PanS);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(6);
    // Dragging the splitter cannot squeeze the tree to nothing; N14Click is the way to hide it,
    // and it keeps the width.
    Splitter1->setChildrenCollapsible(false);
    Tree1 = new QTreeWidget(Splitter1);
    Tree1->setObjectName(QStringLiteral("Tree1"));
    Tree1->setHeaderHidden(true);
    Tree1->setIndentation(19);
    // Node texts are read back by ChildOf and NodeAddress, so the user must not be able to edit
    // them.
    Tree1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DetailPan = new QWidget(Splitter1);
    DetailPan->setObjectName(QStringLiteral("DetailPan"));
    DetailPan->setAutoFillBackground(true);
    Splitter1->addWidget(Tree1);
    Splitter1->addWidget(DetailPan);
    // Width gained by the window goes to the desktop, and the tree keeps its own.
    Splitter1->setStretchFactor(1, 1);
    pv->addWidget(Splitter1, 1);
    SBar1 = new QStatusBar(PanS);
    SBar1->setObjectName(QStringLiteral("SBar1"));
    SBar1->setSizeGripEnabled(false);
    SBarPanels = AddStatusPanels(SBar1, QStringLiteral("SBar1Panel"), StatusWidths);
    // Indexes SBarPanels when called, so it is set after the panels exist.
    Core.OnInfoLine = [this](const QString& text) { SBarPanels[6]->setText(text); };
    La_Polling = Named(new QLabel(SBar1), "La_Polling");
    La_Polling->setStyleSheet(QStringLiteral("color:#b00000;font-weight:bold;"));
    La_Polling->hide();
    SBar1->addPermanentWidget(La_Polling);
    pv->addWidget(SBar1);
    v->addWidget(PanS, 1);
    setCentralWidget(central);

    Img_BK = new QLabel(DetailPan);
    Img_BK->setObjectName(QStringLiteral("Img_BK"));
    Img_BK->hide();
    // The picture covers the desktop whatever its size: the desktop is laid out after the
    // window's own resize.
    DetailPan->installEventFilter(this);

    Pa_Debug = new TBusMonitorPanel(DetailPan);
    Pa_Debug->hide();
    auto* drag = new TBorderDrag(Pa_Debug, Pa_Debug);
    // The same flag that moving the splitter sets: FormClose stores the panel's position together
    // with the tree's width.
    drag->OnHover = [this] { Core.ChangeFlags |= ChangeFlag::TreePanel; };

    buildMenus();
    // Reaches into the menus, the status panels and Pa_Debug, so it has to follow all three.
    setTexts(false);

    connect(Tree1, &QTreeWidget::currentItemChanged, this, [this] { Tree1Change(); });
    connect(Tree1, &QTreeWidget::itemDoubleClicked, this, [this] { Tree1DblClick(); });
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { Splitter1Moved(); });
    wireMonitor();
}

// Entries are made without captions; setTexts gives them theirs in either language, so a new entry
// needs a line there too. Exit goes through close(), and so through closeEvent and FormClose,
// which saves the settings.
void TMainF::buildMenus() {
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    N1 = Named(menuBar()->addMenu(QString()), "N1");
    N8 = Named(N1->addAction(QString(), this, [this] { ToggleBusMonitor(); }), "N8");
    N2 = Named(N1->addAction(QString(), this, [this] { N2Click(); }), "N2");
    N3 = Named(N1->addAction(QString(), this, [this] { N3Click(); }), "N3");
    N5 = Named(N1->addAction(QString(), this, [this] { close(); }), "N5");
    N16 = Named(menuBar()->addMenu(QString()), "N16");
    N17 = Named(N16->addAction(QString(), this, [this] { N17Click(); }), "N17");
    N14 = Named(N16->addAction(QString(), this, [this] { N14Click(); }), "N14");
    N13 = Named(N16->addAction(QString(), this, [this] { N13Click(); }), "N13");
    N18 = Named(N16->addAction(QString(), this, [this] { OpenTrends(); }), "N18");
    N19 = Named(N16->addAction(QString(), this, [this] { OpenJournal(); }), "N19");
    N9 = Named(menuBar()->addMenu(QString()), "N9");
    N10 = Named(N9->addAction(QString(), this, [this] { N10Click(); }), "N10");
    N11 = Named(N9->addAction(QString(), this, [this] { N11Click(); }), "N11");
}

void TMainF::setTexts(bool english) {
    const TLangText text(english);
    N1->setTitle(text("设置", "Edit"));
    N8->setText(text("监视串口", "serial port setup"));
    N5->setText(text("退出", "Exit"));
    N16->setTitle(text("窗口", "Window"));
    N14->setText(text("显示设备列表", "display Left frame"));
    N13->setText(text("显示故障信息", "fualt infomation"));
    N18->setText(text("趋势记录", "Trends"));
    N19->setText(text("调试记录", "Commissioning log"));
    N2->setText(text("设备管理", "device management"));
    N3->setText(text("桌面数据显示", "Desktop display label"));
    N17->setText(text("桌面布局设置", "Layout"));
    N9->setTitle(text("帮助", "Help"));
    N10->setText(text("关于", "About"));
    N11->setText(text("帮助", "Help"));
    SetPanelText(SBarPanels[0], text("串口发送", "serial send"));
    SetPanelText(SBarPanels[2], text("正确接收包", "serial receive"));
    SetPanelText(SBarPanels[4], text("超时包", "serial overtime"));
    Pa_Debug->SetTexts(english);
}

// The monitor knows no widgets: it writes, counts and clears its lines through the three functions
// set here. The handlers that capture m refer to the monitor itself, not to this local name, so
// they stay valid after the function returns.
void TMainF::wireMonitor() {
    TBusMonitor& m = *Core.Monitor;
    m.AddLine = [this](const QString& line) { Pa_Debug->Memo1->appendPlainText(line); };
    // An empty document still has one block, so the count after ClearLines is 1, not 0.
    m.LineCount = [this] { return Pa_Debug->Memo1->document()->blockCount(); };
    m.ClearLines = [this] { Pa_Debug->Memo1->clear(); };
    connect(Pa_Debug->ChB_Send, &QCheckBox::toggled, this, [&m](bool on) { m.ShowSend = on; });
    connect(Pa_Debug->ChB_Rece, &QCheckBox::toggled, this, [&m](bool on) { m.ShowRece = on; });
    // toggled also fires when code changes the box, so restoring the saved state in FormCreate
    // reaches the core by this path as well.
    connect(Pa_Debug->ChB_FastSend, &QCheckBox::toggled, this,
            [this](bool on) { Core.SetFastSend(on); });
    connect(Pa_Debug->But_COM, &QPushButton::clicked, this, [this] { OpenOrClosePort(); });
    connect(Pa_Debug->Button3, &QPushButton::clicked, this, [this] { ApplyTimingFields(); });
    connect(Pa_Debug->Button2, &QPushButton::clicked, this, [this] { CloseBusMonitor(); });
    connect(Pa_Debug->Button1, &QPushButton::clicked, Pa_Debug->Memo1, &QPlainTextEdit::clear);
    connect(Pa_Debug->Button6, &QPushButton::clicked, this, [&m] { m.ZeroCounters(); });
    connect(Pa_Debug->But_Send, &QPushButton::clicked, this, [this] { SendTypedFrame(); });
    connect(Pa_Debug->Ed_Send, &QLineEdit::returnPressed, this, [this] { SendTypedFrame(); });
    // textEdited reports what the user types, not text set by the program.
    connect(Pa_Debug->Ed_Send, &QLineEdit::textEdited, this,
            [&m](const QString& text) { m.SendTextEdited(text); });
    Pa_Debug->ComB_COM->OnBeforePopup = [this] { fillPortList(); };
}

// Decides how the program runs beside another on the same folder. Taken goes on as usual,
// Unguarded goes on with a message, and Held asks the user and makes the core read only whatever
// the answer. It needs the core started, whose language and device list it uses.
void TMainF::takeInstallation() {
    // Kept in a member: a local lock object would be destroyed on return.
    FLock = std::make_unique<TInstallationLock>(Core.AppDir);
    switch (FLock->Take()) {
    case TInstallationLock::Taken:
        return;
    case TInstallationLock::Unguarded:
        Core.Comm.AddMess(FLock->Error() + LangText(Core.English,
                                                    "：另一个 DriveDesk 不会被挡在这个安装之外",
                                                    ": a second DriveDesk would not be kept off "
                                                    "this installation"),
                          QStringLiteral("Creat"), 0, ShowAlways);
        return;
    case TInstallationLock::Held:
        break;
    }
    const QString holder = FLock->Holder(Core.English);
    const QString folder = QDir::toNativeSeparators(Core.AppDir);
    const bool watch = Prompt.AskYesNo(
        Core.English ? QStringLiteral("This installation (%1) is in use by another DriveDesk: "
                                      "%2.\n\nOpen it without the port and without saving any "
                                      "change? No quits.")
                           .arg(folder, holder)
                     : QStringLiteral("这个安装（%1）正由另一个 DriveDesk 使用：%2。\n\n"
                                      "要打开它但不打开串口、不保存任何更改吗？选“否”则退出。")
                           .arg(folder, holder));
    // Either way nothing of the installation is written: it is the other program's.
    Core.ReadOnly = LangText(Core.English, "只读：另一个 DriveDesk（%1）正在使用这个安装",
                             "read only: another DriveDesk (%1) uses this installation")
                        .arg(holder);
    Core.DevList->DevFileName.clear();
    // FormCreate still completes the window after a No, but returns before it comes to the port.
    QuitAtStart = !watch;
}

// The order matters. StartUp comes first because the rest reads the core's settings, language and
// devices. takeInstallation follows, since the title, the trend recording and the port depend on
// ReadOnly. The port is opened last, when the handlers for what it brings are in place.
void TMainF::FormCreate() {
    Core.StartUp();
    takeInstallation();
    setWindowTitle(Core.ReadOnly.isEmpty()
                       ? Core.WindowTitle()
                       : Core.WindowTitle() + QStringLiteral(" — ") + Core.ReadOnly);
    Desk = std::make_unique<TDesktop>(Core);
    DeskView = new TDeskView(DetailPan, *Desk, Core);
    DeskView->OnLabelDblClick = [this] { N3Click(); };
    DeskView->OnPictureDblClick = [this](TDeviceClass* dev) { LaDblClick(dev); };
    FRemovalWatch = Core.DevList->WatchRemoval([this](TDeviceClass* dev) { deviceRemoving(dev); });
    FChangeWatch = Core.DevList->WatchChanges(
        [this](TDeviceClass* dev, const TDevChangeInfo& change) { deviceChanged(dev, change); });

    TDevList& list = *Core.DevList;
    list.OnReceiveMainEvent = [this](TDeviceClass* d, const TReply& reply) { APPRecPro(d, reply); };
    list.OnSendEvent = [this](const TSendBuf& ar) { SendPro(ar); };
    list.OnOutTimeMainEvent = [this] { OutTimePro(); };
    // Every frame is listed, also one dropped as no reply, from a drive the list knows.
    list.OnFrameEvent = [this](TDeviceClass* d) {
        if (d || Core.Monitor->ShowUART) Core.Monitor->ListReply(); // a typed frame's reply too
    };
    list.OnSecondEvent = [this] { FlashPanels(); };

    const TSettings& s = Core.Settings;
    Pa_Debug->ComB_BaudR->setCurrentText(QString::number(s.BandRate));
    Pa_Debug->ComB_COM->setCurrentText(s.COM);
    Pa_Debug->ChB_FastSend->setChecked(s.FaseSend);

    // Visibility is set before BuildDevTree below, which does nothing for a hidden tree.
    // FTreeWidth keeps the saved width for when such a tree is shown.
    Tree1->setVisible(s.ShowTree);
    FTreeWidth = s.TreeWidth;
    // The desktop gets at least 100: a form of 800 with a tree of 200 asks for 200 and 600, a form
    // of 250 for 200 and 100.
    Splitter1->setSizes({s.TreeWidth, std::max(100, s.FormWidth - s.TreeWidth)});

    s_Background = s.Background;
    loadBackground();
    Desk->ShowLabelNames = s.LabelNames;
    // With no labels saved, those the desktop starts with stay.
    if (!s.Labels.empty()) Desk->Labels.LoadDeskLabels(s.Labels, Core.English);
    // Made even when recording is off; only Start below depends on the setting, and it is left out
    // when read only because recording writes files.
    Trend = std::make_unique<TTrendRecorder>(list, Core.Comm, Core.Db.get(), Core.English);
    // The recording keeps the analog inputs' scaling the panels show them with.
    Trend->Scale = Core.Scale;
    if (s.TrendRecord && Core.ReadOnly.isEmpty())
        Trend->Start(TrendFolder(), s.TrendDays, s.TrendMegaBytes);
    Journal = std::make_unique<TJournalRecorder>(list, Core.Comm, Core.Db.get(), Core.English);
    // Analog-input parameters journaled as the editor shows them.
    Journal->Scale = Core.Scale;
    Journal->Open(JournalFileOf(Core.AppDir));

    // IS_FormMax follows the setting and the layout window, not the window's state: maximising by
    // hand is not carried into the next start.
    IS_FormMax = s.FormMax;
    if (IS_FormMax) {
        setWindowState(Qt::WindowMaximized);
    } else {
        // A size saved on a larger screen, or typed by hand, is brought onto this one.
        ResizeOnScreen(this, s.FormWidth, s.FormHeight, true);
    }
    MoveOnScreen(Pa_Debug, s.PanelLeft, s.PanelTop);
    // buildWindow has set the Chinese captions, so only English needs another pass.
    if (Core.English) showEnglish();

    // The grey shows because buildWindow let DetailPan fill its own background.
    QPalette pal = DetailPan->palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    DetailPan->setPalette(pal);

    BuildDevTree();
    DeskView->CreateDevAnimations();
    Core.Monitor->ShowUART = false;
    if (QuitAtStart) return;
    // A read-only program does not try the port at all. Otherwise a port that fails to open brings
    // up the bus monitor, with its timing fields filled, so that another can be chosen.
    if (!Core.ReadOnly.isEmpty()) {
        Core.Comm.AddMess(Core.ReadOnly, QStringLiteral("Creat"), 0, ShowAlways);
    } else if (!ConncetSerial()) {
        fillTimingFields();
        Pa_Debug->show();
        // Above the desktop's pictures, where it can be seen and a port chosen.
        Pa_Debug->raise();
        Core.Monitor->Visible = true;
    }
}

// The folder and the name are simply joined, so AppDir has to end with a separator.
void TMainF::loadBackground() {
    if (s_Background.isEmpty()) return;
    // The program folder first, so a program started from another folder keeps its picture;
    // then the current folder, where installations have always had it.
    const QString name = QStringLiteral("Lst/") + s_Background;
    QPixmap picture(Core.AppDir + name);
    if (picture.isNull()) picture.load(QDir::current().filePath(name));
    if (picture.isNull()) {
        // No message: the setting is repaired quietly, as installations expect, in memory as
        // in the file, so a later save of the layout does not bring the name back.
        (void)Core.ClearBackground();
        s_Background.clear();
        return;
    }
    Stretch = Core.Settings.Stretch;
    Img_BK->setPixmap(picture);
    Img_BK->setScaledContents(Stretch);
    placeBackground();
    // Puts the picture beneath its siblings on the desktop, Pa_Debug among them.
    Img_BK->lower();
    Img_BK->show();
}

// Needed from two places: the window's own resize, and the event filter on DetailPan, since
// dragging the splitter resizes the desktop while the window stays as it is.
void TMainF::placeBackground() {
    Img_BK->setGeometry(DetailPan->rect());
}

void TMainF::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    placeBackground();
}

// Asks the port rather than being told, so after a failed switch the indicator shows what is, not
// what was wanted. Call it after whatever may open or close the port.
void TMainF::showPortState() {
    Pa_Debug->ShowPortState(Core.Port->IsOpen(), Core.English, Core.Port->PortName);
}

bool TMainF::ConncetSerial() {
    const bool ok = Core.ConncetSerial();
    showPortState();
    return ok;
}

void TMainF::OpenOrClosePort() {
    const TResult switched =
        Core.SwitchPort(Pa_Debug->ComB_COM->currentText(), Pa_Debug->ComB_BaudR->currentText());
    if (!switched) Prompt.ShowMessage(switched.Message());
    showPortState();
}

// Fills the list once. If no port was found it stays empty, and the next opening looks again.
void TMainF::fillPortList() {
    if (Pa_Debug->ComB_COM->count() > 0) return;
    const QString current = Pa_Debug->ComB_COM->currentText();
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        Pa_Debug->ComB_COM->addItem(info.systemLocation());
    // The first item added to the empty box replaces its text, so what the user had typed is put
    // back.
    Pa_Debug->ComB_COM->setCurrentText(current);
}

// A text in Edit1 means the fields were filled before, perhaps changed by the user, so they are
// left alone.
void TMainF::fillTimingFields() {
    if (!Pa_Debug->Edit1->text().isEmpty()) return;
    Pa_Debug->Edit1->setText(QString::number(Core.DevList->SendMs));
    Pa_Debug->Edit2->setText(QString::number(Core.Port->ReadIntervalTimeout));
    Pa_Debug->ChB_FastSend->setChecked(Core.DevList->FaseSend);
}

// Uses isHidden, the panel's own state: isVisible would also be false while the main window itself
// is not shown.
void TMainF::ToggleBusMonitor() {
    fillTimingFields();
    Pa_Debug->setVisible(Pa_Debug->isHidden());
    Pa_Debug->raise();
    Core.Monitor->Visible = !Pa_Debug->isHidden();
}

// Three gates stand before any change: the characters, the conversion to numbers, and the user's
// consent. With 80 in Edit1 and 20 in Edit2 the core gets a send interval of 80 ms and a read
// timeout of 20 ms.
void TMainF::ApplyTimingFields() {
    const QString sendMs = Pa_Debug->Edit1->text();
    const QString timeout = Pa_Debug->Edit2->text();
    if (!TBusMonitor::TimingFieldsValid(sendMs, timeout)) {
        Prompt.ShowMessage(
            LangText(Core.English, "输入的内容必须是数字！", "The input must be a number！"));
        return;
    }
    // A text such as "80.5" or "1-2" passes the character check but is no number.
    uint16_t interval = 0;
    int readTimeout = 0;
    if (const TResult read = TMainCore::ReadTimingFields(sendMs, timeout, interval, readTimeout);
        !read) {
        Prompt.ShowMessage(read.Message());
        return;
    }
    if (!Prompt.AskYesNo(
            LangText(Core.English, "确定要保存配置吗？", "sure to save the configuration？")))
        return;
    Core.ApplyTiming(interval, readTimeout, Pa_Debug->ChB_FastSend->isChecked());
}

void TMainF::CloseBusMonitor() {
    Pa_Debug->hide();
    Core.Monitor->Visible = false;
    Core.Monitor->Closed();
}

void TMainF::SendTypedFrame() {
    Core.Monitor->ManualSend(Pa_Debug->Ed_Send->text(), Pa_Debug->ChB_Ten->isChecked(),
                             Pa_Debug->ChB_CRC->isChecked());
}

void TMainF::SendPro(const TSendBuf& ar) {
    Core.Monitor->SendPro(ar);
}

void TMainF::OutTimePro() {
    Core.Monitor->OutTimePro();
}

// Takes a reply from the device list to the views. Sender must not be null here, as panelOf reads
// its serial.
void TMainF::APPRecPro(TDeviceClass* Sender, const TReply& reply) {
    // The frame was listed when it came in (OnFrameEvent); block reads are no drive's values.
    if (IsBlockRead(reply)) return;
    // The desktop is told of state replies too; the test below keeps them from the panel alone.
    if (DeskView) DeskView->ReplyArrived(Sender, reply.Register, reply.Function);
    if (TDeviceClass::IsStateReply(reply.Register, reply.Function)) return;
    if (TPanelEx* panel = panelOf(Sender); panel && !panel->isHidden())
        panel->FlashData(reply.Register);
}

// Driven by the device list's seconds. While polling pauses ShowPolling does the same from Timer1.
void TMainF::FlashPanels() {
    for (TPanelEx* panel : PanelList)
        if (!panel->isHidden()) panel->DisplayFr1->FlashLink();
}

// Needs a drive, unlike nodeOf, which accepts null. Gives null for a drive whose panel has not
// been opened yet.
TPanelEx* TMainF::panelOf(const TDeviceClass* dev) const {
    // Looked up on every reply: by the drive's identity, not by its address, which another
    // drive may have had or take.
    const auto it = FPanelOf.find(dev->Serial);
    return it == FPanelOf.end() ? nullptr : it->second;
}

// The once-a-second refresh of everything that no event announces. MessShowIndex is read only
// after NextShowMess returned true; otherwise the banner is hidden.
void TMainF::Timer1Timer() {
    TCommLayer& comm = Core.Comm;
    if (Core.TickPort()) showPortState();
    Core.RefreshBanner();
    ShowPolling();
    if (comm.NextShowMess()) {
        La_Fault->setText(Core.MessBannerText(*comm.GetMess(comm.MessShowIndex)));
        Panel3->show();
    } else {
        Panel3->hide();
    }
    SBarPanels[1]->setText(QString::number(comm.SendCount));
    SBarPanels[3]->setText(QString::number(comm.RightCount));
    SBarPanels[5]->setText(QString::number(comm.OutTimeCount));
    // The check texts are put together only while someone can see them.
    if (!Pa_Debug->isHidden()) {
        Pa_Debug->Lab_Rec->setText(QString::number(comm.ReceCount));
        Pa_Debug->Lab_Checks->setText(Core.Monitor->ChecksText(Core.English));
    }
    if (DeskView) DeskView->CheckAnimations();
    if (Trend) Trend->Tick();
    ShowTreeStates();
    // Also while polling pauses, and for a hidden panel: a command must not wait for ever,
    // and a stop's drive that runs on is said.
    for (TPanelEx* panel : PanelList) panel->DisplayFr1->Tick();
}

void TMainF::ShowPolling() {
    const bool paused = !Core.DevList->TimeEnable();
    // True when the label disagrees with the state: paused while hidden, or running while shown.
    // Once they agree, the text is not set again at each tick.
    if (paused == La_Polling->isHidden()) {
        La_Polling->setText(LangText(Core.English,
                                     "‖ 轮询已暂停：总线监视面板正在手动发送，关闭面板后继续",
                                     "‖ polling paused: the bus monitor sends by hand; it "
                                     "resumes when the monitor closes"));
        La_Polling->setVisible(paused);
    }
    // The seconds stop with polling, and the panels with them: told from here.
    if (paused || paused != FPausedShown)
        for (TPanelEx* panel : PanelList)
            if (!panel->isHidden()) panel->DisplayFr1->FlashLink();
    // Remembered so that the first tick after a pause still refreshes the panels once; from then
    // on FlashPanels does it.
    FPausedShown = paused;
}

// Marks drives whose series does not match their settings. A drive that has gone silent is not
// marked, nor is a node whose drive is not found.
void TMainF::ShowTreeStates() {
    if (Tree1->isHidden()) return;
    for (int i = 0; i < Tree1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = Tree1->topLevelItem(i);
        const TDeviceClass* dev = Core.DevList->DeviceOfSerial(node->data(0, Qt::UserRole).toInt());
        const bool mismatch = dev && dev->SeriesMismatch() && !dev->ISOutTime(SilentSeconds);
        const QString tip =
            mismatch ? SeriesMismatchText(*dev, Core.DevTypeNameOf(dev), Core.English) : QString();
        // The tooltip doubles as the record of what the node shows, so icon and colour are touched
        // only when it changes.
        if (node->toolTip(0) == tip) continue;
        node->setToolTip(0, tip);
        node->setIcon(0, mismatch ? style()->standardIcon(QStyle::SP_MessageBoxWarning) : QIcon());
        node->setForeground(0, mismatch ? QBrush(QColor(0xb0, 0x50, 0x00)) : QBrush());
    }
}

void TMainF::OpenJournal() {
    if (!JournalF) JournalF = new TJournalF(this, Journal->Journal(), Core.English, Prompt);
    // Shown, it reads the journal again; already shown, it is told to.
    if (JournalF->isVisible())
        JournalF->RefreshClick();
    else
        JournalF->show();
    JournalF->raise();
}

// The recorder and the viewer both take their folder from here, so they look in the same place.
QString TMainF::TrendFolder() const {
    return TrendFolderOf(Core.Settings.TrendFolder, Core.AppDir);
}

// Signals are blocked because clearing and filling the tree would call Tree1Change and move the
// current drive midway. The loop leaves the last drive current: with three drives the third is
// selected, also when N14Click rebuilds the tree.
void TMainF::BuildDevTree() {
    if (Tree1->isHidden()) return;
    const QSignalBlocker block(Tree1);
    Tree1->clear();
    for (const auto& dev : Core.DevList->FDeviceDatas) {
        addNode(*dev);
        Core.CurDevice = dev.get();
    }
    // The current drive is the one the tree shows selected: what the windows opened from
    // the menus take.
    if (QTreeWidgetItem* current = nodeOf(Core.CurDevice)) Tree1->setCurrentItem(current);
}

// The serial is stored on the drive's node alone; its children find it through their parent.
QTreeWidgetItem* TMainF::addNode(const TDeviceClass& dev) {
    auto* node = new QTreeWidgetItem(Tree1, {DevNodeText(dev)});
    node->setData(0, Qt::UserRole, dev.Serial);
    for (const QString& child : DevChildTexts(Core.English)) new QTreeWidgetItem(node, {child});
    return node;
}

// A child counts as its drive. Nodes from addNode carry a serial and end at the first return; the
// address in the text serves a node without one, so name_12 looks up drive 12.
void TMainF::Tree1Change() {
    QTreeWidgetItem* item = Tree1->currentItem();
    if (!item) return;
    if (item->parent()) item = item->parent();
    // The node stands for its drive, whatever its text says since a rename.
    bool ok = false;
    const int serial = item->data(0, Qt::UserRole).toInt(&ok);
    if (ok) {
        Core.CurDevice = Core.DevList->DeviceOfSerial(serial);
        return;
    }
    int address = 0;
    if (const TResult read = NodeAddress(item->text(0), address); !read) {
        Prompt.ShowMessage(read.Message());
        return;
    }
    Core.CurDevice = Core.DevList->GetDeviceInd(address);
}

// The first press of a double-click has already made the item current, so Tree1Change has set
// CurDevice by now. A drive's own node matches no child text and opens nothing.
void TMainF::Tree1DblClick() {
    const QTreeWidgetItem* item = Tree1->currentItem();
    if (!item) return;
    const std::optional<TTreeChild> child = ChildOf(item->text(0));
    if (!child || !Core.CurDevice) return;
    if (*child == TTreeChild::RealData) {
        TPanelEx* panel = panelOf(Core.CurDevice);
        if (!panel) {
            panel = new TPanelEx(DetailPan, static_cast<int>(PanelList.size()) + 1, Core.CurDevice,
                                 Core, Prompt);
            PanelList.push_back(panel);
            // The list and the map must both know the panel: the list is walked every second, the
            // map answers for each reply, and deviceRemoving clears both.
            FPanelOf[Core.CurDevice->Serial] = panel;
        }
        panel->ShowEx();
        panel->raise();
    } else if (*child == TTreeChild::ParamList) {
        if (!KeyboardF) {
            KeyboardF = new TKeyboardF(this, Core, Prompt);
            // The windows reach one another through functions, not pointers, so each is made when
            // first asked for and all callers share one.
            KeyboardF->EditorWindow = [this] { return updateParamWindow(); };
            KeyboardF->TableWindow = [this] { return tabelWindow(); };
            KeyboardF->FindWindow = [this] { return findWindow(); };
            KeyboardF->ReadoutWindow = [this] { return serialWindow(); };
        }
        KeyboardF->FormShow();
    } else if (*child == TTreeChild::UpdateParam) {
        TUpdateParamF* editor = updateParamWindow();
        editor->Editor.D2 = Core.CurDevice;
        // Without the database the event message says why; the window stays closed.
        if (Core.Db->ISConnect()) editor->ShowModeless(Core.CurDevice);
    } else if (*child == TTreeChild::FaultData) {
        N13Click();
    } else if (*child == TTreeChild::ImportParam) {
        OpenBatchWrite();
    } else if (*child == TTreeChild::Oscilloscope) {
        if (!OscillF) OscillF = new TOscillF(this, Core, Prompt);
        OscillF->ShowEx();
    } else if (*child == TTreeChild::Trends) {
        OpenTrends(Core.CurDevice);
    } else if (*child == TTreeChild::Report) {
        if (!ReportF) ReportF = new TReportF(this, Core, &Journal->Journal(), Prompt);
        ReportF->ShowFor(Core.CurDevice);
    }
}

// Opens the viewer, with dev's curves added when a drive is given. An open viewer is reloaded;
// otherwise a folder without recordings gives a message, and one that fails to open ends the call.
void TMainF::OpenTrends(TDeviceClass* dev) {
    if (!TrendF) {
        TrendF = new TTrendF(this, Core, Prompt);
        TrendF->RecordFolder = TrendFolder();
    }
    TTrendViewer& v = TrendF->Viewer;
    if (v.IsOpen()) {
        // What has been recorded since it was last shown.
        TrendF->ReloadTick();
    } else if (QDir(TrendFolder()).entryList({QStringLiteral("trend-*.sqlite")}).isEmpty()) {
        Prompt.ShowMessage(
            LangText(Core.English, "还没有趋势记录：%1\n（设置文件 [Trend] Record=1 开始记录）",
                     "no trend recording yet: %1\n(Record=1 in the [Trend] section of the "
                     "settings file starts recording)")
                .arg(TrendFolder()));
        return;
    } else if (!TrendF->OpenPath(TrendFolder())) {
        return;
    }
    if (dev) {
        // The drive as it is named now; its first two values, when none of it is shown yet.
        const TTrendDrive now{static_cast<uint8_t>(dev->DevID()), dev->DevName, dev->sType, {}};
        const TTrendDrive* recorded = v.DriveOf(now.Key());
        bool shown = false;
        if (recorded)
            for (const TTrendShown& s : v.Shown()) shown |= s.Curve.DriveKey == now.Key();
        // A drive with a curve on show keeps the user's selection; one recorded but not shown gets
        // at most two curves.
        if (recorded && !shown)
            for (size_t i = 0; i < recorded->Values.size() && i < 2; ++i)
                v.AddCurve(now.Key(), recorded->Values[i].Ind, recorded->Values[i].Dot);
    }
    TrendF->Refresh();
    TrendF->ScrollToShown();
    TrendF->show();
    TrendF->raise();
}

TUpdateParamF* TMainF::updateParamWindow() {
    if (!UpdateParamF) {
        UpdateParamF = new TUpdateParamF(this, Core, Prompt);
        UpdateParamF->TableWindow = [this] { return tabelWindow(); };
    }
    return UpdateParamF;
}

TTabelF* TMainF::tabelWindow() {
    if (!TabelF) TabelF = new TTabelF(this, Core, Prompt);
    return TabelF;
}

TFindF* TMainF::findWindow() {
    if (!FindF) {
        FindF = new TFindF(this, Core, Prompt);
        FindF->EditorWindow = [this] { return updateParamWindow(); };
    }
    return FindF;
}

void TMainF::N2Click() {
    if (!DevManageF) {
        DevManageF = new TDevManageF(this, Core, *Desk, Prompt);
        TDevManage& logic = DevManageF->Logic;
        // Asks the desktop at the time of the call, so the device manager gets the picture's
        // present place.
        logic.PictureGeometry = [this](const TDeviceClass* dev) {
            return DeskView->PictureGeometry(dev);
        };
    }
    DevManageF->ShowModal();
}

void TMainF::N3Click() {
    if (!LabelsF) LabelsF = new TLabelsF(this, Core, *Desk, Prompt);
    LabelsF->ShowModal();
}

void TMainF::N17Click() {
    if (!LayoutF) {
        LayoutF = new TLayoutF(this, Core, *Desk, Prompt);
        LayoutF->OnSaved = [this](const TLayoutValues& v) {
            // The picture and the maximised start take effect at the next start.
            s_Background = v.Background;
            IS_FormMax = v.FormMax;
            Stretch = v.Stretch;
            Img_BK->setScaledContents(Stretch);
            if (DeskView) DeskView->RefreshLabels();
        };
    }
    // Opened with this window's own copies, not Core.Settings, because the copies are what
    // FormClose saves.
    LayoutF->ShowModal({s_Background, Stretch, IS_FormMax, Core.English, Desk->ShowLabelNames});
}

void TMainF::N10Click() {
    if (!AbortF) AbortF = new TAbortF(this, Core.sCompany, Core.English);
    Prompt.RunModal(*AbortF);
}

void TMainF::N11Click() {
    if (!HelpF) HelpF = new THelpF(this, Core.AppDir, Core.English, Prompt);
    HelpF->LoadFile(Core.English ? QStringLiteral("helpE.txt") : QStringLiteral("help.txt"));
    Prompt.RunModal(*HelpF);
}

void TMainF::LaDblClick(TDeviceClass* dev) {
    // Set first, so the device manager finds the double-clicked drive as the current one.
    Core.CurDevice = dev;
    N2Click();
}

// Searches the top level, where the serials are; null in or nothing found gives null.
QTreeWidgetItem* TMainF::nodeOf(const TDeviceClass* dev) const {
    if (!dev) return nullptr;
    // By identity: two drives may have the same name, and a renamed one another text.
    for (int i = 0; i < Tree1->topLevelItemCount(); ++i)
        if (Tree1->topLevelItem(i)->data(0, Qt::UserRole).toInt() == dev->Serial)
            return Tree1->topLevelItem(i);
    return nullptr;
}

// A hidden tree gets no node now, as BuildDevTree makes them all when it is shown. An animation
// number outside 1 to AnimationCount puts no picture on the desktop.
void TMainF::deviceAdded(TDeviceClass* dev) {
    if (!Tree1->isHidden()) addNode(*dev);
    const int n = dev->GetToByte(FDataAt::Animation);
    if (n >= 1 && n <= TDesktop::AnimationCount) DeskView->CreateDevAnimation(dev);
}

// What is a set of bits. Added is handled alone, since the node and picture are then built from
// the drive as it stands.
void TMainF::deviceChanged(TDeviceClass* dev, const TDevChangeInfo& change) {
    if (change.What & DevChange::Added) {
        deviceAdded(dev);
        return;
    }
    if (QTreeWidgetItem* node = nodeOf(dev)) node->setText(0, DevNodeText(*dev));
    if (change.What & DevChange::Settings)
        DeskView->DeviceChanged(dev);
    else
        DeskView->RefreshBadge(dev); // a new name or address shows under its picture
    if (TPanelEx* panel = panelOf(dev)) panel->DeviceChanged(change.What);
}

// Must run while the drive still exists: its serial is the key to the map and to its node.
void TMainF::deviceRemoving(TDeviceClass* dev) {
    // Its monitor panel closes: nothing may show or drive a drive that is gone.
    for (auto it = PanelList.begin(); it != PanelList.end();) {
        if ((*it)->DisplayFr1->D5 != dev) {
            ++it;
            continue;
        }
        delete *it;
        // erase returns the element after the removed one, so the loop goes on from there without
        // stepping.
        it = PanelList.erase(it);
    }
    FPanelOf.erase(dev->Serial);
    // Its node leaves the tree; the current device has moved on already.
    const QSignalBlocker block(Tree1);
    // Deleting the item takes it and its children out of the tree; for a hidden tree without the
    // node this deletes null, which does nothing. The block keeps Qt's choice of a new current
    // item from reaching Tree1Change.
    delete nodeOf(dev);
    if (QTreeWidgetItem* current = nodeOf(Core.CurDevice)) Tree1->setCurrentItem(current);
}

void TMainF::N13Click() {
    if (!faultF) faultF = new TfaultF(this, Core, Prompt);
    faultF->ShowModal();
}

// A resize is noted and passed on; a double-click on the banner ends here.
bool TMainF::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DetailPan && event->type() == QEvent::Resize) placeBackground();
    if ((watched == Panel3 || watched == La_Fault) &&
        event->type() == QEvent::MouseButtonDblClick) {
        N13Click();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

TSerialF* TMainF::serialWindow() {
    if (!SerialF) SerialF = new TSerialF(Core, Prompt, this);
    return SerialF;
}

void TMainF::OpenReadout(TDeviceClass* dev) {
    serialWindow()->ShowFor(dev);
}

void TMainF::OpenBatchWrite() {
    if (!DebugF) DebugF = new TDebugF(Core, Prompt, this);
    Prompt.RunModal(*DebugF);
}

// The width is taken before hiding, and the tree is rebuilt after showing, since BuildDevTree
// skips a hidden one and drives may have been added meanwhile. At a splitter width of 1000 and a
// kept width of 220 the sizes are 220 and 780.
void TMainF::N14Click() {
    if (Tree1->isVisible()) FTreeWidth = Tree1->width();
    Tree1->setVisible(Tree1->isHidden());
    if (!Tree1->isHidden()) {
        Splitter1->setSizes({FTreeWidth, std::max(100, Splitter1->width() - FTreeWidth)});
        BuildDevTree();
    }
    Core.ChangeFlags |= ChangeFlag::TreePanel;
}

void TMainF::Splitter1Moved() {
    FTreeWidth = Tree1->width();
    Core.ChangeFlags |= ChangeFlag::TreePanel;
}

int TMainF::TreeWidth() const {
    // A hidden tree has no width of its own: it comes back as wide as it was last shown.
    return Tree1->isVisible() ? Tree1->width() : FTreeWidth;
}

// The port button's caption depends on language and port state together, so setTexts leaves it to
// showPortState.
void TMainF::showEnglish() {
    setTexts(true);
    showPortState();
}

// Called by closeEvent and again by the destructor; the flag lets the first call do the work.
// Values move from the widgets into the core's settings, which are then saved in one go.
void TMainF::FormClose() {
    if (FClosed) return;
    FClosed = true;
    if (Trend) Trend->Stop();
    TSettings& s = Core.Settings;
    s.ShowTree = !Tree1->isHidden();
    s.TreeWidth = TreeWidth();
    s.PanelLeft = Pa_Debug->x();
    s.PanelTop = Pa_Debug->y();
    s.COM = Pa_Debug->ComB_COM->currentText();
    // A baud text that is no number is not saved: the rate in use is.
    if (int baud = 0; TMainCore::BaudRateOf(Pa_Debug->ComB_BaudR->currentText(), baud))
        s.BandRate = baud;
    else
        s.BandRate = Core.Port->BaudRate;
    s.FaseSend = Pa_Debug->ChB_FastSend->isChecked();
    s.Stretch = Stretch;
    s.Background = s_Background;
    s.FormMax = IS_FormMax;
    s.FormHeight = height();
    s.FormWidth = width();
    if ((Core.ChangeFlags & ChangeFlag::Keyboard) && KeyboardF) KeyboardF->StoreLayout(s);
    if (Desk && (Core.ChangeFlags & ChangeFlag::Labels)) s.Labels = Desk->Labels.Lines();
    // Windows not opened in this run are skipped, so their settings keep the values loaded at the
    // start.
    if (DebugF) {
        s.DebugHei = DebugF->height();
        s.DebugWid = DebugF->width();
        s.DebugTime = DebugF->Ed_Interval->text();
        s.DebugGrid = GridWidthsText(DebugF->PGrid);
    }
    if (SerialF) {
        s.SerialHeight = SerialF->height();
        s.SerialWidth = SerialF->width();
        s.SerialGrid = GridWidthsText(SerialF->Grid);
        s.SerialShow = SerialF->CkB_NotAll->isChecked();
    }
    // Stays empty unless the oscilloscope was opened, as there are no channels to save without it.
    TSaveOsciChannels saveChannels;
    if (OscillF) {
        OscillF->StoreSettings(s);
        saveChannels = [this] { return OscillF->SaveChannels(); };
    }
    if (const TResult saved = Core.SaveSettings(saveChannels); !saved)
        Prompt.ShowMessage(saved.Message());
}

// The close is accepted even when saving failed; FormClose has shown the message by then.
void TMainF::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}
