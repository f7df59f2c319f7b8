#pragma once
// The prompt of the running program: message boxes, input boxes and file dialogs of the
// window that is active at the time.

#include "UserPrompt.h"

class TMessageBoxes : public TUserPrompt {
public:
    void ShowMessage(const QString& text) override;
    bool AskYesNo(const QString& text) override;
    bool AskText(const QString& title, const QString& label, QString& text) override;
    QString AskOpenFile(const QString& title, const QString& folder,
                        const QString& filter) override;
    QString AskSaveFile(const QString& title, const QString& proposed, const QString& filter,
                        bool askOverwrite = true) override;
    int RunModal(QDialog& dialog) override;
};
