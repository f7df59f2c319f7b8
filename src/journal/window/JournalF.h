#pragma once
// The commissioning log window: every write that reached a drive, filtered by drive, time,
// parameter and result, refusals in red and writes left unanswered in grey, and exported as
// CSV. It shows what TJournalView holds and forwards the user's actions to it.

#include "JournalView.h"

#include <QWidget>

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TUserPrompt;

class TJournalF : public QWidget {
    Q_OBJECT
public:
    TJournalF(QWidget* parent, TJournal& journal, bool english, TUserPrompt& prompt);

    TJournalView View;

    QComboBox* ComB_Drive;
    QDateTimeEdit* Ed_From;
    QDateTimeEdit* Ed_To;
    QLineEdit* Ed_Param;
    QComboBox* ComB_Result;
    QPushButton* But_Refresh;
    QPushButton* But_ExportCsv;
    QTableWidget* Grid_Journal;
    QLabel* La_Status;

    // Takes the filter from the controls, reads the journal again and shows it.
    void RefreshClick();
    void ExportCsvClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void takeFilter();
    void fillDrives();
    void showRows();

    bool FEnglish;
    TUserPrompt& FPrompt;
};
