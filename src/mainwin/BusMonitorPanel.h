#pragma once
// The bus monitor panel Pa_Debug: port and baud choice, the port button and its indicator,
// the timing fields, the traffic list and the manual send. It floats on the desktop and has
// no caption bar; the main window wires its controls.

#include <QComboBox>
#include <QFrame>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// A port box that asks for its list the first time it is opened.
class TPortComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    std::function<void()> OnBeforePopup;
    void showPopup() override;
};

class TBusMonitorPanel : public QFrame {
    Q_OBJECT
public:
    explicit TBusMonitorPanel(QWidget* parent);

    TPortComboBox* ComB_COM;
    QComboBox* ComB_BaudR;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Lab_COM;
    // What the open port reaches, beside a serial line: a device server or a gateway.
    QLabel* Lab_PortKind;
    QPushButton* But_COM;
    QCheckBox* ChB_Rece;
    QLineEdit* Edit2;
    QCheckBox* ChB_FastSend;
    QLineEdit* Edit1;
    QPushButton* Button3;
    QCheckBox* ChB_Send;
    QPushButton* Button1;
    QPushButton* Button6;
    QLabel* Label4;
    QLabel* Lab_Rec;
    // How the frames received fared against their requests, each reason counted apart.
    QLabel* Lab_Checks;
    QPushButton* Button2;
    QPlainTextEdit* Memo1;
    QLineEdit* Ed_Send;
    QPushButton* But_Send;
    QCheckBox* ChB_Ten;
    QCheckBox* ChB_CRC;

    // Indicator and button caption of an open or a closed port.
    void ShowPortState(bool open, bool english, const QString& portName = {});
    // The captions in the chosen language.
    void SetTexts(bool english);
};
