#include "DisplayParaF.h"

#include "MonitorGridItems.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

TDisplayParaF::TDisplayParaF(QWidget* parent, TParamDb& db, bool english)
    : QDialog(parent)
    , FDb(db) {
    setObjectName(QStringLiteral("DisplayParaF"));
    setWindowTitle(english ? QStringLiteral("update monitor parameter")
                           : QStringLiteral("修改参数"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    Edit3 = new QLineEdit(this);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Button1 = new QPushButton(english ? QStringLiteral("Save") : QStringLiteral("保存"), this);
    Button1->setObjectName(QStringLiteral("Button1"));

    auto* form = new QFormLayout;
    form->addRow(english ? QStringLiteral("title name") : QStringLiteral("标题名称："), Edit1);
    form->addRow(english ? QStringLiteral("receive address") : QStringLiteral("接收数组的地址："),
                 ComboBox1);
    form->addRow(english ? QStringLiteral("display dot") : QStringLiteral("数据显示小数位："),
                 Edit3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Button1, 0, Qt::AlignRight);
    resize(340, 150);

    ShowMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
    connect(Button1, &QPushButton::clicked, this, &TDisplayParaF::Button1Click);
}

void TDisplayParaF::Button1Click() {
    const int ind = ComboBox1->currentIndex();
    if (ind < 0) return;
    bool ok = false;
    const uint dot = Edit3->text().trimmed().toUInt(&ok);
    // The dot code is kept as one byte.
    if (!ok || dot > 255) {
        ShowMessage(QStringLiteral("'%1' is not a valid integer value").arg(Edit3->text()));
        return;
    }
    QString error;
    if (!SaveMonitorGridItem(FDb, invType, ItemNo, Edit1->text(), ind, static_cast<int>(dot),
                             error)) {
        ShowMessage(QStringLiteral("Database ") + error);
        return;
    }
    Saved = true;
    accept();
}
