#include "BusMonitorPanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
template <typename T> T* named(T* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
} // namespace

void TPortComboBox::showPopup() {
    if (OnBeforePopup) OnBeforePopup();
    QComboBox::showPopup();
}

TBusMonitorPanel::TBusMonitorPanel(QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("Pa_Debug"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
    setMouseTracking(true);

    ComB_COM = named(new TPortComboBox(this), "ComB_COM");
    ComB_COM->setEditable(true); // a pseudo-terminal or a device link can be typed in
    ComB_COM->setMinimumWidth(150);
    ComB_BaudR = named(new QComboBox(this), "ComB_BaudR");
    ComB_BaudR->setEditable(true);
    for (int baud : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        ComB_BaudR->addItem(QString::number(baud));
    Label1 = named(new QLabel(QStringLiteral("串口:"), this), "Label1");
    Label2 = named(new QLabel(QStringLiteral("波特率:"), this), "Label2");
    Lab_COM = named(new QLabel(QStringLiteral("●"), this), "Lab_COM");
    QFont big = Lab_COM->font();
    big.setPixelSize(22);
    Lab_COM->setFont(big);
    But_COM = named(new QPushButton(QStringLiteral("打开"), this), "But_COM");
    ChB_Rece = named(new QCheckBox(QStringLiteral("显示串口接收数据。  串口超时时间(ms)"), this),
                     "ChB_Rece");
    Edit2 = named(new QLineEdit(this), "Edit2");
    ChB_FastSend =
        named(new QCheckBox(QStringLiteral("快速发送，没有间隔。设置间隔时间(ms)"), this),
              "ChB_FastSend");
    Edit1 = named(new QLineEdit(this), "Edit1");
    for (QLineEdit* e : {Edit1, Edit2}) e->setMaximumWidth(70);
    Button3 = named(new QPushButton(QStringLiteral("设置"), this), "Button3");
    ChB_Send = named(new QCheckBox(QStringLiteral("显示串口发送数据"), this), "ChB_Send");
    Button1 = named(new QPushButton(QStringLiteral("清空"), this), "Button1");
    Button6 = named(new QPushButton(QStringLiteral("清零"), this), "Button6");
    Label4 = named(new QLabel(QStringLiteral("接收:"), this), "Label4");
    Lab_Rec = named(new QLabel(QStringLiteral("0"), this), "Lab_Rec");
    Lab_Rec->setMinimumWidth(60);
    Button2 = named(new QPushButton(QStringLiteral("X"), this), "Button2");
    Button2->setFixedSize(28, 28);
    Memo1 = named(new QPlainTextEdit(this), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPixelSize(14);
    Memo1->setFont(mono);
    Ed_Send = named(new QLineEdit(this), "Ed_Send");
    Ed_Send->setFont(mono);
    But_Send = named(new QPushButton(QStringLiteral("发送"), this), "But_Send");
    ChB_Ten = named(new QCheckBox(QStringLiteral("十进制"), this), "ChB_Ten");
    ChB_CRC = named(new QCheckBox(QStringLiteral("CRC校验"), this), "ChB_CRC");
    ChB_CRC->setChecked(true);

    auto* top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addWidget(ComB_COM);
    top->addWidget(Label2);
    top->addWidget(ComB_BaudR);
    top->addWidget(Lab_COM);
    top->addWidget(But_COM);
    top->addStretch();
    top->addWidget(Button2);

    auto* timing = new QGridLayout;
    timing->addWidget(ChB_Rece, 0, 0);
    timing->addWidget(Edit2, 0, 1);
    timing->addWidget(ChB_FastSend, 1, 0);
    timing->addWidget(Edit1, 1, 1);
    timing->addWidget(Button3, 0, 2, 2, 1);
    timing->setColumnStretch(3, 1);

    auto* listRow = new QHBoxLayout;
    listRow->addWidget(ChB_Send);
    listRow->addWidget(Button1);
    listRow->addWidget(Button6);
    listRow->addStretch();
    listRow->addWidget(Label4);
    listRow->addWidget(Lab_Rec);

    auto* sendRow = new QHBoxLayout;
    sendRow->addWidget(Ed_Send, 1);
    sendRow->addWidget(ChB_Ten);
    sendRow->addWidget(ChB_CRC);
    sendRow->addWidget(But_Send);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 6, 8, 8);
    v->addLayout(top);
    v->addLayout(timing);
    v->addLayout(listRow);
    v->addWidget(Memo1, 1);
    v->addLayout(sendRow);
    resize(640, 400);
}

void TBusMonitorPanel::ShowPortState(bool open, bool english) {
    Lab_COM->setStyleSheet(open ? QStringLiteral("color: lime;")
                                : QStringLiteral("color: maroon;"));
    But_COM->setText(open ? (english ? QStringLiteral("Off") : QStringLiteral("关闭"))
                          : (english ? QStringLiteral("On") : QStringLiteral("打开")));
}

void TBusMonitorPanel::ShowEnglish() {
    ChB_Ten->setText(QStringLiteral("Send Dec"));
    ChB_CRC->setText(QStringLiteral("CRC check"));
    Button3->setText(QStringLiteral("Save"));
    Label1->setText(QStringLiteral("Port"));
    Label2->setText(QStringLiteral("Baud"));
    Label4->setText(QStringLiteral("receives"));
    ChB_Send->setText(QStringLiteral("show send data"));
    ChB_Rece->setText(QStringLiteral("show receive data.overtime(ms)"));
    ChB_FastSend->setText(QStringLiteral("send not interval.set time(ms)"));
    Button1->setText(QStringLiteral("Clear"));
    Button6->setText(QStringLiteral("Zero"));
    But_Send->setText(QStringLiteral("Send"));
}
