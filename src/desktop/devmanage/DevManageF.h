#pragma once
// Device management: shows one drive's name, address, type, desktop picture and panel
// buttons; adds, changes and deletes drives; steps through them; opens the internal data
// viewer; its box switches the desktop's drag mode. Shown modally.

#include "DevManage.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TDebugDataF;
class TDesktop;
class TUserPrompt;

class TDevManageF : public QDialog {
    Q_OBJECT
public:
    TDevManageF(QWidget* parent, TMainCore& core, TDesktop& desktop, TUserPrompt& prompt);

    QLineEdit* Edit1;                    // name
    QLineEdit* Edit2;                    // Modbus address
    QComboBox* ComboBox1;                // device type
    QComboBox* ComboBox2;                // animation
    QCheckBox* CheckBox1;                // enabled
    std::array<QCheckBox*, 4> CkB_But{}; // CkB_But1..4: the panel buttons
    QLineEdit* Ed_Left;
    QLineEdit* Ed_Top;
    QLineEdit* Ed_Height;
    QLineEdit* Ed_Width;
    QCheckBox* CheckBox2; // drag mode
    QPushButton* Button6; // add
    QPushButton* Button1; // update
    QPushButton* Button2; // delete
    QPushButton* Button3; // next
    QPushButton* Button5; // debug window

    TDevManage Logic;
    TDebugDataF* DebugDataF = nullptr;

    void ShowModal();
    void FormShow();
    void AddDevice();
    void UpdateDevice();
    void DeleteDevice();
    void ShowNextDevice();
    void OpenDebugData();

    TDevFields Fields() const;
    void SetFields(const TDevFields& f);

private:
    void showFields(const std::optional<TDevFields>& f);

    TMainCore& FCore;
    TDesktop& FDesktop;
    TUserPrompt& FPrompt;
    bool FTypeChosen = false;      // the user picked a type since the fields were shown
    bool FAnimationChosen = false; // likewise the picture
};
