/*
 * Shows the layout settings for editing and hands them on once the user confirms. FormShow()
 * copies the caller's values into the widgets; Button1Click() reads them back through Values(),
 * has Logic store them and passes the same values to OnSaved. Drag mode stands apart: it is no
 * part of TLayoutValues, and its box acts on the desktop as soon as it is toggled.
 */
#include "LayoutF.h"

#include "app/MainCore.h"
#include "common/LangText.h"
#include "widgets/Named.h"
#include "widgets/UserPrompt.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TLayoutF::TLayoutF(QWidget* parent, TMainCore& core, TDesktop& desktop, TUserPrompt& prompt)
    : QDialog(parent)
    , Logic(core, desktop)
    , FCore(core)
    , FPrompt(prompt) {
    setObjectName(QStringLiteral("LayoutF"));
    // The program's font, as every window has it.
    setAttribute(Qt::WA_WindowPropagation);
    const TLangText text(core.English);
    setWindowTitle(text("布局窗口", "Layout seting"));

    auto* label1 =
        Named(new QLabel(text("桌面背景图片(jpg)：   Lst/", "Desktop Background Pictures"), this),
              "Label1");
    Edit1 = Named(new QLineEdit(this), "Edit1");
    Edit1->setMinimumWidth(220);
    CheckBox1 = Named(new QCheckBox(text("图片拉伸", "picture stretch"), this), "CheckBox1");
    CheckBox3 = Named(new QCheckBox(text("主窗口启动时最大化", "Maximize the main Desktop"), this),
                      "CheckBox3");
    // This caption does not go through text(), so it reads the same in both languages.
    ChB_English = Named(new QCheckBox(QStringLiteral("Show English"), this), "ChB_English");
    ChB_LabelNames = Named(
        new QCheckBox(text("数据框显示数值名称", "show the value's name on each label"), this),
        "ChB_LabelNames");
    CheckBox2 = Named(new QCheckBox(text("修改桌面动画图片及显示数据的位置",
                                         "move the location of pictures and display label"),
                                    this),
                      "CheckBox2");
    // Takes effect without the save question, and answering no to that question does not undo it.
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) { Logic.SetDragMode(on); });
    Button1 = Named(new QPushButton(text("保存", "save"), this), "Button1");
    connect(Button1, &QPushButton::clicked, this, &TLayoutF::Button1Click);

    auto* picture = new QHBoxLayout;
    picture->addWidget(label1);
    picture->addWidget(Edit1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(picture);
    layout->addWidget(CheckBox1);
    layout->addWidget(CheckBox3);
    layout->addWidget(ChB_English);
    layout->addWidget(ChB_LabelNames);
    layout->addWidget(CheckBox2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    layout->addLayout(buttons);
}

void TLayoutF::ShowModal(const TLayoutValues& current) {
    FormShow(current);
    FPrompt.RunModal(*this);
}

void TLayoutF::FormShow(const TLayoutValues& current) {
    // Read from the desktop and not from current, since the label dialog can switch the same flag.
    CheckBox2->setChecked(Logic.DragMode());
    Edit1->setText(current.Background);
    CheckBox1->setChecked(current.Stretch);
    CheckBox3->setChecked(current.FormMax);
    ChB_English->setChecked(current.English);
    ChB_LabelNames->setChecked(current.LabelNames);
}

TLayoutValues TLayoutF::Values() const {
    TLayoutValues v;
    // Blanks around the file name are dropped; a field of blanks gives an empty name.
    v.Background = Edit1->text().trimmed();
    v.Stretch = CheckBox1->isChecked();
    v.FormMax = CheckBox3->isChecked();
    v.English = ChB_English->isChecked();
    v.LabelNames = ChB_LabelNames->isChecked();
    return v;
}

void TLayoutF::Button1Click() {
    if (FPrompt.AskYesNo(
            LangText(FCore.English, "确定要保存配置吗？", "sure to save the configuration？"))) {
        const TLayoutValues v = Values();
        if (const TResult saved = Logic.Save(v); !saved) FPrompt.ShowMessage(saved.Message());
        // Called after a failed save too: Logic.Save() has by then set the new values in memory.
        // The check is needed because calling an empty std::function throws.
        if (OnSaved) OnSaved(v);
    }
    // Reached after a no as well; the edits are then dropped, as FormShow() fills the fields again
    // at the next showing.
    accept();
}
