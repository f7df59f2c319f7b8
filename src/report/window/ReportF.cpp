/*
 * Ties the report job to a window that stands for one drive, remembered by its serial. Button
 * clicks, the job's callbacks and the device list's watches all lead to showState, which works out
 * caption, buttons, status line and timer afresh from the job and the serial. The timer drives the
 * job's reads and runs only while a report is being made.
 */
#include "ReportF.h"

#include "app/MainCore.h"
#include "common/LangText.h"
#include "devices/DeviceClass.h"
#include "params/ParamText.h"
#include "widgets/Named.h"
#include "widgets/UserPrompt.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The reads are queued a few at a time, as "Read all" queues them.
constexpr int ReportTickMs = 20;
} // namespace

// Qt::Window gives the widget a window of its own although it has a parent, which still owns and
// deletes it.
TReportF::TReportF(QWidget* parent, TMainCore& core, TJournal* journal, TUserPrompt& prompt)
    : QWidget(parent, Qt::Window)
    , Job(core, journal)
    , FCore(core)
    , FPrompt(prompt) {
    setObjectName(QStringLiteral("ReportF"));
    const TLangText text(core.English);
    resize(520, 320);
    Ed_Engineer = Named(new QLineEdit(this), "Ed_Engineer");
    Ed_Engineer->setPlaceholderText(text("姓名", "name"));
    Mem_Notes = Named(new QPlainTextEdit(this), "Mem_Notes");
    Mem_Notes->setPlaceholderText(
        text("例如：交接前检查，电机已调谐", "for example: checked before hand-over, motor tuned"));
    But_Make = Named(new QPushButton(text("生成报告…", "Make report…"), this), "But_Make");
    But_Make->setToolTip(text("读取变频器的全部参数和故障记录，生成 PDF 或 HTML 报告",
                              "Read every parameter and the fault log of the drive and write "
                              "a PDF or HTML report"));
    But_Cancel = Named(new QPushButton(text("取消", "Cancel"), this), "But_Cancel");
    La_Status = Named(new QLabel(this), "La_Status");
    La_Status->setWordWrap(true);
    // Lets the user copy the saved file's path or an error text out of the status line.
    La_Status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ReportTimer = Named(new QTimer(this), "ReportTimer");
    // Only the interval is set here, 20 ms or about 50 ticks a second; showState starts and stops
    // the timer.
    ReportTimer->setInterval(ReportTickMs);

    auto* form = new QFormLayout;
    form->addRow(text("调试工程师", "Engineer"), Ed_Engineer);
    form->addRow(text("备注", "Notes"), Mem_Notes);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(But_Make);
    buttons->addWidget(But_Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addLayout(buttons);
    layout->addWidget(La_Status);

    connect(ReportTimer, &QTimer::timeout, this, [this] { Job.Tick(); });
    connect(But_Make, &QPushButton::clicked, this, &TReportF::MakeClick);
    // Cancel reports no end through OnFinished, so the display is brought up to date here.
    connect(But_Cancel, &QPushButton::clicked, this, [this] {
        Job.Cancel();
        showState();
    });
    Job.OnProgress = [this] { showState(); };
    Job.OnFinished = [this](const TResult& r) {
        // The display goes first, so the buttons and the timer are back in their idle state before
        // the message appears. A success is told by the status line alone.
        showState();
        if (!r) FPrompt.ShowMessage(r.Message());
    };
    // The drive deleted: the window can make no report of it any more.
    FRemovalWatch = core.DevList->WatchRemoval([this](TDeviceClass* dev) {
        if (dev->Serial != FSerial) return;
        // With -1 the window stands for no drive: Make is disabled, and the last report's status
        // is hidden because its serial no longer matches.
        FSerial = -1;
        showState();
    });
    // Renamed or readdressed: caption and status name it as it is now.
    FChangeWatch = core.DevList->WatchChanges([this](TDeviceClass* dev, const TDevChangeInfo&) {
        if (dev->Serial == FSerial) showState();
    });
    showState();
}

TDeviceClass* TReportF::Device() const {
    // Looked up anew on each call, so the window holds no device pointer that could outlive the
    // device.
    return FCore.DevList->DeviceOfSerial(FSerial);
}

void TReportF::ShowFor(TDeviceClass* dev) {
    // A null dev or a running job leaves the serial as it was; the window is still shown and
    // raised, for the drive it already had.
    if (dev && !Job.Running()) FSerial = dev->Serial;
    showState();
    show();
    raise();
}

void TReportF::MakeClick() {
    TDeviceClass* dev = Device();
    const TLangText text(FCore.English);
    if (!dev) {
        FPrompt.ShowMessage(text("设备已删除", "The device was deleted"));
        return;
    }
    const QString file = FPrompt.AskSaveFile(
        text("保存调试报告", "Save the commissioning report"),
        ProposedReportName(FCore.AppDir, dev->DevName, dev->DevID(), FCore.Comm.now()),
        text("PDF 文件 (*.pdf);;HTML 文件 (*.html *.htm)",
             "PDF files (*.pdf);;HTML files (*.html *.htm)"));
    // An empty name means no file was chosen; nothing is started and the status stays as it is.
    if (file.isEmpty()) return;
    // A job that cannot begin answers through the return value and does not call OnFinished, so
    // its message has to be shown here.
    if (const TResult started = Job.Start(dev, Ed_Engineer->text(), Mem_Notes->toPlainText(), file);
        !started) {
        FPrompt.ShowMessage(started.Message());
        return;
    }
    showState();
}

void TReportF::showState() {
    const TLangText text(FCore.English);
    const TDeviceClass* dev = Device();
    // The caption names the drive the report is for.
    setWindowTitle(
        text("调试报告", "Commissioning report") +
        (dev ? QStringLiteral("  ") + DriveNameText(dev->DevName, dev->DevID(), FCore.English)
             : QString()));
    const bool running = Job.Running();
    // Starting an active QTimer restarts its interval. As each progress step comes through here,
    // an unchecked start would keep pushing the next tick back.
    if (running && !ReportTimer->isActive()) ReportTimer->start();
    if (!running) ReportTimer->stop();
    // Make and Cancel are not enabled together: a running job allows only Cancel, an idle one only
    // Make, and that only while the drive exists.
    But_Make->setEnabled(!running && dev);
    But_Cancel->setEnabled(running);
    // How the last report ended is told only of that report's drive.
    QString status = Job.Running() || Job.StatusSerial() == FSerial ? Job.StatusText() : QString();
    if (status.isEmpty())
        status = dev ? text("当前设备：", "drive: ") +
                           DriveNameText(dev->DevName, dev->DevID(), FCore.English)
                     : text("设备已删除", "the device was deleted");
    // Before a drive is chosen both serials are -1 and so match, but the job's status is still
    // empty then, so the fallback text is what appears.
    La_Status->setText(status);
}
