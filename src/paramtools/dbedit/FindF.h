#pragma once
// The parameter search window: a text looked for in names and descriptions, a unit, and a
// grid of the records found. Modal, from the parameter list; a double-click on a result opens
// it in the parameter editor, a click on a column's header sorts by that column.

#include "ParamSearch.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TMainCore;
class TUpdateParamF;
class TUserPrompt;

class TFindF : public QDialog {
    Q_OBJECT
public:
    TFindF(QWidget* parent, TMainCore& core, TUserPrompt& prompt);

    TParamSearch Search;
    // The one parameter editor of the program, created by its owner on first use.
    std::function<TUpdateParamF*()> EditorWindow;

    QLineEdit* Edit1;
    QCheckBox* CkB_Name;
    QCheckBox* CkB_Detail;
    QCheckBox* CkB_Unit;
    QComboBox* ComboBox1;
    QPushButton* Button3;
    QTableWidget* SGrid;

    // Runs the window modally for the drive of the parameter list.
    void RunModal(TDeviceClass* listDevice);
    void Button3Click();
    // Opens the parameter editor on the result in the row.
    void SGridDblClick(int row);

private:
    void fillGrid();

    TUserPrompt& FPrompt;
};
