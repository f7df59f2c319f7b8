#pragma once
// The trigger dialog: the note on what the drive records per curve, the sampling interval and
// the trigger level (each taken by a double-click or Enter in its field), the trigger channel
// and edge, and the start. It forwards to TTriggerSetup.

#include "TriggerSetup.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TUserPrompt;

class TTriggerF : public QDialog {
    Q_OBJECT
public:
    TTriggerF(QWidget* parent, TMainCore& core, TOscill& osc, TUserPrompt& prompt);

    TTriggerSetup Setup;

    QLabel* Label4;
    QLabel* Label6;
    QLabel* Label1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QLineEdit* Edit3;
    QLabel* Label8;
    QComboBox* CoB_CH;
    QLabel* Label3;
    QComboBox* ComboBox1;
    QPushButton* Button1;
    QPushButton* Button2;

    // Before each showing: the level shown is checked, so the level the drive gets is the
    // text on the screen.
    void ShowEx();
    void Edit1DblClick();
    void Edit3DblClick();
    void Button1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tell(const TTriggerAnswer& answer);

    TUserPrompt& FPrompt;
};
