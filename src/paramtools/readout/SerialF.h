#pragma once
// The read-out window: a drive's changeable parameters with the values read, marked for
// export, and the two exports; "Read all" fills the values in one go. It shows what
// TParamReadout holds and forwards the user's actions to it.

#include "ParamReadout.h"
#include "ReadAll.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;
class TMainCore;
class TUserPrompt;

class TSerialF : public QDialog {
    Q_OBJECT
public:
    static constexpr int DefaultWidths[TParamReadout::ColumnCount] = {40, 62, 190, 80, 80, 50,
                                                                      76, 76, 46,  52, 58};
    static constexpr int ReadAllTickMs = 100;

    TSerialF(TMainCore& core, TUserPrompt& prompt, QWidget* parent = nullptr);

    // The parameter list's "导出参数": the read-out of dev, modal.
    int ShowFor(TDeviceClass* dev);

    TParamReadout Logic;
    TReadAllParams ReadAll;

    QTableWidget* Grid;
    QCheckBox* CkB_NotAll;
    QPushButton* BitBtn2; // list
    QPushButton* BitBtn1; // text export
    QPushButton* BitBtn3; // spreadsheet export; its mask is Logic.ColumnMask
    QPushButton* But_ReadAll;
    QLabel* Lab_SUM;
    QLabel* Lab_Read;
    QProgressBar* PB_ReadAll;
    QLabel* Lab_ReadAll;
    QLabel* Lab_Note; // why rows are listed that no comparison marks
    QTimer* ReadAllTimer;

    void FormShow();
    void BitBtn2Click();
    void BitBtn1Click();
    void BitBtn3Click();
    void But_ReadAllClick();
    void CkB_NotAllClick();
    void GridDblClick(int row, int column);
    void Lab_ReadDblClick();
    void ShowRows();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void showRow(int row);
    void showCounts();
    void showReadAllProgress();
    void readAllFinished(const TResult& result);

    TMainCore& FCore;
    TUserPrompt& FPrompt;
    bool FLayoutLoaded = false;
    bool FCancelled = false;
};
