/*
 * Builds the viewer window and connects its five buttons to the lists of Data. ShowModal is the
 * way in: it sets the drive, refreshes the title and then runs the dialog. Each click reads its
 * list at that moment and adds it below what the memo already holds. Nothing here empties the
 * memo, so earlier lists stay for comparison.
 */
#include "DebugDataF.h"

#include "widgets/Named.h"
#include "widgets/UserPrompt.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TDebugDataF::TDebugDataF(QWidget* parent, TMainCore& core, TUserPrompt& prompt)
    : QDialog(parent)
    , Data(core)
    , FPrompt(prompt) {
    setObjectName(QStringLiteral("DebugDataF"));
    // The program's font, as every window has it.
    setAttribute(Qt::WA_WindowPropagation);
    resize(560, 420);
    Memo1 = Named(new QPlainTextEdit(this), "Memo1");
    // Without wrapping, each record stays on one row and long ones scroll sideways.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    const auto button = [this](const char* name, const char* caption) {
        return Named(new QPushButton(QString::fromLatin1(caption), this), name);
    };
    Button1 = button("Button1", "internal memory");
    Button2 = button("Button2", "Serial buf");
    Button3 = button("Button3", "TModbusS");
    Button4 = button("Button4", "Serial Idel Send");
    Button5 = button("Button5", "Grid_Data");
    connect(Button1, &QPushButton::clicked, this, [this] { append(Data.InternalMemory()); });
    connect(Button2, &QPushButton::clicked, this, [this] { append(Data.SerialBuf()); });
    connect(Button3, &QPushButton::clicked, this, [this] { append(Data.ModbusS()); });
    connect(Button4, &QPushButton::clicked, this, [this] { append(Data.IdelSend()); });
    connect(Button5, &QPushButton::clicked, this, [this] { append(Data.GridData()); });

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Button1, Button2, Button3, Button4, Button5}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    // The stretch of 1 gives the memo the height gained when the window grows.
    layout->addWidget(Memo1, 1);
}

void TDebugDataF::ShowModal(TDeviceClass* dev) {
    // The drive must be set before FormShow, which takes the title from it.
    Data.D2 = dev;
    FormShow();
    FPrompt.RunModal(*this);
}

void TDebugDataF::FormShow() {
    setWindowTitle(Data.Caption());
}

void TDebugDataF::append(const QStringList& lines) {
    // An empty list adds nothing, so a click may leave the memo unchanged.
    for (const QString& line : lines) Memo1->appendPlainText(line);
}
