#pragma once
// A prompt that records what the program told or asked the user and answers from the test:
// messages and questions are kept in order, questions answered by Answer, input boxes by
// TextAnswer, file dialogs by the next name queued, modal windows by OnModal.

#include "widgets/UserPrompt.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <optional>

class TRecordingPrompt : public TUserPrompt {
public:
    QStringList Messages;
    QStringList Questions;
    bool Answer = true;
    // An input box answers this when set; cancelled otherwise.
    std::optional<QString> TextAnswer;
    // File dialogs answer these in turn; cancelled once they are used up.
    QStringList Files;
    // What the file dialogs offered: the proposed name of a save, the folder of an open.
    QStringList Offered;
    // Runs in place of the modal loop; the dialog is rejected when none is set.
    std::function<int(QDialog&)> OnModal;
    int ModalRuns = 0;

    void ShowMessage(const QString& text) override { Messages << text; }
    bool AskYesNo(const QString& text) override {
        Questions << text;
        return Answer;
    }
    bool AskText(const QString&, const QString& label, QString& text) override {
        Questions << label;
        if (!TextAnswer) return false;
        text = *TextAnswer;
        return true;
    }
    QString AskOpenFile(const QString&, const QString& folder, const QString&) override {
        Offered << folder;
        return Files.isEmpty() ? QString() : Files.takeFirst();
    }
    QString AskSaveFile(const QString&, const QString& proposed, const QString&,
                        bool = true) override {
        Offered << proposed;
        return Files.isEmpty() ? QString() : Files.takeFirst();
    }
    int RunModal(QDialog& dialog) override {
        ++ModalRuns;
        return OnModal ? OnModal(dialog) : QDialog::Rejected;
    }
};
