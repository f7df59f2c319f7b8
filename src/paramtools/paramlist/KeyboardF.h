#pragma once
// The parameter list window: the group selector with "<<<" and ">>>", and a grid of the
// group's parameters with the values read from the drive, red where a value differs from its
// default. A double-click on a value opens the parameter editor for it.

#include "ParamList.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QPushButton;
class QTableWidget;
class QTimer;
class TFindF;
class TSerialF;
class TMainCore;
class TTabelF;
class TUpdateParamF;
class TUserPrompt;
struct TSettings;

class TKeyboardF : public QWidget {
    Q_OBJECT
public:
    // The window is a tool window of parent (the main window).
    TKeyboardF(QWidget* parent, TMainCore& core, TUserPrompt& prompt);

    TParamList List;
    // The one parameter editor of the program, created by its owner on first use.
    std::function<TUpdateParamF*()> EditorWindow;
    // The database editor and the search, likewise.
    std::function<TTabelF*()> TableWindow;
    std::function<TFindF*()> FindWindow;
    // The read-out and export, likewise.
    std::function<TSerialF*()> ReadoutWindow;

    QComboBox* ComboBox1;
    QPushButton* Button1; // <<<
    QPushButton* Button2; // >>>
    QPushButton* But_Find;
    QPushButton* But_Paramt;
    QPushButton* But_Edit;
    QTableWidget* PGrid;
    QTimer* Timer1;

    // Shows the list for the current device.
    void FormShow();
    // Opens the editor, modal, for the value in the grid cell.
    void PGridDblClick(int row, int col);
    // "查找": the search for the listed drive's series.
    void But_FindClick();
    // "编辑数据库": the database editor on the selected row's record.
    void But_EditClick();
    // "导出参数": the read-out of the listed drive, modal.
    void But_ParamtClick();
    // The size, group and column widths as the settings keep them.
    void StoreLayout(TSettings& settings) const;

protected:
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showTitle();
    void fillGroups();
    void fillRows();
    void showValues();
    void paintRow(int row);

    TMainCore& FCore;
    TUserPrompt& FPrompt;
    bool FLayoutRead = false;
};
