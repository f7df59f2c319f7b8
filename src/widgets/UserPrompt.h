#pragma once
// What a window asks of the person at the screen: a message to read, a yes/no question, a
// text to type, a file to open or save, a modal window to work through. The application owns
// one (TMessageBoxes) and hands it to every window; tests hand down one that records and
// answers, so no test ever meets a modal loop.

#include <QString>

class QDialog;

class TUserPrompt {
public:
    virtual ~TUserPrompt() = default;

    virtual void ShowMessage(const QString& text) = 0;
    // True for yes.
    virtual bool AskYesNo(const QString& text) = 0;
    // An input box offering text; false when it was cancelled.
    virtual bool AskText(const QString& title, const QString& label, QString& text) = 0;
    // A file to read or to write; empty when the user cancelled. A file to write that exists
    // is confirmed there, unless the caller asks its own question (askOverwrite false).
    virtual QString AskOpenFile(const QString& title, const QString& folder,
                                const QString& filter) = 0;
    virtual QString AskSaveFile(const QString& title, const QString& proposed,
                                const QString& filter, bool askOverwrite = true) = 0;
    // Runs a window modally and answers its result code.
    virtual int RunModal(QDialog& dialog) = 0;
};
