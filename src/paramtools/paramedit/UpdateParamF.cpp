/*
 * Builds the parameter editor dialog and ties its widgets to a TParamEditor, which holds the state
 * and talks to the drive. Typing, leaving a box and button clicks go into Editor; Editor answers
 * through OnChanged, and showState then copies its fields back into the widgets. The read timer
 * lives here, but Editor starts and stops it through OnTimer. FormShow sets the drive before a
 * session begins, and a hide by the program ends the session through Editor.FormClose. Messages
 * that Editor returns for the user are shown through FPrompt.
 */
#include "UpdateParamF.h"

#include "app/MainCore.h"
#include "common/LangText.h"
#include "devices/DeviceClass.h"
#include "paramtools/dbedit/TabelF.h"
#include "widgets/Named.h"
#include "widgets/StatusPanels.h"
#include "widgets/UserPrompt.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Leaving a box the way a user does: to another control of the window, not because another
// window came to the front.
class TLeaveFilter : public QObject {
public:
    // The filter is a child of the box and is deleted with it. Enter and losing the focus both
    // call onLeave, so pressing Enter and then tabbing out calls it twice for the same text; the
    // handler has to accept that.
    TLeaveFilter(QLineEdit* edit, std::function<void()> onLeave)
        : QObject(edit)
        , FOnLeave(std::move(onLeave)) {
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::returnPressed, this, [this] { FOnLeave(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            auto* edit = static_cast<QWidget*>(watched);
            // Switching to another program or opening a popup takes the focus too, but the user
            // has not finished with the box then. A focus loss while the window is no longer
            // visible is ignored as well.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
                edit->window()->isVisible())
                FOnLeave();
        }
        // The event is not consumed, so the line edit still does its own focus handling.
        return false;
    }

private:
    std::function<void()> FOnLeave;
};

// Skips equal text because setText moves the cursor to the end, which would disturb a user who is
// typing when a refresh arrives.
void setTextKeepingCursor(QLineEdit* edit, const QString& text) {
    if (edit->text() != text) edit->setText(text);
}
} // namespace

TUpdateParamF::TUpdateParamF(QWidget* parent, TMainCore& core, TUserPrompt& prompt)
    : QDialog(parent)
    , Editor(core)
    , FCore(core)
    , FPrompt(prompt) {
    setObjectName(QStringLiteral("UpdateParamF"));
    const TLangText text(core.English);

    Label1 = Named(new QLabel(text("功能码:", "F.Code"), this), "Label1");
    Ed_Input = Named(new QLineEdit(this), "Ed_Input");
    Button1 = Named(new QPushButton(QStringLiteral("<<<"), this), "Button1");
    Button3 = Named(new QPushButton(QStringLiteral(">>>"), this), "Button3");
    Label2 = Named(new QLabel(text("参数值:", "param value"), this), "Label2");
    Ed_Val = Named(new QLineEdit(this), "Ed_Val");
    Lab_Unit = Named(new QLabel(this), "Lab_Unit");
    Lab_Read = Named(new QLabel(this), "Lab_Read");
    Bt_Update = Named(new QPushButton(text("修改参数", "modifiable"), this), "Bt_Update");
    Label3 = Named(new QLabel(text("最大值:", "Max: "), this), "Label3");
    Ed_Max = Named(new QLineEdit(this), "Ed_Max");
    Label4 = Named(new QLabel(text("最小值:", "Min: "), this), "Label4");
    Ed_Min = Named(new QLineEdit(this), "Ed_Min");
    Button2 = Named(new QPushButton(text("数据资料编辑", "edit database"), this), "Button2");
    Memo1 = Named(new QPlainTextEdit(this), "Memo1");
    Memo1->setReadOnly(true);
    Ed_Max->setReadOnly(true);
    Ed_Min->setReadOnly(true);
    Ed_Val->setReadOnly(true);
    Bt_Update->setEnabled(false);
    // In a dialog, Enter in a line edit can click an auto-default button. Without this, confirming
    // a code or value with Enter could also start a write.
    Bt_Update->setAutoDefault(false);
    for (QPushButton* b : {Button1, Button2, Button3}) b->setAutoDefault(false);

    for (QLineEdit* e : {Ed_Input, Ed_Val, Ed_Max, Ed_Min}) e->setFixedWidth(130);
    Lab_Unit->setMinimumWidth(40);
    Lab_Read->setMinimumWidth(20);
    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Ed_Input, 0, 1);
    grid->addWidget(Button1, 0, 2);
    grid->addWidget(Button3, 0, 3);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Ed_Val, 1, 1);
    auto* unitAndRight = new QHBoxLayout;
    unitAndRight->addWidget(Lab_Unit);
    unitAndRight->addWidget(Lab_Read);
    unitAndRight->addStretch(1);
    // Unit and change-right mark share columns 2 and 3, beneath the two step buttons; the stretch
    // after them keeps them at the left.
    grid->addLayout(unitAndRight, 1, 2, 1, 2);
    grid->addWidget(Bt_Update, 1, 4);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(Ed_Max, 2, 1);
    grid->addWidget(Label4, 2, 2, 1, 2, Qt::AlignRight);
    grid->addWidget(Ed_Min, 2, 4);
    // Column 5 holds no widget and takes the extra width, so the controls stay together when the
    // dialog is widened.
    grid->setColumnStretch(5, 1);

    SBar1 = Named(new QStatusBar(this), "SBar1");
    SBar1->setSizeGripEnabled(false);
    // showState writes to panels 0, 1 and 2, so three widths are needed here.
    SBarPanels = AddStatusPanels(SBar1, QStringLiteral("SBar1Panel"), {260, 150, 260});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(Memo1, 1);
    layout->addWidget(Button2, 0, Qt::AlignRight);
    layout->addWidget(SBar1);
    layout->setContentsMargins(8, 8, 8, 0);
    resize(700, 360);

    Timer1 = Named(new QTimer(this), "Timer1");
    Timer1->setInterval(TParamEditor::ReadMs);
    connect(Timer1, &QTimer::timeout, this, [this] { Editor.Timer1Timer(); });
    // Editor decides when the read runs; the window only carries it out. Starting a timer that
    // already runs begins its interval anew.
    Editor.OnTimer = [this](bool on) {
        if (on)
            Timer1->start();
        else
            Timer1->stop();
    };
    Editor.OnChanged = [this] { showState(); };
    // Modal or not, the window closes.
    Editor.OnDeviceGone = [this] { reject(); };
    // The drive shown is another one now (name, address or series): shown anew.
    Editor.OnDeviceChanged = [this] {
        if (isVisible()) FormShow(Editor.D2);
    };

    connect(Ed_Input, &QLineEdit::textEdited, this,
            [this](const QString& t) { Editor.Ed_Input = t; });
    new TLeaveFilter(Ed_Input, [this] { Editor.CodeEntered(); });
    // ValueEdited must hear of typing only, since it stops the periodic read. textChanged would
    // also fire when showState puts a new value in the box, and the read would stop itself.
    connect(Ed_Val, &QLineEdit::textEdited, this,
            [this](const QString& t) { Editor.ValueEdited(t); });
    new TLeaveFilter(Ed_Val, [this] {
        if (const QString message = Editor.ValueEntered(); !message.isEmpty())
            FPrompt.ShowMessage(message);
    });
    connect(Bt_Update, &QPushButton::clicked, this, &TUpdateParamF::Bt_UpdateClick);
    connect(Button2, &QPushButton::clicked, this, &TUpdateParamF::Button2Click);
    connect(Button1, &QPushButton::clicked, this, [this] { Editor.StepBack(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Editor.StepForward(); });
}

// D2 is set first so that Editor.FormShow and Title work on the new drive. The final showState
// brings the widgets up to date even if Editor reported no change on the way.
void TUpdateParamF::FormShow(TDeviceClass* dev) {
    Editor.D2 = dev;
    Editor.FormShow();
    setWindowTitle(Editor.Title());
    showState();
}

void TUpdateParamF::ShowModeless(TDeviceClass* dev) {
    FormShow(dev);
    show();
    raise();
    activateWindow();
}

// Hiding an open window runs hideEvent and so Editor.FormClose, which ends the earlier session
// before the new code and value are put in. Both are in place before FormShow starts the new
// session. Closing the dialog runs hideEvent as well, so FormClose can be called twice for one
// session and has to allow it.
void TUpdateParamF::RunModal(TDeviceClass* dev, const QString& code, const QString& value) {
    // Open from the tree already: it comes back modal with the row's parameter.
    if (isVisible()) hide();
    Editor.Ed_Input = code;
    Editor.Ed_Val = value;
    FormShow(dev);
    FPrompt.RunModal(*this);
    Editor.FormClose();
}

void TUpdateParamF::Bt_UpdateClick() {
    if (const QString message = Editor.Bt_UpdateClick(); !message.isEmpty())
        FPrompt.ShowMessage(message);
}

// Takes the code as it stands in the box, together with the series of the shown drive. Does
// nothing without a table window or a drive.
void TUpdateParamF::Button2Click() {
    TTabelF* table = TableWindow ? TableWindow() : nullptr;
    if (!table || !Editor.D2) return;
    table->RunModal(Ed_Input->text(), Editor.D2->sType);
}

void TUpdateParamF::showState() {
    const TParamEditor& e = Editor;
    setTextKeepingCursor(Ed_Input, e.Ed_Input);
    setTextKeepingCursor(Ed_Val, e.Ed_Val);
    setTextKeepingCursor(Ed_Max, e.Ed_Max);
    setTextKeepingCursor(Ed_Min, e.Ed_Min);
    Lab_Unit->setText(e.Lab_Unit);
    Lab_Read->setText(e.Lab_Read);
    // Setting the same text again would scroll the description back to the top, and this can run
    // with each periodic read.
    if (Memo1->toPlainText() != e.Memo1) Memo1->setPlainText(e.Memo1);
    SBarPanels[0]->setText(e.NameText);
    SBarPanels[1]->setText(e.DefaultPanelText);
    SBarPanels[2]->setText(e.ResultText);
    SBarPanels[2]->setToolTip(e.ResultText);
    // The change right: a value that may not be changed now can be neither typed nor written.
    Ed_Val->setReadOnly(!e.ValueEditable);
    Bt_Update->setEnabled(e.ValueEditable);
}

// A spontaneous hide comes from the window system, as when the window is minimised, and leaves the
// session running. A hide by the program, through closing, reject or RunModal, ends it.
void TUpdateParamF::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous()) Editor.FormClose();
}

// ActivationChange arrives both on gaining and on losing the front, so the present state is asked
// for.
void TUpdateParamF::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) Editor.SetActive(isActiveWindow());
}
