/*
 * Shows a trend recording as curves over time, beside a tree of drives and their values, with
 * event marks, a cursor readout and a status line. What is shown (time range, ticked curves,
 * cursor, following) is asked of Viewer: the handlers pass it what the user did and then draw
 * again from its answers. Refresh is the full redraw, and ReloadTick reads the recording again
 * before it. Dragging and the wheel move the axis at once and leave the points to FRefetch.
 * Widgets set by the code must not pass for the user's doing, so FApplyingRange and signal
 * blockers guard those steps.
 */
#include "TrendF.h"

#include "app/MainCore.h"
#include "common/LangText.h"
#include "widgets/QcpHeader.h"
#include "widgets/Named.h"
#include "widgets/UserPrompt.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Eight colours told apart at a glance on white; none is red, which marks trips.
const QColor CurveColours[TTrendViewer::Colours] = {
    QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e), QColor(0x2c, 0xa0, 0x2c),
    QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2),
    QColor(0x17, 0xbe, 0xcf), QColor(0xbc, 0xbd, 0x22)};
// For faults as well as trips; the other events are drawn in EventColour.
const QColor TripColour(0xd6, 0x27, 0x28);
const QColor EventColour(0x60, 0x60, 0x60);
// Beyond this many events in view only their lines are drawn (and the trips' labels), so that
// labels do not cover the curves.
constexpr int MostLabels = 40;
// drawCurves keeps room above the curves for this many rows and drawEvents fills them, so both
// must go by the same number.
constexpr size_t LabelRows = 3;
// A press that moved less than this is a click: it places the cursor.
constexpr int ClickSlop = 4;
// Curve points fetched again at most this often while the chart is dragged.
constexpr int RefetchMs = 40;
// A notch of the wheel towards the screen shows this share of the time shown before.
constexpr double WheelFactor = 0.8;
// Pixels a time label along the axis needs with some space around it.
constexpr int TickSpacing = 120;

// What a tree row carries to name its curve: a drive's row has KeyRole alone, a value's row has
// all three. treeItemChanged and markColours find the curve by them.
enum TRole { KeyRole = Qt::UserRole, IndRole, DotRole };

// The axis counts in seconds since the epoch, as its date ticker expects, while the recording
// counts in milliseconds: 1500 ms is 1.5 on the axis.
double keyOf(int64_t ms) {
    return static_cast<double>(ms) / 1000.0;
}
// Rounds instead of cutting off, so that a time put through keyOf comes back as the same
// millisecond even when the double lands just below it.
int64_t msOf(double key) {
    return std::llround(key * 1000.0);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text,
                        const QString& hint) {
    auto* b = Named(new QPushButton(text, parent), name);
    // A click leaves the keyboard focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(hint);
    return b;
}

QIcon Swatch(const QColor& colour) {
    QPixmap pixmap(12, 12);
    pixmap.fill(colour);
    return QIcon(pixmap);
}
} // namespace

// The order matters: the bar and the chart are made before the layouts take them, and wire comes
// after the timers and the tree, since it connects them all. Qt::Window makes this a window of its
// own although it has a parent.
TTrendF::TTrendF(QWidget* parent, TMainCore& core, TUserPrompt& prompt)
    : QWidget(parent, Qt::Window)
    , Viewer(core.English)
    , RecordFolder(core.AppDir + QStringLiteral("Data/Trend"))
    , FCore(core)
    , FPrompt(prompt) {
    setObjectName(QStringLiteral("TrendF"));
    resize(1000, 600);
    buildBar();
    buildChart();
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    bar->setSpacing(4);
    for (QWidget* w : std::initializer_list<QWidget*>{But_Open, But_All, But_ExportCsv, ChB_Follow})
        bar->addWidget(w);
    bar->addStretch(1);

    Tree_Curves = Named(new QTreeWidget(this), "Tree_Curves");
    Tree_Curves->setHeaderHidden(true);
    Tree_Curves->setColumnCount(1);
    La_Cursor = Named(new QLabel(this), "La_Cursor");
    La_Cursor->setTextInteractionFlags(Qt::TextSelectableByMouse);
    La_Cursor->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    La_Cursor->setWordWrap(true);
    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(Tree_Curves, 1);
    leftLayout->addWidget(La_Cursor);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(Plot_Trend);
    // Only the chart has a stretch factor, so a wider window gives its new width to the chart and
    // not to the tree.
    split->setStretchFactor(1, 1);
    split->setSizes({240, 760});

    La_Status = Named(new QLabel(this), "La_Status");
    La_Status->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 2);
    layout->setSpacing(2);
    layout->addLayout(bar);
    layout->addWidget(split, 1);
    layout->addWidget(La_Status);

    // Only made here; syncFollow decides when it runs.
    FollowTimer = Named(new QTimer(this), "FollowTimer");
    FollowTimer->setInterval(FollowMs);
    // Starting it while it runs begins the wait again, so a run of moves closer together than
    // RefetchMs ends in one fetch after the last.
    FRefetch = new QTimer(this);
    FRefetch->setSingleShot(true);
    FRefetch->setInterval(RefetchMs);
    ChangeTimer = Named(new QTimer(this), "ChangeTimer");
    ChangeTimer->setSingleShot(true);
    ChangeTimer->setInterval(ChangeReadMs);
    connect(ChangeTimer, &QTimer::timeout, this, &TTrendF::ReloadTick);
    // A burst of device changes begins the single-shot wait again each time and so ends in one
    // ReloadTick. A hidden window, or one without a recording, starts nothing.
    const auto changed = [this] {
        if (isVisible() && Viewer.IsOpen()) ChangeTimer->start();
    };
    // The watches hold copies of changed, since the local one ends with the constructor. It uses
    // this, so it may be called only while the window lives.
    FChangeWatch =
        core.DevList->WatchChanges([changed](TDeviceClass*, const TDevChangeInfo&) { changed(); });
    FRemovalWatch = core.DevList->WatchRemoval([changed](TDeviceClass*) { changed(); });
    wire();
    showTitle();
}

TTrendF::~TTrendF() = default;

void TTrendF::buildBar() {
    const TLangText text(FCore.English);
    But_Open =
        MakeButton(this, "But_Open", text("打开", "Open"),
                   text("打开趋势记录的文件夹或文件", "Open a trend recording folder or file"));
    But_All = MakeButton(this, "But_All", text("全部", "All"),
                         text("显示整个记录", "Show the whole recording"));
    But_ExportCsv = MakeButton(this, "But_ExportCsv", text("导出CSV", "Export CSV"),
                               text("把显示的曲线在显示的时间段导出为CSV表格",
                                    "Export the shown curves over the shown time as CSV"));
    ChB_Follow = Named(new QCheckBox(text("跟随", "Follow"), this), "ChB_Follow");
    ChB_Follow->setFocusPolicy(Qt::NoFocus);
    // The 2 s is written into the hint, while the timer goes by FollowMs: change both together.
    ChB_Follow->setToolTip(text("每2秒重读记录，并显示最新的数据",
                                "Read the recording every 2 s and keep the newest data in view"));
}

void TTrendF::buildChart() {
    Plot_Trend = Named(new QCustomPlot(this), "Plot_Trend");
    // Drawing without smoothing during a drag keeps the chart close to the mouse.
    Plot_Trend->setNoAntialiasingOnDrag(true);
    // applyRange casts the ticker to this type and uses it without a check, so another kind here
    // needs a change there.
    Plot_Trend->xAxis->setTicker(QSharedPointer<QCPAxisTickerDateTime>::create());
    // Only time moves: the value axis follows the curves shown. The wheel zooms through the
    // logic, which keeps a followed recording's newest time at the right edge.
    Plot_Trend->setInteraction(QCP::iRangeDrag);
    Plot_Trend->axisRect()->setRangeDrag(Qt::Horizontal);
    // Belongs to the plot, and is kept out of FEventItems so that drawEvents does not remove it
    // with the event marks.
    FCursorLine = new QCPItemStraightLine(Plot_Trend);
    FCursorLine->setPen(QPen(Qt::black, 1));
    FCursorLine->setVisible(false);
}

void TTrendF::wire() {
    connect(But_Open, &QPushButton::clicked, this, &TTrendF::OpenClick);
    connect(But_All, &QPushButton::clicked, this, &TTrendF::AllClick);
    connect(But_ExportCsv, &QPushButton::clicked, this, &TTrendF::ExportCsvClick);
    // Runs for the user's click; syncFollow sets the box with its signals blocked. Ticking reads
    // at once instead of waiting for the first tick of the timer, and syncFollow then sets the box
    // back should Viewer not be following.
    connect(ChB_Follow, &QCheckBox::toggled, this, [this](bool on) {
        Viewer.SetFollow(on);
        if (on) {
            ReloadTick();
        } else {
            FollowTimer->stop();
        }
        syncFollow();
    });
    connect(FollowTimer, &QTimer::timeout, this, &TTrendF::ReloadTick);
    connect(FRefetch, &QTimer::timeout, this, &TTrendF::Refresh);
    // itemChanged also comes when code sets an icon or a tick, which is why fillTree and
    // markColours block the tree's signals.
    connect(Tree_Curves, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item) { treeItemChanged(item); });
    connect(Plot_Trend->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &TTrendF::axisRangeChanged);
    connect(Plot_Trend, &QCustomPlot::mousePress, this, &TTrendF::chartPress);
    connect(Plot_Trend, &QCustomPlot::mouseRelease, this, &TTrendF::chartRelease);
    connect(Plot_Trend, &QCustomPlot::mouseWheel, this, &TTrendF::chartWheel);
}

void TTrendF::showTitle() {
    const QString caption = LangText(FCore.English, "趋势记录", "Trends");
    setWindowTitle(Viewer.IsOpen()
                       ? caption + QStringLiteral("  ") + QDir::toNativeSeparators(Viewer.Path())
                       : caption);
}

// The extra text is remembered, so that Refresh can build the lines again with problems found
// while drawing and not lose the message of a failed reload.
void TTrendF::showStatus(const QString& extra) {
    FStatusExtra = extra;
    QStringList lines;
    if (!extra.isEmpty()) lines << extra;
    if (const QStringList problems = Viewer.Problems(); !problems.isEmpty())
        lines << LangText(FCore.English, "已跳过：", "Skipped: ") +
                     problems.join(QStringLiteral("; "));
    lines << Viewer.Notes();
    La_Status->setText(lines.join(QLatin1Char('\n')));
}

bool TTrendF::OpenPath(const QString& path) {
    // When the opening fails, the tree, the title and the chart are left as they were.
    if (const TResult r = Viewer.Open(path); !r) {
        FPrompt.ShowMessage(r.Message());
        return false;
    }
    // Another recording may list the same drives with as many values; without this fillTree would
    // take the tree for up to date and keep the old ticks and texts.
    FListed.clear();
    fillTree();
    showTitle();
    // Clears the message of an earlier failed reload, which Refresh would otherwise show again.
    showStatus();
    syncFollow();
    Refresh();
    return true;
}

void TTrendF::OpenClick() {
    const TLangText text(FCore.English);
    const QString start = Viewer.IsOpen() ? Viewer.Path() : RecordFolder;
    const QString file =
        FPrompt.AskOpenFile(text("打开趋势记录", "Open a trend recording"),
                            QFileInfo(start).isDir() ? start : QFileInfo(start).absolutePath(),
                            text("趋势记录 (trend-*.sqlite);;所有文件 (*)",
                                 "Trend recordings (trend-*.sqlite);;All files (*)"));
    if (file.isEmpty()) return;
    // A day file among others of its recording: the whole recording is what is usually
    // wanted, but a file copied from elsewhere may be meant alone.
    const QDir folder = QFileInfo(file).absoluteDir();
    // Counted by name alone: with one match the file is opened without a question, with five the
    // user is asked, and Yes passes the folder on instead of the file.
    const qsizetype days = folder.entryList({QStringLiteral("trend-*.sqlite")}, QDir::Files).size();
    QString path = file;
    if (days > 1 &&
        FPrompt.AskYesNo(
            text("该文件夹共有 %1 天的记录。打开整个文件夹吗？\n选择“否”只打开这一个文件。",
                 "The folder holds %1 days of recording. Open the whole folder?\n"
                 "Choose No to open this file only.")
                .arg(days)))
        path = folder.absolutePath();
    OpenPath(path);
}

void TTrendF::AllClick() {
    Viewer.ZoomAll();
    // The new range may end the following, so the box and the timer are brought in line before the
    // redraw.
    syncFollow();
    Refresh();
}

void TTrendF::ExportCsvClick() {
    const TLangText text(FCore.English);
    if (Viewer.Shown().empty()) {
        FPrompt.ShowMessage(text("请先勾选要导出的曲线", "Tick the curves to export first"));
        return;
    }
    // Made beforehand, so that the proposed name lies in a folder that exists.
    QDir().mkpath(FCore.AppDir + QStringLiteral("Data"));
    // The name carries the local time at the left edge of the view, not the time of the export: a
    // view from 14:30:05 gives a name ending in _143005.csv.
    const QString proposed =
        FCore.AppDir + QStringLiteral("Data/trend") +
        QDateTime::fromMSecsSinceEpoch(Viewer.From()).toString(QStringLiteral("_yyMMdd_hhmmss")) +
        QStringLiteral(".csv");
    const QString path =
        FPrompt.AskSaveFile(text("导出曲线", "Export curves"), proposed, QStringLiteral("*.csv"));
    if (path.isEmpty()) return;
    if (const TResult r = Viewer.ExportCsv(path); !r) FPrompt.ShowMessage(r.Message());
}

// The common path of both timers, the Follow box and the window being shown. The tree comes first,
// as the reload may have brought new drives; the status comes before Refresh, which repeats its
// text. After a failed reload the window is still drawn from what Viewer holds, and a good one
// clears the message.
void TTrendF::ReloadTick() {
    if (!Viewer.IsOpen()) return;
    // A reload that fails (a network folder gone for a moment) is said on the status line,
    // not in a box every two seconds; the next tick tries again.
    const TResult r = Viewer.Reload();
    fillTree();
    showStatus(r ? QString() : r.Message());
    syncFollow();
    Refresh();
}

void TTrendF::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Starts again the timer that hideEvent stopped.
    syncFollow();
    // Following, the recording went on while the window was hidden.
    if (Viewer.Following()) {
        ReloadTick();
    } else if (Viewer.IsOpen()) {
        Refresh();
    }
}

void TTrendF::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The points are fetched for the chart's width.
    if (Viewer.IsOpen()) FRefetch->start();
}

void TTrendF::hideEvent(QHideEvent* event) {
    // Only the timer stops; Viewer is not told, so that showEvent can see that it was following
    // and catch up.
    FollowTimer->stop();
    QWidget::hideEvent(event);
}

// Brings the box and the timer in line with Viewer. To be called after whatever may move the view
// or change the following.
void TTrendF::syncFollow() {
    // Moving the view away from the newest time ends following in the logic; the box shows it.
    const bool on = Viewer.Following();
    if (ChB_Follow->isChecked() != on) {
        // Otherwise the toggled handler would run, setting the following again and reading the
        // recording in the middle of this call.
        const QSignalBlocker block(ChB_Follow);
        ChB_Follow->setChecked(on);
    }
    if (on && isVisible() && Viewer.IsOpen()) {
        // A running timer is left alone: starting it again would begin its wait anew, and steady
        // turns of the wheel could put off the next reading.
        if (!FollowTimer->isActive()) FollowTimer->start();
    } else {
        FollowTimer->stop();
    }
}

void TTrendF::fillTree() {
    std::vector<std::pair<QString, size_t>> listed;
    for (const TTrendDrive& d : Viewer.Drives()) listed.emplace_back(d.Key(), d.Values.size());
    // The tree is built again only when the drives, their order or their numbers of values differ.
    // On the other ticks it stays, and with it the scroll position and the branches the user
    // folded.
    if (listed == FListed) return;
    FListed = std::move(listed);
    const QSignalBlocker block(Tree_Curves);
    Tree_Curves->clear();
    for (const TTrendDrive& d : Viewer.Drives()) {
        auto* driveItem = new QTreeWidgetItem(Tree_Curves, {Viewer.DriveText(d)});
        driveItem->setData(0, KeyRole, d.Key());
        // Enabled alone: a drive's row has no box to tick and cannot be selected.
        driveItem->setFlags(Qt::ItemIsEnabled);
        for (const TTrendValue& v : d.Values) {
            auto* item = new QTreeWidgetItem(driveItem, {TTrendViewer::ValueText(v)});
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setData(0, KeyRole, d.Key());
            item->setData(0, IndRole, v.Ind);
            item->setData(0, DotRole, v.Dot);
            item->setCheckState(0, Viewer.IsShown(d.Key(), v.Ind, v.Dot) ? Qt::Checked
                                                                         : Qt::Unchecked);
        }
    }
    Tree_Curves->expandAll();
    markColours();
}

// Sets icons and ticks from Viewer.Shown(), so the tree follows the curves really shown, however
// they came to be added or removed.
void TTrendF::markColours() {
    // Puts back the state it found, so when fillTree calls this the signals stay blocked until
    // fillTree ends.
    const QSignalBlocker block(Tree_Curves);
    for (int i = 0; i < Tree_Curves->topLevelItemCount(); ++i) {
        QTreeWidgetItem* driveItem = Tree_Curves->topLevelItem(i);
        for (int j = 0; j < driveItem->childCount(); ++j) {
            QTreeWidgetItem* item = driveItem->child(j);
            const QString key = item->data(0, KeyRole).toString();
            const auto ind = static_cast<uint8_t>(item->data(0, IndRole).toUInt());
            const auto dot = static_cast<uint8_t>(item->data(0, DotRole).toUInt());
            const auto& shown = Viewer.Shown();
            const auto it = std::ranges::find_if(shown, [&](const TTrendShown& s) {
                return s.Curve.DriveKey == key && s.Curve.Value.Ind == ind &&
                       s.Curve.Value.Dot == dot;
            });
            item->setIcon(0, it == shown.end() ? QIcon() : Swatch(CurveColours[it->Colour]));
            // Curves are also added from outside the tree (the device tree's node).
            item->setCheckState(0, it == shown.end() ? Qt::Unchecked : Qt::Checked);
        }
    }
}

// Goes to the first ticked value in the order of the tree; with none ticked the tree stays where
// it is.
void TTrendF::ScrollToShown() {
    for (int i = 0; i < Tree_Curves->topLevelItemCount(); ++i) {
        QTreeWidgetItem* driveItem = Tree_Curves->topLevelItem(i);
        for (int j = 0; j < driveItem->childCount(); ++j)
            if (driveItem->child(j)->checkState(0) == Qt::Checked) {
                Tree_Curves->scrollToItem(driveItem->child(j));
                return;
            }
    }
}

void TTrendF::treeItemChanged(QTreeWidgetItem* item) {
    // A drive's row has no parent and stands for no curve.
    if (!item->parent()) return;
    const QString key = item->data(0, KeyRole).toString();
    const auto ind = static_cast<uint8_t>(item->data(0, IndRole).toUInt());
    const auto dot = static_cast<uint8_t>(item->data(0, DotRole).toUInt());
    const bool on = item->checkState(0) == Qt::Checked;
    // The signal comes for other changes of the row too; only a tick that differs from what Viewer
    // shows is a request.
    if (on == Viewer.IsShown(key, ind, dot)) return;
    if (on)
        Viewer.AddCurve(key, ind, dot);
    else
        Viewer.RemoveCurve(key, ind, dot);
    // Reads the result back from Viewer, so the box ends up telling whether the curve is shown,
    // whatever AddCurve did.
    markColours();
    Refresh();
}

void TTrendF::axisRangeChanged() {
    // applyRange sets the axis from Viewer, and the signal comes back here before setRange
    // returns. Taken for a drag, it would hand Viewer its own range as a move of the user's, which
    // can end the following.
    if (FApplyingRange) return;
    // A drag or a turn of the wheel: the logic keeps the view within the recording, and the
    // curves are fetched for the new stretch once the chart rests for a moment.
    const QCPRange range = Plot_Trend->xAxis->range();
    // Viewer may settle on another range than the one dragged to; the axis takes that over when
    // the refetch calls applyRange.
    Viewer.SetRange(msOf(range.lower), msOf(range.upper));
    syncFollow();
    FRefetch->start();
}

void TTrendF::chartWheel(QWheelEvent* event) {
    // Qt reports 120 for a usual notch. A finer wheel gives parts of it, so 60 is half a step.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0 || !Viewer.IsOpen()) return;
    // Two notches forward give 0.8 * 0.8 = 0.64 of the time shown, one back gives 1 / 0.8 = 1.25,
    // so equal turns to and fro cancel out. The time under the pointer is passed as the point to
    // zoom about.
    Viewer.Zoom(std::pow(WheelFactor, steps),
                msOf(Plot_Trend->xAxis->pixelToCoord(event->position().x())));
    syncFollow();
    // The axis moves at once; the points follow when the wheel rests.
    applyRange();
    Plot_Trend->replot();
    FRefetch->start();
}

void TTrendF::applyRange() {
    // Held until the end, so that axisRangeChanged ignores the change of range made here.
    FApplyingRange = true;
    Plot_Trend->xAxis->setRange(keyOf(Viewer.From()), keyOf(Viewer.To()));
    const auto ticker =
        qSharedPointerDynamicCast<QCPAxisTickerDateTime>(Plot_Trend->xAxis->ticker());
    // The label format depends on the stretch shown, so it is set anew with each range.
    ticker->setDateTimeFormat(TTrendViewer::TimeFormat(Viewer.From(), Viewer.To()));
    // Room for each time label, however narrow the chart.
    ticker->setTickCount(std::max(2, Plot_Trend->axisRect()->width() / TickSpacing));
    FApplyingRange = false;
}

void TTrendF::drawCurves() {
    Plot_Trend->clearGraphs();
    // A chart not laid out yet can be very narrow; the floor still asks for a usable number of
    // points.
    const int width = std::max(Plot_Trend->axisRect()->width(), 100);
    // Goes side by side with Viewer.Shown(): curves[c] holds the points of shown[c].
    const std::vector<std::vector<TTrendPoint>> curves = Viewer.Curves(width);
    const auto& shown = Viewer.Shown();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    bool any = false;
    for (size_t c = 0; c < shown.size(); ++c) {
        const std::vector<TTrendPoint>& points = curves[c];
        const int64_t maxGap = Viewer.MaxGapMs(c);
        const QColor colour = CurveColours[shown[c].Colour % TTrendViewer::Colours];
        QVector<double> keys, means, mins, maxs;
        bool coarse = false;
        for (size_t i = 0; i < points.size(); ++i) {
            const TTrendPoint& p = points[i];
            // The drive was silent: no line across the silence.
            if (i > 0 && TTrendViewer::Gap(points[i - 1], p, maxGap)) {
                // A NaN value breaks the line. Its key is one millisecond past the end of the
                // stretch before: T 10000 with Span 999 puts it at 11.0 s. It has to lie between
                // its neighbours, because setData is told below that the keys are sorted.
                keys << keyOf(points[i - 1].T + points[i - 1].Span + 1);
                means << nan;
                mins << nan;
                maxs << nan;
            }
            // A range stands at the middle of its stretch.
            keys << keyOf(p.T + p.Span / 2);
            means << p.Mean;
            mins << p.Min;
            maxs << p.Max;
            // One point that covers a stretch, or has a range, is enough to give the whole curve
            // its band.
            coarse = coarse || p.Span > 0 || p.Min != p.Max;
            any = true;
        }
        if (coarse) {
            // The range of each stretch as a faint band behind the mean, so that a short
            // spike too narrow for its own pixel still shows.
            QColor faint = colour;
            faint.setAlpha(70);
            // The lower edge comes first because the upper one is filled down to it.
            QCPGraph* low = Plot_Trend->addGraph();
            low->setPen(QPen(faint, 1));
            low->setData(keys, mins, true);
            QCPGraph* high = Plot_Trend->addGraph();
            high->setPen(QPen(faint, 1));
            faint.setAlpha(45);
            high->setBrush(faint);
            high->setChannelFillGraph(low);
            high->setData(keys, maxs, true);
        }
        // Added after the band and so drawn over it. On a chart 760 pixels wide, a curve without a
        // band gets dots up to 189 points, as 189 * 4 = 756.
        QCPGraph* mean = Plot_Trend->addGraph();
        mean->setName(Viewer.CurveText(shown[c]));
        mean->setPen(QPen(colour, 1.5));
        // Few replies in view: each stands as a dot, so that a lone one between silences shows.
        if (!coarse && points.size() * 4 < static_cast<size_t>(width))
            mean->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 5));
        mean->setData(keys, means, true);
    }
    // Nothing to measure: a fixed range stands in for that of the curves drawn before.
    if (!any) {
        Plot_Trend->yAxis->setRange(0, 1);
        return;
    }
    bool found = false;
    QCPRange values;
    // The edges of the bands count as well, so a spike that shows only in Min or Max still fits
    // the axis.
    for (int g = 0; g < Plot_Trend->graphCount(); ++g) {
        bool ok = false;
        const QCPRange r = Plot_Trend->graph(g)->getValueRange(ok);
        // A graph without a value to measure reports no range and must not pull the axis towards
        // zero.
        if (!ok) continue;
        values =
            found ? QCPRange(std::min(values.lower, r.lower), std::max(values.upper, r.upper)) : r;
        found = true;
    }
    // A flat curve has no height to take a share of, so it gets 1 on either side: a steady 50 lies
    // between 49 and 51 before the labels' room is added.
    const double margin = values.size() > 0 ? values.size() * 0.05 : 1.0;
    // Room above the curves for the rows of event labels, so that no label hides a curve.
    const double labelRows = LabelRows * (QFontMetrics(Plot_Trend->font()).height() + 2.0);
    // On a low chart the labels get at most 40 % of the height, and the curves keep the rest.
    const double share = std::min(0.4, labelRows / std::max(Plot_Trend->axisRect()->height(), 1));
    const double span = values.size() + 2 * margin;
    // The labels' share is of the final height, hence the division by 1 - share. Values from 0 to
    // 100 have margin 5 and span 110; with share 0.2 the extra is 27.5, the axis runs from -5 to
    // 132.5, and 27.5 of 137.5 is 0.2.
    Plot_Trend->yAxis->setRange(values.lower - margin,
                                values.upper + margin + span * share / (1 - share));
}

// Places labels by pixels of the time axis, so applyRange must have set the axis first.
void TTrendF::drawEvents() {
    // removeItem deletes the item, so the pointers are dropped right after.
    for (QCPAbstractItem* item : FEventItems) Plot_Trend->removeItem(item);
    FEventItems.clear();
    const std::vector<TTrendEvent> events = Viewer.Events();
    const bool labels = events.size() <= static_cast<size_t>(MostLabels);
    // Labels close together go one under the other, in up to LabelRows rows: the right end
    // in pixels of the last label of each row.
    const QFontMetrics metrics(Plot_Trend->font());
    const double rowHeight = metrics.height() + 2;
    const double plotHeight = std::max(Plot_Trend->axisRect()->height(), 1);
    std::vector<double> rowEnds;
    for (const TTrendEvent& e : events) {
        const bool trip = e.Kind == TTrendEventKind::Trip || e.Kind == TTrendEventKind::Fault;
        const QColor colour = trip ? TripColour : EventColour;
        auto* line = new QCPItemStraightLine(Plot_Trend);
        line->setPen(QPen(colour, 1, trip ? Qt::SolidLine : Qt::DashLine));
        // Two points at one time make an upright line. It runs through the whole chart, so the
        // values 0 and 1 need not be in view.
        line->point1->setCoords(keyOf(e.T), 0);
        line->point2->setCoords(keyOf(e.T), 1);
        line->setSelectable(false);
        FEventItems.push_back(line);
        if (!labels && !trip) continue;
        const QString label = Viewer.EventLabel(e);
        const double x = Plot_Trend->xAxis->coordToPixel(keyOf(e.T));
        // The first row whose last label ends left of x: with ends at 300 and 180 and x at 200, it
        // is the second. With no such row the result is the number of rows in use.
        auto row = static_cast<size_t>(
            std::ranges::find_if(rowEnds, [x](double end) { return end < x; }) - rowEnds.begin());
        if (row == rowEnds.size()) {
            if (rowEnds.size() < LabelRows) {
                // Only makes the row; its true end is set below, once the label is measured.
                rowEnds.push_back(x);
            } else if (!trip) {
                // Every row taken here: the mark stays, its label would only cover another.
                continue;
            } else {
                // A trip is labelled even so, in the row that ends furthest left, where it covers
                // the least.
                row = static_cast<size_t>(std::ranges::min_element(rowEnds) - rowEnds.begin());
            }
        }
        // The 8 pixels are the padding of 3 on both sides and 2 between neighbours.
        rowEnds[row] = x + metrics.horizontalAdvance(label) + 8;
        auto* text = new QCPItemText(Plot_Trend);
        text->setFont(Plot_Trend->font());
        text->position->setTypeX(QCPItemPosition::ptPlotCoords);
        // Measured from the top of the chart as a share of its height, so the rows stay put
        // whatever the value axis does, while the time coordinate moves the label with a drag.
        // With rows of 15 pixels on a height of 300, the third row lies at 30 / 300 = 0.1.
        text->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        text->position->setCoords(keyOf(e.T), static_cast<double>(row) * rowHeight / plotHeight);
        text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        text->setPadding(QMargins(3, 1, 3, 1));
        text->setText(label);
        text->setColor(colour);
        text->setSelectable(false);
        FEventItems.push_back(text);
    }
}

// Does not draw by itself: the caller replots. Without a cursor the line is hidden, and the text
// is still set so that an old readout goes.
void TTrendF::showCursor() {
    const std::optional<int64_t> at = Viewer.Cursor();
    FCursorLine->setVisible(at.has_value());
    if (at) {
        FCursorLine->point1->setCoords(keyOf(*at), 0);
        FCursorLine->point2->setCoords(keyOf(*at), 1);
    }
    La_Cursor->setText(Viewer.CursorText());
}

// Redraws everything from Viewer. The range comes first, since the event labels are placed by the
// axis, and one replot at the end shows all the steps together.
void TTrendF::Refresh() {
    // A fetch still waiting is covered by this one.
    FRefetch->stop();
    markColours();
    applyRange();
    drawCurves();
    drawEvents();
    showCursor();
    Plot_Trend->replot();
    // Damage inside a file is found as its parts are read.
    showStatus(FStatusExtra);
}

void TTrendF::chartPress(QMouseEvent* event) {
    FPressAt = event->position().toPoint();
}

void TTrendF::chartRelease(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // The distance is the sum of both directions: 2 across and 1 down is a click, 2 and 2 is
    // already a drag. A release outside the axis rectangle, on the time labels for instance,
    // places no cursor.
    if (event->button() != Qt::LeftButton || (at - FPressAt).manhattanLength() >= ClickSlop ||
        !Plot_Trend->axisRect()->rect().contains(at) || !Viewer.IsOpen())
        return;
    Viewer.SetCursor(msOf(Plot_Trend->xAxis->pixelToCoord(at.x())));
    // The range and the points have not changed, so the line and its text are enough and nothing
    // is fetched.
    showCursor();
    Plot_Trend->replot();
}
