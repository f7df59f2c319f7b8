#pragma once
// The oscilloscope window: a bar of buttons over the chart of four curves, buttons on the
// chart for zoom, shift and auto-scale, and the measurement panel with its grid. It shows
// what TOscill holds and forwards the user's actions to it; the chart is redrawn at most at
// the screen's rate, when something shown changed.

#include "Oscill.h"
#include "common/Result.h"

#include <QWidget>
#include <array>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;
class TMainCore;
class TOscillSetF;
class TScopePlot;
class TTriggerF;
class TUserPrompt;

class TOscillF : public QWidget {
    Q_OBJECT
public:
    TOscillF(QWidget* parent, TMainCore& core, TUserPrompt& prompt);
    ~TOscillF() override;

    TOscill Osc;

    QFrame* Panel1;
    QPushButton* But_cursor;
    QPushButton* But_OK;
    QPushButton* SB_trigger;
    QPushButton* But_ReadAgain;
    QPushButton* SB_Save;
    QPushButton* SB_Open;
    QCheckBox* ChB_PollOnly;
    QPushButton* But_ExportCsv;
    QPushButton* But_ExportPng;
    TScopePlot* Chart1;
    QPushButton* But_Up;
    QPushButton* But_Down;
    QPushButton* Button2;
    QPushButton* But_Left;
    QPushButton* But_dec;
    QPushButton* But_add;
    QPushButton* But_Right;
    QFrame* Panel2;
    QPushButton* SB_Close;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QLabel* Lab_X;
    QLabel* Lab_Y;
    QCheckBox* ChB_Between;
    QTableWidget* PGrid;
    QTimer* Timer1;
    QTimer* RedrawTimer;
    // The trigger and channel dialogs, made on first use.
    TTriggerF* TriggerF = nullptr;
    TOscillSetF* OscillSetF = nullptr;
    // Drawings of the curves so far (the benchmark reports their rate).
    int Redraws = 0;

    // Shows the window, or raises it when it is shown: the first showing loads the channel
    // file and the stored layout; every showing takes the main window's current device.
    void ShowEx();
    // Brings the controls and the chart up to date with the logic; the redraw timer calls it.
    void FlashView();
    // The main window's close: the window's keys into the settings model.
    void StoreSettings(TSettings& s) const;
    // Rewrites the channel file (the main window's close, when a definition changed).
    TResult SaveChannels();

    void ButOKClick();
    void SBTriggerClick();
    void SBSaveClick();
    void SBOpenClick();
    void PGridDblClick(int row, int col);
    void ExportCsv();
    void ExportPng();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showTitle();
    void buildBar();
    void buildChart();
    void buildPanel();
    void placeChartButtons();
    void wire();
    void chartPress(QMouseEvent* event);
    void chartMove(QMouseEvent* event);
    void applyAxes();
    void syncLinePixels();
    enum class TRedraw { Nothing, Curves, Chart };
    TRedraw syncCurves();
    void syncControls();
    void showStatus(const QString& text);
    QString proposedFile(const char* extension) const;
    static bool isCsv(const QString& path);
    void openCsv(const QString& path);

    // What the chart shows; a change needs the curves drawn again.
    struct TShown {
        std::array<size_t, TOscill::Channels> Count{};
        std::array<uint64_t, TOscill::Channels> Epoch{};
        std::array<bool, TOscill::Channels> Visible{};
        TAxisRange Bottom, Left;
        std::array<double, TScopeAxes::Divisions> Labels{};
        bool operator==(const TShown&) const = default;
    };

    TMainCore& FCore;
    TUserPrompt& FPrompt;
    bool FFirstShown = false;
    bool FApplyingAxes = false;
    uint64_t FRevision = 0;
    TShown FShown;
};
