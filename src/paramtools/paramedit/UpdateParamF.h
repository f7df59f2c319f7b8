#pragma once
// The parameter editor window: the function code with "<<<" and ">>>", the value read from
// the drive and the write button, the record's limits, unit, change right and description,
// and a status bar with the name, the default and the outcome of the last write. Modeless
// from the device tree, modal from a value of the parameter list.

#include "ParamEditor.h"

#include <QDialog>
#include <QList>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTimer;
class TMainCore;
class TTabelF;
class TUserPrompt;

class TUpdateParamF : public QDialog {
    Q_OBJECT
public:
    TUpdateParamF(QWidget* parent, TMainCore& core, TUserPrompt& prompt);

    TParamEditor Editor;
    // The one database editor of the program, created by its owner on first use.
    std::function<TTabelF*()> TableWindow;

    QLabel* Label1;
    QLineEdit* Ed_Input;
    QLabel* Label2;
    QLineEdit* Ed_Val;
    QLabel* Lab_Unit;
    QLabel* Lab_Read;
    QPushButton* Bt_Update;
    QLabel* Label3;
    QLineEdit* Ed_Max;
    QLabel* Label4;
    QLineEdit* Ed_Min;
    QPushButton* Button1; // <<<
    QPushButton* Button3; // >>>
    QPushButton* Button2; // the database editor
    QPlainTextEdit* Memo1;
    QStatusBar* SBar1;
    // Name, default and the outcome of the last write.
    QList<QLabel*> SBarPanels;
    QTimer* Timer1;

    // From the device tree: the editor for dev, not modal.
    void ShowModeless(TDeviceClass* dev);
    // From the parameter list: the code and value of a row, modal; returns when closed.
    void RunModal(TDeviceClass* dev, const QString& code, const QString& value);

    void Bt_UpdateClick();
    // "数据资料编辑": the database editor on the code in the code box.
    void Button2Click();

protected:
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormShow(TDeviceClass* dev);
    void showState();

    TMainCore& FCore;
    TUserPrompt& FPrompt;
};
