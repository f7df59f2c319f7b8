#pragma once
// The internal data viewer: five buttons, each appending one list of a drive's polling data
// to the memo. Opened modally from device management for the drive it shows.

#include "DebugData.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class TUserPrompt;

class TDebugDataF : public QDialog {
    Q_OBJECT
public:
    TDebugDataF(QWidget* parent, TMainCore& core, TUserPrompt& prompt);

    QPlainTextEdit* Memo1;
    QPushButton* Button1; // internal memory
    QPushButton* Button2; // Serial buf
    QPushButton* Button3; // TModbusS
    QPushButton* Button4; // Serial Idel Send
    QPushButton* Button5; // Grid_Data

    TDebugData Data;

    // Shows the window modally for the drive.
    void ShowModal(TDeviceClass* dev);
    void FormShow();

private:
    void append(const QStringList& lines);

    TUserPrompt& FPrompt;
};
