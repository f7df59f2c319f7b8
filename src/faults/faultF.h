#pragma once
// The fault window: reads the current drive's fault log into the event log and lists the whole
// event log, where a message can be hidden from the main window's banner, the log cleared or
// saved as a CSV file. Shown modally; the reading is done by TFaultQuery.

#include "FaultQuery.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QTableWidget;
class TMainCore;
class TUserPrompt;

class TfaultF : public QDialog {
    Q_OBJECT
public:
    static constexpr int RowHeight = 24;

    TfaultF(QWidget* parent, TMainCore& core, TUserPrompt& prompt);

    QPushButton* SBut_Find;
    QPushButton* SBut_Clear;
    QPushButton* SBut_Save;
    // 全部 / 本设备: the whole log, or the drive's own messages.
    QComboBox* CB_Show;
    QTableWidget* SGrid;
    QStatusBar* SBar;
    QLabel* La_Status;

    TFaultQuery Query;

    // Shows the window modally for the current device; returns when it is closed.
    void ShowModal();
    void FormShow();
    void FormClose();
    void SBut_FindClick();
    void SBut_ClearClick();
    void SBut_SaveClick();
    void SGridDblClick(int row, int column);
    // The grid from the event log.
    void RefreshGrid();

private:
    void showStatus();
    // The size and column widths kept for the settings file.
    void keepLayout();

    TMainCore& FCore;
    TUserPrompt& FPrompt;
    bool FLayoutLoaded = false;
};
