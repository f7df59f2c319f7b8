#pragma once
// The monitor frame of a drive's panel: a grid of twelve live values named from the
// parameter database, the run/stop/jog/reset buttons, the frequency field with its set
// button and slider, and a status bar with run state and fault. It shows what the device
// holds and forwards the user's actions to the device and the core objects beside it.

#include "FrequencySetting.h"
#include "devices/MonitorGridItems.h"
#include "PanelCommands.h"

#include <QFrame>
#include <QList>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStatusBar;
class QTableWidget;
class QTimer;
class TDeviceClass;
class TDisplayParaF;
class TMainCore;
class TUserPrompt;

class TDisplayFr : public QFrame {
    Q_OBJECT
public:
    static constexpr int FrameWidth = 495;
    // Room for the command line under the buttons beside the grid's six rows.
    static constexpr int FrameHeight = 300;
    static constexpr int Columns = 4;
    static constexpr int Rows = 7;
    static constexpr int DefaultWidths[Columns] = {134, 98, 160, 93};
    // The values of a drive gone silent.
    static constexpr Qt::GlobalColor SilentInk = Qt::gray;

    TDisplayFr(QWidget* parent, TDeviceClass* device, TMainCore& core, TUserPrompt& prompt);

    QTableWidget* RGrid;
    QPushButton* Button1; // forward
    QPushButton* Button2; // stop
    QPushButton* Button3; // fault reset
    QPushButton* Button4; // reverse
    QPushButton* Button5; // forward jog
    QPushButton* Button6; // reverse jog
    QPushButton* Button7; // free stop
    // How the last command went, beside the buttons.
    QLabel* La_Command;
    QLineEdit* Ed_Hz;
    QPushButton* But_Hz;
    QLabel* Label1;
    QSlider* TrackBar1;
    QTimer* Timer1;
    QStatusBar* SBar;
    QList<QLabel*> SBarPanels; // state caption, state, fault caption, fault

    TDeviceClass* D5;
    TMonitorGridItems GDa;
    TPanelCommands Commands;
    TSliderDelay Slider;
    TDisplayParaF* ParaDialog = nullptr;

    void ShowEx();
    void CloseEx();
    // The drive changed (DevChange bits): another series names other values, another address
    // is another drive whose values and command channel are read anew, other settings show
    // other buttons.
    void DeviceChanged(uint32_t what);
    void FlashGrid(uint16_t SendA);
    void LoadGridItems();
    void FlashState();
    // The state and the values again, so that a drive gone silent shows as offline without
    // a reply to tell it.
    void FlashLink();
    void FlashFault();
    // Each second, shown or not: commands waiting too long, a stop whose drive still runs.
    void Tick();

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void But_HzClick();
    void TrackBar1Change(int position);
    void Timer1Timer();
    void RGridDblClick(int row, int column);

    QList<int> ColumnWidths() const;

private:
    void buildGrid();
    void buildControls();
    void showGridNames();
    // The buttons as the drive takes commands now, and the command line.
    void showCommands();

    TMainCore& FCore;
    TUserPrompt& FPrompt;
};
