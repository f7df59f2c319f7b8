/*
 * Wraps a monitor frame in a silver panel with a title strip and passes show, refresh, change and
 * close on to that frame. The device pointer is not kept here: the title is read through
 * DisplayFr1->D5, so frame and title follow the same drive. Closing hides the panel without
 * deleting it, and ShowEx can bring it back.
 */
#include "PanelEx.h"

#include "DisplayFr.h"
#include "devices/DeviceClass.h"
#include "widgets/BorderDrag.h"
#include "widgets/Named.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QColor Silver(0xC0, 0xC0, 0xC0);

void MakeSilver(QWidget* w) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Silver);
    w->setPalette(pal);
    // Without this a plain child widget does not paint its own Window colour.
    w->setAutoFillBackground(true);
}
} // namespace

TPanelEx::TPanelEx(QWidget* Aparent, int i_Tag, TDeviceClass* D1, TMainCore& core,
                   TUserPrompt& prompt)
    : QFrame(Aparent) {
    // An explicit hide keeps the panel from appearing along with its parent; it waits for ShowEx.
    hide();
    setObjectName(QStringLiteral("PanelEx%1").arg(i_Tag));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    MakeSilver(this);

    DisplayFr1 = Named(new TDisplayFr(this, D1, core, prompt), "DisplayFr1");
    const QSize size(TDisplayFr::FrameWidth, TDisplayFr::FrameHeight + ExtraHeight);
    resize(size);
    move(PlaceOf(i_Tag, size, TDisplayFr::FrameHeight, Aparent ? Aparent->width() : 0));

    Pan1 = Named(new QFrame(this), "Pan1");
    Pan1->setFixedHeight(TitleHeight);
    MakeSilver(Pan1);
    La_Tital = Named(new QLabel(Pan1), "La_Tital");
    La_Tital->setMinimumWidth(size.width() - 50);
    But1 = Named(new QPushButton(QStringLiteral("x"), Pan1), "But1");
    But1->setFixedSize(25, 25);
    connect(But1, &QPushButton::clicked, this, &TPanelEx::But1Click);
    auto* title = new QHBoxLayout(Pan1);
    title->setContentsMargins(10, 5, 7, 5);
    title->addWidget(La_Tital, 1);
    title->addWidget(But1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Pan1);
    layout->addWidget(DisplayFr1, 1);

    // Needs both DisplayFr1 and La_Tital, so it comes after they are created.
    showTitle();
    // Both the strip and the title on it move or size the panel.
    new TBorderDrag(Pan1, this);
    new TBorderDrag(La_Tital, this);
}

QPoint TPanelEx::PlaceOf(int i_Tag, const QSize& panel, int frameHeight, int parentWidth) {
    const int left = (i_Tag - 1) * panel.width();
    // In a parent 1500 wide, panels of 495 get left edges 0, 495 and 990; tag 4 would start at
    // 1485, past the limit of 1005, and goes to (0, 312) for a frame height of 280.
    if (left > parentWidth - panel.width()) return {0, frameHeight + ExtraHeight};
    return {left, 0};
}

void TPanelEx::showTitle() {
    const TDeviceClass* dev = DisplayFr1->D5;
    if (!dev) return;
    TName = QString::number(dev->DevID());
    SetText(dev->DevName + QStringLiteral("  Addr=") + TName);
}

void TPanelEx::DeviceChanged(uint32_t what) {
    showTitle();
    DisplayFr1->DeviceChanged(what);
}

QString TPanelEx::Text() const {
    return La_Tital->text();
}

void TPanelEx::SetText(const QString& text) {
    La_Tital->setText(text);
}

void TPanelEx::ShowEx() {
    show();
    raise();
    DisplayFr1->ShowEx();
}

void TPanelEx::FlashData(uint16_t SendA) {
    DisplayFr1->FlashGrid(SendA);
}

void TPanelEx::But1Click() {
    hide();
    DisplayFr1->CloseEx();
}
