#pragma once
// The label dialog: lists the desktop labels, and adds, deletes and changes them from its
// fields; the value a label shows is chosen from the drive's monitored values by name. Its box
// switches the desktop's drag mode. Shown modally.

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
    QComboBox* Combo_Value; // the drive's monitored values by name; fills Ed_Ind and Ed_Dot
    QLineEdit* Ed_Ind;
    QLineEdit* Ed_Dot;
    QLineEdit* Ed_Addr;

    TLabelsLogic Logic;

    void ShowModal();
    void FormShow();
    void SelectLabel(int row);
    void AddLabel();
    void DeleteLabel();
    void UpdateLabel();

    TLabelFields Fields() const;
    void SetFields(const TLabelFields& fields);

private:
    // The labels' lines, the line row shown as selected (none for -1).
    void fillList(int row = -1);
    // The value list for the address, index and dot code in the fields.
    void showValueChoices();

    TMainCore& FCore;
    TDesktop& FDesktop;
    TUserPrompt& FPrompt;
};
