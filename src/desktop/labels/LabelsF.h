#pragma once
// The label dialog: lists the desktop labels, and adds, deletes and changes them from its
// fields; its box switches the desktop's drag mode. Shown modally.

#include "LabelsLogic.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TDesktop;
class TMainCore;
class TUserPrompt;

class TLabelsF : public QDialog {
    Q_OBJECT
public:
    TLabelsF(QWidget* parent, TMainCore& core, TDesktop& desktop, TUserPrompt& prompt);

    QListWidget* ListBox1;
    QPushButton* Button1; // add
    QPushButton* Button2; // delete
    QPushButton* Button3; // update
    QCheckBox* CheckBox1; // drag mode
    QLineEdit* Ed_Left;
    QLineEdit* Ed_Top;
    QLineEdit* Ed_Size;
    QComboBox* Combo_Color;
    QLineEdit* Ed_Ind;
    QLineEdit* Ed_Dot;
    QLineEdit* Ed_Addr;

    TLabelsLogic Logic;

    void ShowModal();
    void FormShow();
    void ListBox1Click(int row);
    void Button1Click();
    void Button2Click();
    void Button3Click();

    TLabelFields Fields() const;
    void SetFields(const TLabelFields& fields);

private:
    void fillList();

    TMainCore& FCore;
    TDesktop& FDesktop;
    TUserPrompt& FPrompt;
};
