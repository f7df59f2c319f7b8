/*
 * Builds the channel dialog and carries texts between its widgets and the TChannelEdit member,
 * which does the lookups, checks and storing. ShowEx prepares the widgets and looks up the
 * channel; later lookups come from the combo box. The buttons collect the field texts and pass
 * them to Edit, and messages it answers go to the prompt.
 */
#include "OscillSetF.h"

#include "app/MainCore.h"
#include "common/LangText.h"
#include "scope/oscill/Oscill.h"
#include "widgets/Named.h"
#include "widgets/UserPrompt.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

TOscillSetF::TOscillSetF(QWidget* parent, TMainCore& core, TOscill& osc, TUserPrompt& prompt)
    : QDialog(parent)
    , Edit(core, osc)
    , FPrompt(prompt) {
    setObjectName(QStringLiteral("OscillSetF"));
    // The captions are chosen once, from the language set when the dialog is constructed.
    const TLangText text(core.English);
    setWindowTitle(text("参数设置", "Channel set"));
    const auto label = [this](const char* name, const QString& caption) {
        return Named(new QLabel(caption, this), name);
    };
    const auto field = [this](const char* name) { return Named(new QLineEdit(this), name); };
    Lab_X = label("Lab_X", text("X轴：", "X axis"));
    CoB_Ms = Named(new QComboBox(this), "CoB_Ms");
    CoB_Ms->addItems(TChannelEdit::Lengths);
    Label1 = label("Label1", text("通道选择：", "Select CH"));
    ComboBox1 = Named(new QComboBox(this), "ComboBox1");
    ComboBox1->setEditable(true);
    // Typed text serves only as a name to look up; confirming it does not add it to the list.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    // The list is filled once, when the dialog is made.
    ComboBox1->addItems(osc.OsciChannels.Names());
    Label3 = label("Label3", text("小数点位：", "bit of dot"));
    Edit1 = field("Edit1");
    Label4 = label("Label4", text("数组地址：", "Array address"));
    Edit2 = field("Edit2");
    Label5 = label("Label5", text("显示单位：", "Display unit"));
    Edit4 = field("Edit4");
    Label2 = label("Label2", text("可调变比：", "Adjustable ratio"));
    Edit3 = field("Edit3");
    Label6 = label("Label6", text("水平位置调整：", "Horizontal position"));
    Edit5 = field("Edit5");
    Button1 = Named(new QPushButton(text("保存设置", "Save set"), this), "Button1");
    Button2 = Named(new QPushButton(text("保存关闭", "Save close"), this), "Button2");
    // In a QDialog, Enter in a field would otherwise press an auto-default button, so confirming a
    // typed channel name could also save the fields.
    for (QPushButton* b : {Button1, Button2}) b->setAutoDefault(false);

    auto* grid = new QGridLayout;
    const std::pair<QLabel*, QWidget*> rows[] = {
        {Lab_X, CoB_Ms}, {Label1, ComboBox1}, {Label3, Edit1}, {Label4, Edit2},
        {Label5, Edit4}, {Label2, Edit3},     {Label6, Edit5}};
    int r = 0;
    // The row number advances with the second widget, so a label and its field share a row.
    for (const auto& [l, w] : rows) {
        grid->addWidget(l, r, 0);
        grid->addWidget(w, r++, 1);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addLayout(buttons);

    // textActivated is emitted for a user's choice only, so setting the entry in ShowEx does not
    // re-window the chart.
    connect(CoB_Ms, &QComboBox::textActivated, this,
            [this](const QString& entry) { Edit.LengthChosen(entry); });
    // A name is looked up once it is chosen from the list or typed and confirmed, not at
    // every key, so typing does not meet "not find Name" half way.
    connect(ComboBox1, &QComboBox::activated, this, &TOscillSetF::channelTextChosen);
    connect(ComboBox1->lineEdit(), &QLineEdit::editingFinished, this,
            &TOscillSetF::channelTextChosen);
    connect(Button1, &QPushButton::clicked, this, &TOscillSetF::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TOscillSetF::Button2Click);
}

void TOscillSetF::ShowEx(int showLen, const QString& channelText) {
    {
        const QSignalBlocker block(CoB_Ms);
        // The box is not editable, so this selects a matching entry. LengthEntry answers an
        // offered one in each case: 1000 gives 1000dot, 1234 falls back to 500dot.
        CoB_Ms->setCurrentText(TChannelEdit::LengthEntry(showLen));
    }
    {
        const QSignalBlocker block(ComboBox1);
        ComboBox1->setEditText(channelText);
    }
    const QString message = Edit.Show(channelText);
    if (!message.isEmpty()) FPrompt.ShowMessage(message);
    // An empty channel text leaves Edit.Position and Edit.Fields alone, so an earlier definition's
    // fields are shown again. With no definition found, the widgets keep their texts.
    if (Edit.Position >= 0) showFields();
}

QString TOscillSetF::ChannelText() const {
    return ComboBox1->currentText();
}

void TOscillSetF::channelTextChosen() {
    const QString message = Edit.ChannelText(ComboBox1->currentText());
    if (!message.isEmpty()) FPrompt.ShowMessage(message);
    // A name not found leaves the fields as they are.
    if (message.isEmpty() && Edit.Position >= 0) showFields();
}

TChannelFields TOscillSetF::fields() const {
    // The values are matched by position to dot, Addr, scale, unit1 and level. The edits are
    // numbered in that order, while the grid shows Edit4 above Edit3.
    return {Edit1->text(), Edit2->text(), Edit3->text(), Edit4->text(), Edit5->text()};
}

void TOscillSetF::showFields() {
    const TChannelFields& f = Edit.Fields;
    Edit1->setText(f.dot);
    Edit2->setText(f.Addr);
    Edit3->setText(f.scale);
    Edit4->setText(f.unit1);
    Edit5->setText(f.level);
}

void TOscillSetF::Button1Click() {
    // A refused save changes neither the definition nor the texts, so the user can correct them in
    // the open dialog.
    if (const QString message = Edit.SaveSet(fields()); !message.isEmpty())
        FPrompt.ShowMessage(message);
}

void TOscillSetF::Button2Click() {
    if (const QString message = Edit.SaveClose(fields()); !message.isEmpty())
        FPrompt.ShowMessage(message);
    // Runs whatever SaveClose answered: after a refused field the message is shown and the dialog
    // still closes, with the definition unchanged.
    accept();
}
