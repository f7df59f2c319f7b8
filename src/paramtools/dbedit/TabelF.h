#pragma once
// The database editor window: one parameter record of a series, its code, address (decimal or
// hex), name, default, unit, limits, change right and description, with add, delete, update,
// stepping and refresh. Modal, from the parameter list and the parameter editor.

#include "RecordEditor.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TMainCore;
class TUserPrompt;

class TTabelF : public QDialog {
    Q_OBJECT
public:
    TTabelF(QWidget* parent, TMainCore& core, TUserPrompt& prompt);

    TRecordEditor Editor;

    QLineEdit* Ed_Input;
    QLineEdit* Ed_ID;
    QCheckBox* CheckBox1;
    QLineEdit* Ed_Name;
    QLineEdit* Ed_Default;
    QComboBox* CB_Unit;
    QLineEdit* Ed_Max;
    QLineEdit* Ed_Min;
    QComboBox* CBox_Read;
    QPlainTextEdit* Memo1;
    QPushButton* Button1; // add
    QPushButton* Button2; // delete
    QPushButton* Button3; // update
    QPushButton* Button4; // <<
    QPushButton* Button5; // >>
    QPushButton* Button6; // refresh

    // Shows the record of the code for the series and runs the window modally.
    void RunModal(const QString& code, const QString& series);

private:
    // The boxes into the editor before an action, the editor's texts into the boxes after.
    void takeBoxes();
    void showRecord();
    void act(QString (TRecordEditor::*action)(const TRecordEditor::TAsk&));

    TUserPrompt& FPrompt;
};
