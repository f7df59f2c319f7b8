#pragma once
// The report window of one drive: the engineer's name and notes, then "Make report" asks
// where to save it (PDF or HTML) and TReportJob reads the drive and writes it; the status
// line follows the reading and says where the report went.

#include "report/ReportJob.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TUserPrompt;

class TReportF : public QWidget {
    Q_OBJECT
public:
    TReportF(QWidget* parent, TMainCore& core, TJournal* journal, TUserPrompt& prompt);

    TReportJob Job;

    QLineEdit* Ed_Engineer;
    QPlainTextEdit* Mem_Notes;
    QPushButton* But_Make;
    QPushButton* But_Cancel;
    QLabel* La_Status;
    QTimer* ReportTimer;

    // Shows the window for dev; while a report is being made it stays with that report's drive.
    void ShowFor(TDeviceClass* dev);
    // The drive the window is for; null once it was deleted.
    TDeviceClass* Device() const;
    void MakeClick();

private:
    void showState();

    TMainCore& FCore;
    TUserPrompt& FPrompt;
    int FSerial = -1;
    TDeviceRemovalWatch FRemovalWatch;
    TSubscription FChangeWatch;
};
