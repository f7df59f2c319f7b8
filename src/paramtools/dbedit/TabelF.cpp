/*
 * Builds the record window and carries texts between its boxes and Editor, which does the record
 * work. Add, delete and update go through act, which copies the boxes into Editor first and
 * reports the message that comes back. Stepping and refreshing go the other way: Editor moves to a
 * record and showRecord overwrites the boxes. RunModal must set the code and series before the
 * lookup, as Editor searches by them.
 */
#include "TabelF.h"

#include "app/MainCore.h"
#include "common/LangText.h"
#include "widgets/Named.h"
#include "widgets/UserPrompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TTabelF::TTabelF(QWidget* parent, TMainCore& core, TUserPrompt& prompt)
    : QDialog(parent)
    , Editor(core)
    , FPrompt(prompt) {
    setObjectName(QStringLiteral("TabelF"));
    const TLangText text(core.English);
    setWindowTitle(Editor.Title());

    // The dialog is the parent of each control and deletes them with itself.
    Ed_Input = Named(new QLineEdit(this), "Ed_Input");
    Ed_ID = Named(new QLineEdit(this), "Ed_ID");
    CheckBox1 = Named(new QCheckBox(text("十六进制 名称", "HEX  name"), this), "CheckBox1");
    Ed_Name = Named(new QLineEdit(this), "Ed_Name");
    Ed_Default = Named(new QLineEdit(this), "Ed_Default");
    CB_Unit = Named(new QComboBox(this), "CB_Unit");
    // Editable, so that a record's unit missing from the list can still be shown and typed.
    CB_Unit->setEditable(true);
    CB_Unit->addItems(TRecordEditor::Units());
    Ed_Max = Named(new QLineEdit(this), "Ed_Max");
    Ed_Min = Named(new QLineEdit(this), "Ed_Min");
    CBox_Read = Named(new QComboBox(this), "CBox_Read");
    CBox_Read->addItems(TRecordEditor::AttributeLabels(core.English));
    // Shown, never written: the change right of a record is not the editor's to change.
    CBox_Read->setEnabled(false);
    Memo1 = Named(new QPlainTextEdit(this), "Memo1");
    Button1 = Named(new QPushButton(text("添加", "add"), this), "Button1");
    Button2 = Named(new QPushButton(text("删除", "delete"), this), "Button2");
    Button3 = Named(new QPushButton(text("修改", "update"), this), "Button3");
    Button4 = Named(new QPushButton(QStringLiteral("<<"), this), "Button4");
    Button5 = Named(new QPushButton(QStringLiteral(">>"), this), "Button5");
    Button6 = Named(new QPushButton(text("刷新", "reflash"), this), "Button6");
    // Buttons in a QDialog are auto-default: without this, Enter in a line edit would press one,
    // such as add.
    for (QPushButton* b : {Button1, Button2, Button3, Button4, Button5, Button6})
        b->setAutoDefault(false);

    // Two pairs of caption and box per row; the name and the description span the last three
    // columns.
    auto* grid = new QGridLayout;
    auto label = [this](const QString& caption) { return new QLabel(caption, this); };
    grid->addWidget(label(text("功能码:", "F.Code")), 0, 0);
    grid->addWidget(Ed_Input, 0, 1);
    grid->addWidget(label(text("设备地址:", "Address")), 0, 2);
    grid->addWidget(Ed_ID, 0, 3);
    grid->addWidget(CheckBox1, 1, 0);
    grid->addWidget(Ed_Name, 1, 1, 1, 3);
    grid->addWidget(label(text("默认值:", "default")), 2, 0);
    grid->addWidget(Ed_Default, 2, 1);
    grid->addWidget(label(text("单位:", "Unit")), 2, 2);
    grid->addWidget(CB_Unit, 2, 3);
    grid->addWidget(label(text("最大值:", "Max: ")), 3, 0);
    grid->addWidget(Ed_Max, 3, 1);
    grid->addWidget(label(text("最小值:", "Min: ")), 3, 2);
    grid->addWidget(Ed_Min, 3, 3);
    grid->addWidget(label(text("参数属性:", "Property")), 4, 0);
    grid->addWidget(CBox_Read, 4, 1);
    grid->addWidget(label(text("详细描述:", "DetailDesc:")), 5, 0, Qt::AlignTop);
    grid->addWidget(Memo1, 5, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Button1, Button2, Button3, Button4, Button5, Button6})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);
    resize(560, 420);

    // The boxes are taken first, or showRecord would put back the old texts over unsaved edits.
    // SetHex rebuilds the address from w_CMDA, so 256 becomes 0100. The signal is clicked, not
    // toggled, so setChecked in showRecord does not start this again.
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) {
        takeBoxes();
        Editor.SetHex(on);
        showRecord();
    });
    connect(Button1, &QPushButton::clicked, this, [this] { act(&TRecordEditor::Add); });
    connect(Button2, &QPushButton::clicked, this, [this] { act(&TRecordEditor::Delete); });
    connect(Button3, &QPushButton::clicked, this, [this] { act(&TRecordEditor::Update); });
    // No takeBoxes here: edits not saved are dropped when the boxes are refilled.
    connect(Button4, &QPushButton::clicked, this, [this] {
        Editor.PriorRecord();
        showRecord();
    });
    connect(Button5, &QPushButton::clicked, this, [this] {
        Editor.NextRecord();
        showRecord();
    });
    // Looks up sPNO, the code the window was opened with, not one typed or stepped to since.
    connect(Button6, &QPushButton::clicked, this, [this] {
        Editor.LocateRecord();
        showRecord();
    });
}

void TTabelF::RunModal(const QString& code, const QString& series) {
    Editor.sPNO = code;
    Editor.sType = series;
    // LocateRecord leaves the code box alone when it finds no record, so the code is set here to
    // show in that case too.
    Editor.Ed_Input = code;
    Editor.LocateRecord();
    showRecord();
    FPrompt.RunModal(*this);
}

// The change right is not taken, and w_CMDA keeps the address of the record last shown or added:
// Update compares the typed address with it and refuses a different one.
void TTabelF::takeBoxes() {
    TRecordEditor& e = Editor;
    e.Ed_Input = Ed_Input->text();
    e.Ed_ID = Ed_ID->text();
    e.Hex = CheckBox1->isChecked();
    e.Ed_Name = Ed_Name->text();
    e.Ed_Default = Ed_Default->text();
    e.CB_Unit = CB_Unit->currentText();
    e.Ed_Max = Ed_Max->text();
    e.Ed_Min = Ed_Min->text();
    e.Memo1 = Memo1->toPlainText();
}

void TTabelF::showRecord() {
    const TRecordEditor& e = Editor;
    Ed_Input->setText(e.Ed_Input);
    Ed_ID->setText(e.Ed_ID);
    CheckBox1->setChecked(e.Hex);
    Ed_Name->setText(e.Ed_Name);
    Ed_Default->setText(e.Ed_Default);
    CB_Unit->setCurrentText(e.CB_Unit);
    Ed_Max->setText(e.Ed_Max);
    Ed_Min->setText(e.Ed_Min);
    // Index -1, set when no record was found, leaves the list without a selection.
    CBox_Read->setCurrentIndex(e.AttributeIndex);
    Memo1->setPlainText(e.Memo1);
}

// The action reads its input from Editor, so the boxes are taken before it runs. They are not
// refilled afterwards: what was typed stays after a refusal and can be corrected. An empty
// message, as after a question answered no, shows nothing.
void TTabelF::act(QString (TRecordEditor::*action)(const TRecordEditor::TAsk&)) {
    takeBoxes();
    const QString message =
        (Editor.*action)([this](const QString& question) { return FPrompt.AskYesNo(question); });
    if (!message.isEmpty()) FPrompt.ShowMessage(message);
}
