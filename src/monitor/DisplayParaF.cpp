/*
 * Lays out the edit form and stores its content on Save. The caller fills the fields, invType and
 * ItemNo and clears Saved before it runs the dialog, then reads Saved to learn whether to reload.
 * The dialog accepts only after a successful write, so a bad entry or a database error leaves it
 * open with the text as typed.
 */
#include "DisplayParaF.h"

#include "devices/MonitorGridItems.h"
#include "common/LangText.h"
#include "widgets/Named.h"
#include "widgets/UserPrompt.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TDisplayParaF::TDisplayParaF(QWidget* parent, TParamDb& db, bool english, TUserPrompt& prompt)
    : QDialog(parent)
    , FDb(db)
    , FPrompt(prompt) {
    const TLangText text(english);
    setObjectName(QStringLiteral("DisplayParaF"));
    setWindowTitle(text("修改参数", "update monitor parameter"));
    Edit1 = Named(new QLineEdit(this), "Edit1");
    ComboBox1 = Named(new QComboBox(this), "ComboBox1");
    Edit3 = Named(new QLineEdit(this), "Edit3");
    Button1 = Named(new QPushButton(text("保存", "Save"), this), "Button1");

    auto* form = new QFormLayout;
    form->addRow(text("标题名称：", "title name"), Edit1);
    form->addRow(text("接收数组的地址：", "receive address"), ComboBox1);
    form->addRow(text("数据显示小数位：", "display dot"), Edit3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Button1, 0, Qt::AlignRight);
    resize(340, 150);

    connect(Button1, &QPushButton::clicked, this, &TDisplayParaF::Button1Click);
}

void TDisplayParaF::Button1Click() {
    const int ind = ComboBox1->currentIndex();
    // Nothing is selected when the list is empty or the stored position lay beyond it.
    if (ind < 0) return;
    bool ok = false;
    // Spaces around the number are accepted; an empty field, 2.5 or 256 ends in the message below.
    const uint dot = Edit3->text().trimmed().toUInt(&ok);
    // The dot code is kept as one byte.
    if (!ok || dot > 255) {
        FPrompt.ShowMessage(QStringLiteral("'%1' is not a valid integer value").arg(Edit3->text()));
        return;
    }
    const TResult saved =
        SaveMonitorGridItem(FDb, invType, ItemNo, Edit1->text(), ind, static_cast<int>(dot));
    if (!saved) {
        FPrompt.ShowMessage(QStringLiteral("Database ") + saved.Message());
        return;
    }
    Saved = true;
    accept();
}
