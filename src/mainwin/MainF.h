#pragma once
// The main window: fault banner, device tree, desktop with the bus monitor and the monitor
// panels, status bar with the link counters, and the menus. It shows what TMainCore holds
// and forwards the user's actions to it.

#include "app/MainCore.h"
#include "desktop/Desktop.h"
#include "journal/JournalRecorder.h"
#include "link/SerialPort.h"
#include "trend/TrendRecorder.h"

class TUserPrompt;

#include <QMainWindow>
#include <array>
#include <functional>
#include <map>
#include <memory>

class QFrame;
class QLabel;
class QMenu;
class QAction;
class QSplitter;
class QStatusBar;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TBusMonitorPanel;
class TDebugF;
class TFindF;
class TKeyboardF;
class TOscillF;
class TTrendF;
class TJournalF;
class TReportF;
class TInstallationLock;
class TPanelEx;
class TSerialF;
class TTabelF;
class TUpdateParamF;
class TfaultF;
class TAbortF;
class TDeskView;
class TDevManageF;
class THelpF;
class TLabelsF;
class TLayoutF;

class TMainF : public QMainWindow {
    Q_OBJECT
public:
    // prompt: how the program asks the user, handed to every window; port: the serial port
    // to use (QSerialPort when none is given); realTimer false leaves the scheduler and Timer1
    // to the caller (tests).
    TMainF(const QString& appDir, TUserPrompt& prompt, std::unique_ptr<TSerialPort> port = {},
           bool realTimer = true);
    ~TMainF() override;

    TMainCore Core;
    TUserPrompt& Prompt;

    // Controls named as the rest of the program knows them.
    QFrame* Pa_bar;
    QFrame* Panel3;
    QLabel* La_Fault;
    QWidget* PanS;
    QTreeWidget* Tree1;
    QSplitter* Splitter1;
    QWidget* DetailPan;
    QLabel* Img_BK;
    TBusMonitorPanel* Pa_Debug;
    QStatusBar* SBar1;
    QList<QLabel*> SBarPanels;
    QTimer* Timer1;
    QMenu* N1;
    QAction* N8;
    QAction* N5;
    QMenu* N16;
    QAction* N14;
    QAction* N13;
    QAction* N2;
    QAction* N3;
    QAction* N17;
    QAction* N18;
    QAction* N19;
    QMenu* N9;
    QAction* N10;
    QAction* N11;
    std::vector<TPanelEx*> PanelList;
    // Tool windows, created on first use.
    TKeyboardF* KeyboardF = nullptr;
    TUpdateParamF* UpdateParamF = nullptr;
    TTabelF* TabelF = nullptr;
    TFindF* FindF = nullptr;
    // The desktop's labels, drag mode and pictures, and their view on DetailPan.
    std::unique_ptr<TDesktop> Desk;
    TDeskView* DeskView = nullptr;
    // Every drive's monitored values on disk while polling, when the settings ask for it.
    std::unique_ptr<TTrendRecorder> Trend;
    // Every write to a drive, from every window, into the commissioning journal.
    std::unique_ptr<TJournalRecorder> Journal;
    // Where the recording goes: the settings' folder (below the installation when relative),
    // or Data/Trend.
    QString TrendFolder() const;
    // Tool windows, created on first use and kept.
    TfaultF* faultF = nullptr;
    TLabelsF* LabelsF = nullptr;
    TLayoutF* LayoutF = nullptr;
    TDevManageF* DevManageF = nullptr;
    THelpF* HelpF = nullptr;
    TAbortF* AbortF = nullptr;
    TSerialF* SerialF = nullptr;
    TDebugF* DebugF = nullptr;
    TOscillF* OscillF = nullptr;
    TTrendF* TrendF = nullptr;
    TJournalF* JournalF = nullptr;
    TReportF* ReportF = nullptr;

    QString s_Background;
    bool IS_FormMax = false;
    bool Stretch = true;

    bool ConncetSerial();
    void SendPro(const TSendBuf& ar);
    void OutTimePro();
    void APPRecPro(TDeviceClass* Sender, const TReply& reply);
    void Timer1Timer();
    void BuildDevTree();
    // Another program held the installation and the user chose not to open it: main quits
    // without showing the window.
    bool QuitAtStart = false;
    // Each drive's node marked, and its tooltip saying why, while it refuses its series.
    void ShowTreeStates();
    // While polling pauses (the bus monitor sends by hand) the status bar says so, and the
    // panels show their values as not current.
    void ShowPolling();
    QLabel* La_Polling = nullptr;
    void Tree1Change();
    void Tree1DblClick();
    // The parameter read-out of dev, modal (the parameter list's "导出参数").
    void OpenReadout(TDeviceClass* dev);
    // The batch writer for the current device, modal (the tree's "导入参数").
    void OpenBatchWrite();
    void ToggleBusMonitor();
    void N14Click();
    void N13Click();
    // The trend window on the recording of this installation; from the tree with the drive's
    // first values shown.
    void OpenTrends(TDeviceClass* dev = nullptr);
    // The commissioning journal's window.
    void OpenJournal();
    void N2Click();
    void N3Click();
    void N17Click();
    void N10Click();
    void N11Click();
    // A drive's picture double-clicked: it becomes current and device management opens.
    void LaDblClick(TDeviceClass* dev);
    void Splitter1Moved();
    // The tree's width as saved: its own while shown, the last shown one while hidden.
    int TreeWidth() const;
    // Refreshes the state and values of the shown monitor panels, once a second.
    void FlashPanels();
    void showEnglish();
    void OpenOrClosePort();
    void ApplyTimingFields();
    void CloseBusMonitor();
    void SendTypedFrame();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    void buildWindow();
    void buildMenus();
    void wireMonitor();
    void loadBackground();
    void fillPortList();
    void fillTimingFields();
    void placeBackground();
    void showPortState();
    // Menu, status-bar and bus-monitor captions in the chosen language.
    void setTexts(bool english);
    TPanelEx* panelOf(const TDeviceClass* dev) const;
    TUpdateParamF* updateParamWindow();
    TTabelF* tabelWindow();
    TFindF* findWindow();
    TSerialF* serialWindow();

    int FTreeWidth = 150; // the tree's width when it was last shown
    // The desktop, device-management and tree side of adding and deleting drives.
    void deviceAdded(TDeviceClass* dev);
    void deviceRemoving(TDeviceClass* dev);
    QTreeWidgetItem* nodeOf(const TDeviceClass* dev) const;

    // A drive added or changed: tree node, picture and panel follow it.
    void deviceChanged(TDeviceClass* dev, const TDevChangeInfo& change);
    // The tree node text and the drive's serial it stands for.
    QTreeWidgetItem* addNode(const TDeviceClass& dev);

    // The monitor panel of each drive, by its serial, once opened.
    std::map<int, TPanelEx*> FPanelOf;
    bool FClosed = false;
    bool FPausedShown = false;
    TDeviceRemovalWatch FRemovalWatch;
    TSubscription FChangeWatch;
    // Ours for the run, unless another program had it (Core.ReadOnly then says which).
    std::unique_ptr<TInstallationLock> FLock;
    // Takes the installation, or asks whether to open it without the port and without saving.
    void takeInstallation();
};
