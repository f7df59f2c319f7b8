#pragma once
// The help window: a banner picture above the help text of the user's language, both from
// the program folder. Shown modally from the Help menu.

#include "HelpText.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class TUserPrompt;

class THelpF : public QDialog {
    Q_OBJECT
public:
    THelpF(QWidget* parent, const QString& appDir, bool english, TUserPrompt& prompt);

    QLabel* Image1;
    QPlainTextEdit* Memo1;
    THelpText Help;

    // Loads the help text once per file name.
    void LoadFile(const QString& name);
};

// The about box: the company name, what the program is, and where to get service.
class TAbortF : public QDialog {
    Q_OBJECT
public:
    TAbortF(QWidget* parent, const QString& company, bool english);

    QLabel* Label1; // company
    QLabel* Label3; // description
    QLabel* Label2; // service
};
