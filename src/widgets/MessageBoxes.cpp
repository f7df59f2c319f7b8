/*
 * Answers each prompt with a standard Qt dialog that blocks until the user closes it. Parent and
 * title are looked up from the active window at each call, so no window is stored.
 */
#include "MessageBoxes.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {
QWidget* owner() {
    return QApplication::activeWindow();
}
QString title() {
    const QWidget* w = owner();
    // With no window active, the dialogs have no parent and the title is empty.
    return w ? w->windowTitle() : QString();
}
} // namespace

void TMessageBoxes::ShowMessage(const QString& text) {
    QMessageBox::information(owner(), title(), text);
}

bool TMessageBoxes::AskYesNo(const QString& text) {
    return QMessageBox::question(owner(), title(), text) == QMessageBox::Yes;
}

// The text passed in is offered as the starting entry and is changed only on OK, so a cancelled
// prompt leaves it as it was.
bool TMessageBoxes::AskText(const QString& caption, const QString& label, QString& text) {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(owner(), caption, label, QLineEdit::Normal, text, &ok);
    if (ok) text = answer;
    return ok;
}

// Cancelling gives an empty string, here and in AskSaveFile.
QString TMessageBoxes::AskOpenFile(const QString& caption, const QString& folder,
                                   const QString& filter) {
    return QFileDialog::getOpenFileName(owner(), caption, folder, filter);
}

QString TMessageBoxes::AskSaveFile(const QString& caption, const QString& proposed,
                                   const QString& filter, bool askOverwrite) {
    return QFileDialog::getSaveFileName(owner(), caption, proposed, filter, nullptr,
                                        askOverwrite ? QFileDialog::Options()
                                                     : QFileDialog::DontConfirmOverwrite);
}

int TMessageBoxes::RunModal(QDialog& dialog) {
    return dialog.exec();
}
