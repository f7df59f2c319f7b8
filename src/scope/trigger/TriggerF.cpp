/*
 * Builds the trigger dialog and passes its field texts and list positions to Setup, which does the
 * checking and starting. Double-clicks arrive through an event filter, Enter and the buttons
 * through signals. Apart from cancel, which rejects the dialog directly, the actions end in
 * tell(), which shows the answer's message and closes the dialog if the answer asks for it.
 */
#include "TriggerF.h"

#include "app/MainCore.h"
#include "common/LangText.h"
#include "widgets/Named.h"
#include "widgets/UserPrompt.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TTriggerF::TTriggerF(QWidget* parent, TMainCore& core, TOscill& osc, TUserPrompt& prompt)
    : QDialog(parent)
    , Setup(core, osc)
    , FPrompt(prompt) {
    setObjectName(QStringLiteral("TriggerF"));
    // The language is read once here, so an existing dialog keeps its texts if the setting changes
    // later.
    const TLangText text(core.English);
    setWindowTitle(text("触发设置", "Trigger set"));
    Label4 = Named(
        new QLabel(text("CH1必须是FIV1，CH2必须是FIV2，", "CH1 must be FIV1，CH2 must be FIV2"),
                   this),
        "Label4");
    Label6 = Named(
        new QLabel(text("CH3必须是FIV3，CH4必须是速度", "CH3 must be FIV3，CH4 must be speed"),
                   this),
        "Label6");
    Label1 = Named(new QLabel(text("触发采样间隔µs", "SamplingInterval (µs)"), this), "Label1");
    Edit1 = Named(new QLineEdit(QStringLiteral("100"), this), "Edit1");
    Label2 = Named(new QLabel(text("触发值(V)", "Trigger value"), this), "Label2");
    Edit3 = Named(new QLineEdit(QStringLiteral("5.0"), this), "Edit3");
    Label8 = Named(new QLabel(text("触发通道", "Trigger channel"), this), "Label8");
    CoB_CH = Named(new QComboBox(this), "CoB_CH");
    // The position in this list, 0 for CH1 to 3 for CH4, is what Button1Click hands on, so the
    // order of the entries matters.
    CoB_CH->addItems({"CH1", "CH2", "CH3", "CH4"});
    Label3 = Named(new QLabel(text("触发方向", "Trigger upDown"), this), "Label3");
    ComboBox1 = Named(new QComboBox(this), "ComboBox1");
    ComboBox1->addItems({QStringLiteral("上升沿"), QStringLiteral("下降沿")});
    Button1 = Named(new QPushButton(text("开始触发", "StartTrigger"), this), "Button1");
    Button2 = Named(new QPushButton(text("取消返回", "cancel"), this), "Button2");
    // Enter in a field takes that field; it does not start the capture.
    for (QPushButton* b : {Button1, Button2}) {
        // Push buttons in a QDialog are auto-default, and the dialog would click one when a line
        // edit leaves Enter unhandled.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    Edit1->setToolTip(text("双击或回车写入变频器", "Double-click or Enter writes it to the drive"));
    Edit3->setToolTip(text("双击或回车检查", "Double-click or Enter checks it"));

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edit3, 1, 1);
    grid->addWidget(Label8, 2, 0);
    grid->addWidget(CoB_CH, 2, 1);
    grid->addWidget(Label3, 3, 0);
    grid->addWidget(ComboBox1, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* v = new QVBoxLayout(this);
    v->addWidget(Label4);
    v->addWidget(Label6);
    v->addLayout(grid);
    v->addLayout(buttons);

    // QLineEdit has no double-click signal, so the dialog watches the events of both fields
    // itself.
    Edit1->installEventFilter(this);
    Edit3->installEventFilter(this);
    connect(Edit1, &QLineEdit::returnPressed, this, &TTriggerF::Edit1DblClick);
    connect(Edit3, &QLineEdit::returnPressed, this, &TTriggerF::Edit3DblClick);
    connect(Button1, &QPushButton::clicked, this, &TTriggerF::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

bool TTriggerF::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == Edit1) Edit1DblClick();
        if (watched == Edit3) Edit3DblClick();
    }
    // The double-click is not consumed here, so the field still gets its usual handling, such as
    // selecting a word.
    return QDialog::eventFilter(watched, event);
}

// The message comes before accept(), so the user is told while the dialog is still open. An empty
// message shows nothing.
void TTriggerF::tell(const TTriggerAnswer& answer) {
    if (!answer.Message.isEmpty()) FPrompt.ShowMessage(answer.Message);
    if (answer.Close) accept();
}

// Only checks the level; showing the dialog is left to the caller.
void TTriggerF::ShowEx() {
    tell(Setup.ValidateLevel(Edit3->text()));
}

void TTriggerF::Edit1DblClick() {
    tell(Setup.ApplyInterval(Edit1->text()));
}

void TTriggerF::Edit3DblClick() {
    tell(Setup.ValidateLevel(Edit3->text()));
}

// Both texts are read afresh, so edits not confirmed with Enter or a double-click count too. The
// level goes before the interval; both are strings, so swapping them would still compile.
void TTriggerF::Button1Click() {
    tell(Setup.Start(Edit3->text(), Edit1->text(), CoB_CH->currentIndex(),
                     ComboBox1->currentIndex()));
}
