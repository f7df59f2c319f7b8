/*
 * Builds the bus monitor's controls and lays them out, and does nothing with the bus itself: the
 * main window connects the buttons and feeds the list. Captions come from two places. SetTexts
 * writes those that depend on the language alone, ShowPortState those that depend on the port as
 * well, so a change of language has to call both.
 */
#include "BusMonitorPanel.h"

#include "common/LangText.h"
#include "link/LinePort.h"
#include "widgets/Named.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The callback runs before the base class opens the list, so ports it adds are already in the list
// the user sees. An unset callback is skipped, since calling an empty std::function throws.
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
    // Mouse moves then arrive with no button held, which a reaction to hovering over the panel
    // depends on.
    setMouseTracking(true);

    ComB_COM = Named(new TPortComboBox(this), "ComB_COM");
    ComB_COM->setEditable(true); // a pseudo-terminal or a device link can be typed in
    ComB_COM->setMinimumWidth(150);
    ComB_BaudR = Named(new QComboBox(this), "ComB_BaudR");
    ComB_BaudR->setEditable(true);
    // The first item added to an empty box becomes its current one, so 1200 shows until the main
    // window puts the saved rate in. The box is editable, so other rates can be typed.
    for (int baud : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        ComB_BaudR->addItem(QString::number(baud));
    Label1 = Named(new QLabel(this), "Label1");
    Label2 = Named(new QLabel(this), "Label2");
    // The indicator is a character, not a picture: ShowPortState changes its text colour.
    Lab_COM = Named(new QLabel(QStringLiteral("●"), this), "Lab_COM");
    QFont big = Lab_COM->font();
    big.setPixelSize(22);
    Lab_COM->setFont(big);
    Lab_PortKind = Named(new QLabel(this), "Lab_PortKind");
    But_COM = Named(new QPushButton(QStringLiteral("打开"), this), "But_COM");
    ChB_Rece = Named(new QCheckBox(this), "ChB_Rece");
    Edit2 = Named(new QLineEdit(this), "Edit2");
    ChB_FastSend = Named(new QCheckBox(this), "ChB_FastSend");
    Edit1 = Named(new QLineEdit(this), "Edit1");
    for (QLineEdit* e : {Edit1, Edit2}) e->setMaximumWidth(70);
    Button3 = Named(new QPushButton(this), "Button3");
    ChB_Send = Named(new QCheckBox(this), "ChB_Send");
    Button1 = Named(new QPushButton(this), "Button1");
    Button6 = Named(new QPushButton(this), "Button6");
    Label4 = Named(new QLabel(this), "Label4");
    Lab_Rec = Named(new QLabel(QStringLiteral("0"), this), "Lab_Rec");
    Lab_Rec->setMinimumWidth(60);
    Lab_Checks = Named(new QLabel(this), "Lab_Checks");
    Lab_Checks->setWordWrap(true);
    Button2 = Named(new QPushButton(QStringLiteral("X"), this), "Button2");
    Button2->setFixedSize(28, 28);
    Memo1 = Named(new QPlainTextEdit(this), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Monospace"));
    // Where no family called Monospace exists, the hint makes Qt pick another typewriter-style
    // font, so bytes in the list still line up.
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPixelSize(14);
    Memo1->setFont(mono);
    Ed_Send = Named(new QLineEdit(this), "Ed_Send");
    Ed_Send->setFont(mono);
    But_Send = Named(new QPushButton(this), "But_Send");
    ChB_Ten = Named(new QCheckBox(this), "ChB_Ten");
    ChB_CRC = Named(new QCheckBox(this), "ChB_CRC");
    ChB_CRC->setChecked(true);

    auto* top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addWidget(ComB_COM);
    top->addWidget(Label2);
    top->addWidget(ComB_BaudR);
    top->addWidget(Lab_COM);
    top->addWidget(Lab_PortKind);
    top->addWidget(But_COM);
    top->addStretch();
    top->addWidget(Button2);

    // The edit numbers run against the rows: Edit2 holds the receive timeout in row 0, Edit1 the
    // send interval in row 1. Button3 spans both rows because it applies both fields.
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

    // The controls already belong to the panel as their parent; the layouts pass to it through v.
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 6, 8, 8);
    v->addLayout(top);
    v->addLayout(timing);
    v->addLayout(listRow);
    v->addWidget(Lab_Checks);
    // The stretch of 1 gives the list the height left over when the panel grows.
    v->addWidget(Memo1, 1);
    v->addLayout(sendRow);
    SetTexts(false);
    resize(640, 400);
}

// Both texts start empty, so a closed port or a plain serial line clears the kind and tooltip left
// by an earlier gateway or device server.
void TBusMonitorPanel::ShowPortState(bool open, bool english, const QString& portName) {
    const TLangText text(english);
    QString kind;
    QString why;
    if (open && TLinePort::KindOf(portName) == TLinePort::TKind::Gateway) {
        kind = text("Modbus TCP 网关", "Modbus TCP gateway");
        why = text("请求按 Modbus TCP 发出，单元号为变频器地址；这里按 RTU 帧显示",
                   "requests go out as Modbus TCP with the drive's address as unit id; the "
                   "frames are shown here as RTU");
    } else if (open && TLinePort::KindOf(portName) == TLinePort::TKind::DeviceServer) {
        kind = text("串口服务器", "device server");
        why = text("RTU 帧经 TCP 原样传送，波特率是服务器自己的设置",
                   "RTU frames over TCP as they are; the baud rate is the server's own setting");
    }
    Lab_PortKind->setToolTip(why);
    Lab_PortKind->setText(kind);
    Lab_COM->setStyleSheet(open ? QStringLiteral("color: lime;")
                                : QStringLiteral("color: maroon;"));
    // The caption names what a click will do, not the present state: an open port shows "Off".
    But_COM->setText(open ? LangText(english, "关闭", "Off") : LangText(english, "打开", "On"));
}

// Each pair is Chinese first, English second.
void TBusMonitorPanel::SetTexts(bool english) {
    const TLangText text(english);
    ChB_Ten->setText(text("十进制", "Send Dec"));
    ChB_CRC->setText(text("CRC校验", "CRC check"));
    Button3->setText(text("设置", "Save"));
    Label1->setText(text("串口:", "Port"));
    Label2->setText(text("波特率:", "Baud"));
    Label4->setText(text("接收:", "receives"));
    ChB_Send->setText(text("显示串口发送数据", "show send data"));
    ChB_Rece->setText(
        text("显示串口接收数据。  串口超时时间(ms)", "show receive data.overtime(ms)"));
    ChB_FastSend->setText(
        text("快速发送，没有间隔。设置间隔时间(ms)", "send not interval.set time(ms)"));
    Button1->setText(text("清空", "Clear"));
    Button6->setText(text("清零", "Zero"));
    But_Send->setText(text("发送", "Send"));
}
