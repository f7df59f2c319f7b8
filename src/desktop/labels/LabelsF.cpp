/*
 * Builds the label dialog and carries text between its widgets and Logic, which holds the rules.
 * The button handlers gather the widgets into a TLabelFields through Fields(), hand it to Logic,
 * then refill the list or show a message. Picking a list line loads that label into the fields,
 * and Logic remembers it as the target. The lines of the value box follow from the address, index
 * and dot fields and are rebuilt when those change, so code that fills these widgets blocks their
 * signals and leaves the handlers to the user's own changes.
 */
#include "LabelsF.h"

#include "app/MainCore.h"
#include "common/LangText.h"
#include "desktop/Desktop.h"
#include "widgets/Named.h"
#include "widgets/UserPrompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TLabelsF::TLabelsF(QWidget* parent, TMainCore& core, TDesktop& desktop, TUserPrompt& prompt)
    : QDialog(parent)
    , Logic(core, desktop)
    , FCore(core)
    , FDesktop(desktop)
    , FPrompt(prompt) {
    setObjectName(QStringLiteral("LabelsF"));
    // The program's font, as every window has it.
    setAttribute(Qt::WA_WindowPropagation);
    const TLangText text(core.English);
    setWindowTitle(text("桌面监视数据显示管理", "Desktop Label of inverter display management"));

    ListBox1 = Named(new QListWidget(this), "ListBox1");
    ListBox1->setMinimumWidth(200);
    // A list that takes the focus chooses its first line by itself, and the fields would show
    // a label the user did not pick: a line is chosen by clicking.
    ListBox1->setFocusPolicy(Qt::NoFocus);
    // Row -1 means that no line is current; ignoring it leaves the fields and the remembered
    // target as they were.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) SelectLabel(row);
    });

    Button1 = Named(new QPushButton(text("添加", "Add"), this), "Button1");
    Button2 = Named(new QPushButton(text("删除", "Delete"), this), "Button2");
    Button3 = Named(new QPushButton(text("修改", "Update"), this), "Button3");
    connect(Button1, &QPushButton::clicked, this, &TLabelsF::AddLabel);
    connect(Button2, &QPushButton::clicked, this, &TLabelsF::DeleteLabel);
    connect(Button3, &QPushButton::clicked, this, &TLabelsF::UpdateLabel);
    CheckBox1 = Named(new QCheckBox(text("拖动位置", "move location"), this), "CheckBox1");
    // The desktop follows the box at once, with no button to confirm it.
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) { FDesktop.UpdateLayout = on; });

    const auto edit = [this](const char* name) { return Named(new QLineEdit(this), name); };
    Ed_Left = edit("Ed_Left");
    Ed_Top = edit("Ed_Top");
    Ed_Size = edit("Ed_Size");
    Ed_Ind = edit("Ed_Ind");
    Ed_Dot = edit("Ed_Dot");
    Ed_Addr = edit("Ed_Addr");
    Combo_Color = Named(new QComboBox(this), "Combo_Color");
    Combo_Color->addItems(ColorNames());
    Combo_Value = Named(new QComboBox(this), "Combo_Value");
    Combo_Value->setMinimumContentsLength(16);
    // The list is rebuilt whenever the fields change, with its signals blocked: a change seen
    // here is the user's choice.
    connect(Combo_Value, &QComboBox::currentIndexChanged, this,
            [this](int row) { SetFields(Logic.ChooseValue(Fields(), row)); });
    // Only these three fields decide which values are offered and which one is current; place,
    // size and colour need no rebuild.
    for (QLineEdit* e : {Ed_Addr, Ed_Ind, Ed_Dot})
        connect(e, &QLineEdit::textChanged, this, &TLabelsF::showValueChoices);

    auto* fields = new QGridLayout;
    const auto row = [this, fields](int r, const char* name, const QString& caption, QWidget* w) {
        fields->addWidget(Named(new QLabel(caption, this), name), r, 0);
        fields->addWidget(w, r, 1);
    };
    row(0, "Label8", text("设备地址:", "Modbus Address"), Ed_Addr);
    row(1, "Label9", text("监视数据:", "monitored value"), Combo_Value);
    row(2, "Label6", text("接收数组的地址：", "memory index"), Ed_Ind);
    row(3, "Label7", text("数据显示小数位：", "display dot"), Ed_Dot);
    row(4, "Label4", text("字位置Left:", "font Left:"), Ed_Left);
    row(5, "Label5", text("字位置Top:", "font Top:"), Ed_Top);
    row(6, "Label1", text("字体尺寸:", "font size"), Ed_Size);
    row(7, "Label2", text("字体颜色:", "font color"), Combo_Color);
    fields->addWidget(CheckBox1, 8, 0, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addStretch();
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(ListBox1, 1);
    layout->addLayout(right);

    // The fields start from the drives known at construction. FormShow() does not reset them, so a
    // later showing finds the texts last left here.
    SetFields(Logic.DefaultFields());
}

void TLabelsF::ShowModal() {
    FormShow();
    FPrompt.RunModal(*this);
}

// Logic.Refresh() has to come first: the list and the value box both take their names from the
// cache it empties, and would otherwise show those of the last showing.
void TLabelsF::FormShow() {
    Logic.Refresh();
    fillList();
    showValueChoices();
    // If this changes the box, its toggled handler only writes the same value back to the desktop.
    CheckBox1->setChecked(FDesktop.UpdateLayout);
    Ed_Addr->setFocus();
}

void TLabelsF::fillList(int row) {
    // Clearing and refilling would otherwise report row changes and run SelectLabel(), which
    // overwrites what the user typed.
    const QSignalBlocker block(ListBox1);
    ListBox1->clear();
    ListBox1->addItems(Logic.ListLines());
    // Unless asked otherwise no line shows as selected; an earlier selection stays the target
    // until another line is chosen.
    ListBox1->setCurrentRow(row);
}

void TLabelsF::showValueChoices() {
    const TValueChoices c = Logic.ValueChoices(Fields());
    // Without the block, clear() and addItems() would look like a choice by the user:
    // ChooseValue() would run, and SetFields() would lead back here.
    const QSignalBlocker block(Combo_Value);
    Combo_Value->clear();
    Combo_Value->addItems(c.Lines);
    // Qt makes the first item current when items are added to an empty box, so -1 has to be set
    // for the box to show nothing.
    Combo_Value->setCurrentIndex(c.Current);
}

void TLabelsF::SelectLabel(int row) {
    SetFields(Logic.Select(row));
}

// The texts go out unconverted and may be empty or half typed; Logic checks them. Combo_Value is
// not read, because a choice made there already stands in Ed_Ind and Ed_Dot.
TLabelFields TLabelsF::Fields() const {
    TLabelFields f;
    f.Left = Ed_Left->text();
    f.Top = Ed_Top->text();
    f.Size = Ed_Size->text();
    f.Index = Ed_Ind->text();
    f.Dot = Ed_Dot->text();
    f.Address = Ed_Addr->text();
    f.ColorIndex = Combo_Color->currentIndex();
    return f;
}

void TLabelsF::SetFields(const TLabelFields& f) {
    // One rebuild of the value list for all the fields, not one for each.
    const QSignalBlocker blockAddr(Ed_Addr), blockInd(Ed_Ind), blockDot(Ed_Dot);
    Ed_Left->setText(f.Left);
    Ed_Top->setText(f.Top);
    Ed_Size->setText(f.Size);
    Ed_Ind->setText(f.Index);
    Ed_Dot->setText(f.Dot);
    Ed_Addr->setText(f.Address);
    Combo_Color->setCurrentIndex(f.ColorIndex);
    // The three blocked fields could not start this themselves; it runs once they all hold their
    // new texts.
    showValueChoices();
}

// The fields are read once before the question, so that the user is not asked to confirm something
// that cannot be added. The label read here is dropped; Logic.Add() reads the fields again.
void TLabelsF::AddLabel() {
    TDeskLabel check;
    if (const TResult r = Logic.ReadFields(Fields(), check); !r) {
        FPrompt.ShowMessage(r.Message());
        return;
    }
    if (!FPrompt.AskYesNo(LangText(FCore.English, "确定要将当前的信息加入一个新的数据显示框吗？",
                                   "Add a new display label with these settings?")))
        return;
    if (const TResult r = Logic.Add(Fields()); !r) {
        FPrompt.ShowMessage(r.Message());
        return;
    }
    // No row is passed: the new label is not selected, and a label chosen earlier stays the target
    // of Update.
    fillList();
}

void TLabelsF::DeleteLabel() {
    const TLangText text(FCore.English);
    // This also stops when the label chosen earlier is no longer on the desktop.
    if (!Logic.HasSelection()) {
        FPrompt.ShowMessage(text("请选择显示数据框", "select a display label"));
        return;
    }
    if (!FPrompt.AskYesNo(text("确实要删除这个设备吗？", "delete this display label?"))) return;
    if (const TResult r = Logic.Delete(Fields()); !r) {
        FPrompt.ShowMessage(r.Message());
        return;
    }
    // Showing no line as selected agrees with Logic, which has just forgotten its selection.
    fillList();
}

// Works without a question; a missing selection comes back from Logic as an ordinary failure. The
// current row is read before fillList() clears the list, so the same line is highlighted
// afterwards.
void TLabelsF::UpdateLabel() {
    if (const TResult r = Logic.Update(Fields()); !r) {
        FPrompt.ShowMessage(r.Message());
        return;
    }
    // The line names the label's value, which may have changed.
    fillList(ListBox1->currentRow());
    FPrompt.ShowMessage(LangText(FCore.English, "修改成功", "changed"));
}
