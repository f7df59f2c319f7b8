#pragma once
// The layout dialog: the desktop's background picture and its stretch, a maximised start, the
// language and the drag mode. Shown modally; closes after its save question either way.

#include "LayoutLogic.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TUserPrompt;

class TLayoutF : public QDialog {
    Q_OBJECT
public:
    TLayoutF(QWidget* parent, TMainCore& core, TDesktop& desktop, TUserPrompt& prompt);

    QLineEdit* Edit1;     // background picture below Lst/
    QCheckBox* CheckBox1; // stretch
    QCheckBox* CheckBox3; // maximised start
    QCheckBox* ChB_English;
    QCheckBox* ChB_LabelNames;
    QCheckBox* CheckBox2; // drag mode
    QPushButton* Button1; // save

    TLayoutLogic Logic;
    // The main window applies what was saved.
    std::function<void(const TLayoutValues&)> OnSaved;

    // Shows the window modally with the main window's current values.
    void ShowModal(const TLayoutValues& current);
    void FormShow(const TLayoutValues& current);
    void Button1Click();
    TLayoutValues Values() const;

private:
    TMainCore& FCore;
    TUserPrompt& FPrompt;
};
