#pragma once
// The small dialog that changes one item of a monitor panel's grid: its name, the monitor
// word it shows and its dot code, stored in inf_Grid for the panel's series.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TParamDb;
class TUserPrompt;

class TDisplayParaF : public QDialog {
    Q_OBJECT
public:
    TDisplayParaF(QWidget* parent, TParamDb& db, bool english, TUserPrompt& prompt);

    QLineEdit* Edit1;     // the item's name
    QComboBox* ComboBox1; // the monitor word, one line per word of the device's monitor data
    QLineEdit* Edit3;     // the dot code
    QPushButton* Button1; // save

    QString invType;    // series of the panel being edited
    int ItemNo = 0;     // the item edited, 1..12
    bool Saved = false; // set by a save
    int ListLength = 0; // monitor-data length ComboBox1 was built for

    void Button1Click();

private:
    TParamDb& FDb;
    TUserPrompt& FPrompt;
};
