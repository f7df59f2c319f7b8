#pragma once
// The batch writer's window: the rows of a parameter file with their states, the interval,
// and the buttons that open a file, run, delete a row and reset the states. It shows what
// TBatchWrite holds and forwards the user's actions to it.

#include "BatchWrite.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TMainCore;
class TUserPrompt;

class TDebugF : public QDialog {
    Q_OBJECT
public:
    static constexpr int DefaultWidths[TBatchWrite::ColumnCount] = {70, 190, 60, 70, 70, 70, 70};

    // realTimer false: the run's steps are left to the caller (tests).
    TDebugF(TMainCore& core, TUserPrompt& prompt, QWidget* parent = nullptr, bool realTimer = true);

    TBatchWrite Logic;

    QLineEdit* Ed_Interval;
    QLabel* Label1;
    QPushButton* Button1; // open file
    QPushButton* Button3; // execute
    QPushButton* Button4; // delete row
    QPushButton* Button2; // repeat
    QTableWidget* PGrid;

    void FormShow();
    void Button1Click();
    void Button3Click();
    void Button4Click();
    void Button2Click();
    void PGridDblClick(int row, int column);
    void ShowRows();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TMainCore& FCore;
    TUserPrompt& FPrompt;
    bool FLayoutLoaded = false;
};
