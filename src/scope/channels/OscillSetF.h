#pragma once
// The channel dialog: the X window length of the oscilloscope and one channel definition's
// fields, found by name from the list of definitions. It forwards to TChannelEdit.

#include "ChannelEdit.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TUserPrompt;

class TOscillSetF : public QDialog {
    Q_OBJECT
public:
    TOscillSetF(QWidget* parent, TMainCore& core, TOscill& osc, TUserPrompt& prompt);

    TChannelEdit Edit;

    QLabel* Lab_X;
    QComboBox* CoB_Ms;
    QLabel* Label1;
    QComboBox* ComboBox1;
    QLabel* Label3;
    QLineEdit* Edit1;
    QLabel* Label4;
    QLineEdit* Edit2;
    QLabel* Label5;
    QLineEdit* Edit4;
    QLabel* Label2;
    QLineEdit* Edit3;
    QLabel* Label6;
    QLineEdit* Edit5;
    QPushButton* Button1;
    QPushButton* Button2;

    // Before each showing: the X-axis entry of the current window, the channel text of the
    // curve the user double-clicked.
    void ShowEx(int showLen, const QString& channelText);
    QString ChannelText() const;
    void Button1Click();
    void Button2Click();

private:
    void channelTextChosen();
    TChannelFields fields() const;
    void showFields();

    TUserPrompt& FPrompt;
};
