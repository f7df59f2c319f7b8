#include "DevManageF.h"

#include "app/MainCore.h"
#include "common/LangText.h"
#include "desktop/Desktop.h"
#include "desktop/debugdata/DebugDataF.h"
#include "devices/DeviceClass.h"
#include "widgets/Named.h"
#include "widgets/UserPrompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The panel-button boxes in order, with the flag bit each stands for.
constexpr uint8_t ButtonBits[4] = {DevFlag::ShowRunRev, DevFlag::ShowRevJog, DevFlag::ShowFwdJog,
                                   DevFlag::ShowStopFree};
} // namespace

TDevManageF::TDevManageF(QWidget* parent, TMainCore& core, TDesktop& desktop, TUserPrompt& prompt)
    : QDialog(parent)
    , Logic(core)
    , FCore(core)
    , FDesktop(desktop)
    , FPrompt(prompt) {
    setObjectName(QStringLiteral("DevManageF"));
    // The program's font, as every window has it.
    setAttribute(Qt::WA_WindowPropagation);
    const TLangText text(core.English);
    setWindowTitle(Logic.Caption());

    Edit1 = Named(new QLineEdit(this), "Edit1");
    Edit2 = Named(new QLineEdit(this), "Edit2");
    ComboBox1 = Named(new QComboBox(this), "ComboBox1");
    if (core.DevTypes.DevTypeNames) ComboBox1->addItems(*core.DevTypes.DevTypeNames);
    // Only a pick by the user counts as a choice: showing a drive sets the list too.
    connect(ComboBox1, &QComboBox::activated, this, [this] { FTypeChosen = true; });
    ComboBox2 = Named(new QComboBox(this), "ComboBox2");
    ComboBox2->addItem(QStringLiteral("no show animation"));
    for (int n = 1; n <= TDesktop::AnimationCount; ++n)
        ComboBox2->addItem(QStringLiteral("animation%1").arg(n));
    connect(ComboBox2, &QComboBox::activated, this, [this] { FAnimationChosen = true; });
    CheckBox1 = Named(new QCheckBox(text("启用本设备(自动读监视参数)", "Enable this device"), this),
                      "CheckBox1");

    auto* fields = new QGridLayout;
    const auto row = [this, fields](int r, const char* name, const QString& caption, QWidget* w) {
        fields->addWidget(Named(new QLabel(caption, this), name), r, 0);
        fields->addWidget(w, r, 1);
    };
    row(0, "Label1", text("设备名称:", "device name"), Edit1);
    row(1, "Label2", text("Modbus地址:", "Modbus Add"), Edit2);
    row(2, "Label3", text("设备类型:", "device type"), ComboBox1);
    row(3, "Label4", text("桌面动画显示:", "display gif"), ComboBox2);
    fields->addWidget(CheckBox1, 4, 0, 1, 2);

    auto* picture = Named(new QGroupBox(text("动画的位置大小", "gif position"), this), "Label5");
    auto* pictureGrid = new QGridLayout(picture);
    const auto pictureField = [this, pictureGrid](int r, int c, const char* name,
                                                  const char* caption) {
        auto* edit = Named(new QLineEdit(this), name);
        edit->setMaximumWidth(70);
        pictureGrid->addWidget(new QLabel(QString::fromLatin1(caption), this), r, c);
        pictureGrid->addWidget(edit, r, c + 1);
        return edit;
    };
    Ed_Left = pictureField(0, 0, "Ed_Left", "Left:");
    Ed_Top = pictureField(0, 2, "Ed_Top", "Top:");
    Ed_Height = pictureField(1, 0, "Ed_Height", "Height:");
    Ed_Width = pictureField(1, 2, "Ed_Width", "Width:");
    auto* hint = Named(new QLabel(text("动画图片在 Lst/animat(1..5).gif 根据对应编号修改需要的图片",
                                       "Modify the gif to be show path in  Lst/animat(1..5).gif"),
                                  this),
                       "Label10");
    hint->setWordWrap(true);
    pictureGrid->addWidget(hint, 2, 0, 1, 4);

    auto* buttonsBox =
        Named(new QGroupBox(text("操作面板上按钮显示", "Panel display button"), this), "Label11");
    auto* buttonsGrid = new QGridLayout(buttonsBox);
    const char* buttonNames[4] = {"CkB_But1", "CkB_But2", "CkB_But3", "CkB_But4"};
    const QString buttonCaptions[4] = {
        text("反转按钮", "display REV"), text("反转点动", "display P_REV"),
        text("正转点动", "display P_FWD"), text("自由停车", "free stop")};
    for (int i = 0; i < 4; ++i) {
        CkB_But[static_cast<size_t>(i)] =
            Named(new QCheckBox(buttonCaptions[i], this), buttonNames[i]);
        buttonsGrid->addWidget(CkB_But[static_cast<size_t>(i)], i / 2, i % 2);
    }

    CheckBox2 = Named(new QCheckBox(text("拖动桌面控件", "move the location"), this), "CheckBox2");
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) { FDesktop.UpdateLayout = on; });

    const auto button = [this](const char* name, const QString& caption) {
        return Named(new QPushButton(caption, this), name);
    };
    Button6 = button("Button6", text("添加", "add"));
    Button1 = button("Button1", text("修改", "update"));
    Button2 = button("Button2", text("删 除", "delete"));
    Button3 = button("Button3", text("下一条", "next"));
    Button5 = button("Button5", text("调试参数", "debug window"));
    connect(Button6, &QPushButton::clicked, this, &TDevManageF::AddDevice);
    connect(Button1, &QPushButton::clicked, this, &TDevManageF::UpdateDevice);
    connect(Button2, &QPushButton::clicked, this, &TDevManageF::DeleteDevice);
    connect(Button3, &QPushButton::clicked, this, &TDevManageF::ShowNextDevice);
    connect(Button5, &QPushButton::clicked, this, &TDevManageF::OpenDebugData);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Button6, Button1, Button2, Button3, Button5}) buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(picture);
    layout->addWidget(buttonsBox);
    layout->addWidget(CheckBox2);
    layout->addLayout(buttons);
}

void TDevManageF::ShowModal() {
    FormShow();
    FPrompt.RunModal(*this);
}

void TDevManageF::FormShow() {
    // Read again at each showing, since the labels window switches the same flag. If this raises
    // toggled, the handler only writes the same value back.
    CheckBox2->setChecked(FDesktop.UpdateLayout);
    showFields(Logic.Show());
}

void TDevManageF::showFields(const std::optional<TDevFields>& f) {
    if (f) {
        SetFields(*f);
        return;
    }
    // Without a drive only name and address are emptied; the rest serves as a start for Add,
    // except the type, which is still the drive's shown before.
    Edit1->clear();
    Edit2->clear();
    FTypeChosen = false;
    FAnimationChosen = false;
}

TDevFields TDevManageF::Fields() const {
    TDevFields f;
    f.Name = Edit1->text();
    f.Address = Edit2->text();
    f.TypeIndex = ComboBox1->currentIndex();
    f.TypeChosen = FTypeChosen;
    f.Animation = std::max(0, ComboBox2->currentIndex());
    f.AnimationChosen = FAnimationChosen;
    f.Flags = CheckBox1->isChecked() ? DevFlag::Enabled : 0;
    for (size_t i = 0; i < CkB_But.size(); ++i)
        if (CkB_But[i]->isChecked()) f.Flags |= ButtonBits[i];
    f.Left = Ed_Left->text();
    f.Top = Ed_Top->text();
    f.Height = Ed_Height->text();
    f.Width = Ed_Width->text();
    return f;
}

void TDevManageF::SetFields(const TDevFields& f) {
    Edit1->setText(f.Name);
    Edit2->setText(f.Address);
    ComboBox1->setCurrentIndex(f.TypeIndex < ComboBox1->count() ? f.TypeIndex : -1);
    FTypeChosen = f.TypeChosen;
    ComboBox2->setCurrentIndex(f.Animation <= TDesktop::AnimationCount ? f.Animation : 0);
    FAnimationChosen = f.AnimationChosen;
    CheckBox1->setChecked(f.Flags & DevFlag::Enabled);
    for (size_t i = 0; i < CkB_But.size(); ++i) CkB_But[i]->setChecked(f.Flags & ButtonBits[i]);
    Ed_Left->setText(f.Left);
    Ed_Top->setText(f.Top);
    Ed_Height->setText(f.Height);
    Ed_Width->setText(f.Width);
}

void TDevManageF::UpdateDevice() {
    const TDevFields f = Fields();
    if (!Logic.CanUpdate(f)) return;
    // Refused before the question, as Add is: a confirmed change is never then turned down.
    if (const TResult r = Logic.CheckUpdate(f); !r) {
        FPrompt.ShowMessage(r.Message());
        return;
    }
    // The change takes effect at once, so the question does not ask for a restart.
    if (!FPrompt.AskYesNo(LangText(FCore.English, "确定修改本设备？", "Confirm to modify？")))
        return;
    if (const TResult r = Logic.Update(f); !r) FPrompt.ShowMessage(r.Message());
}

void TDevManageF::AddDevice() {
    const TDevFields f = Fields();
    if (!Logic.CanAdd(f)) return;
    if (const TResult r = Logic.CheckAdd(f); !r) {
        FPrompt.ShowMessage(r.Message());
        return;
    }
    // An added drive is polled at once, so the question does not ask for a restart.
    if (!FPrompt.AskYesNo(Logic.AddQuestion(f))) return;
    if (const TResult r = Logic.Add(f); !r) {
        FPrompt.ShowMessage(r.Message());
        return;
    }
    // The new drive as it was taken, its picture where it was put.
    showFields(Logic.FieldsOf(Logic.D7));
}

void TDevManageF::DeleteDevice() {
    int address = 0;
    if (const TResult r = Logic.CheckDelete(Edit2->text(), address); !r) {
        FPrompt.ShowMessage(r.Message());
        return;
    }
    if (!FPrompt.AskYesNo(Logic.DeleteQuestion(address))) return;
    Logic.Delete(address);
    showFields(Logic.FieldsOf(Logic.D7));
}

void TDevManageF::ShowNextDevice() {
    if (const std::optional<TDevFields> f = Logic.Next()) SetFields(*f);
}

void TDevManageF::OpenDebugData() {
    if (!Logic.D7) return;
    if (!DebugDataF) DebugDataF = new TDebugDataF(this, FCore, FPrompt);
    DebugDataF->ShowModal(Logic.D7);
}
