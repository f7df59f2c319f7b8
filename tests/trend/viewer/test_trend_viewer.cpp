// The trend viewer on a recording of a few minutes: the drives and values it offers, the
// points it fetches for a view, the view's limits and following, the cursor's values, the CSV
// of a view and a damaged file beside a good one; then the window over the same recording.

#include "FakeSerialPort.h"
#include "MouseEvents.h"
#include "RecordingPrompt.h"
#include "TestFiles.h"

#include "app/MainCore.h"
#include "trend/TrendWriter.h"
#include "trend/viewer/TrendF.h"
#include "trend/viewer/TrendViewer.h"
#include "widgets/QcpHeader.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <cmath>
#include <map>

namespace {
// Ten in the morning, local time: the recording stays in one day file.
const int64_t T0 = QDateTime(QDate(2024, 3, 5), QTime(10, 0)).toMSecsSinceEpoch();
constexpr int64_t RecordedMs = 5 * 60000;
// The pump is silent through the third minute.
constexpr int64_t SilentFrom = 120000;
constexpr int64_t SilentTo = 180000;

TTrendDrive fan() {
    return {1,
            QStringLiteral("Fan"),
            QStringLiteral("KM410"),
            {{QStringLiteral("运行频率"), QStringLiteral("Hz"), 0, 2},
             {QStringLiteral("输出电流"), QStringLiteral("A"), 1, 1},
             {QStringLiteral("运行状态"), QString(), 2, 0}}};
}

TTrendDrive pump() {
    return {2,
            QStringLiteral("Pump"),
            QStringLiteral("KM52J"),
            {{QStringLiteral("运行频率"), QStringLiteral("Hz"), 0, 2},
             {QStringLiteral("母线电压"), QStringLiteral("V"), 1, 1}}};
}

// The fan replies every 500 ms from T0, the pump every second 250 ms later; o is the time
// after T0.
uint16_t fanHzRaw(int64_t o) {
    return static_cast<uint16_t>(500 + (o / 500 * 37) % 4500);
}
uint16_t pumpVoltsRaw(int64_t o) {
    return static_cast<uint16_t>(5400 + (o / 1000) % 7);
}
bool pumpReplies(int64_t o) {
    return o % 1000 == 250 && (o < SilentFrom || o >= SilentTo);
}
QString fanHzText(int64_t o) {
    return QString::number(fanHzRaw(o) / 100.0, 'f', 2);
}
QString pumpVoltsText(int64_t o) {
    return QString::number(pumpVoltsRaw(o) / 10.0, 'f', 1);
}

// Replies in [from, to), committed every second.
void record(TTrendWriter& w, int64_t from, int64_t to) {
    const int f = w.Drive(fan());
    const int p = w.Drive(pump());
    for (int64_t t = from; t < to; t += 250) {
        const int64_t o = t - T0;
        if (o % 500 == 0) {
            const uint16_t words[3] = {fanHzRaw(o), static_cast<uint16_t>(o / 1000),
                                       static_cast<uint16_t>(o / 60000)};
            w.AddSample(f, 0, words, 3, t);
        }
        if (pumpReplies(o)) {
            const uint16_t words[2] = {static_cast<uint16_t>(3000 + o / 1000), pumpVoltsRaw(o)};
            w.AddSample(p, 0, words, 2, t);
        }
        if (o % 1000 == 750) QVERIFY2(w.Commit(t), qPrintable(w.LastError()));
    }
    w.Flush(); // on disk, for a reader
}

// Five minutes of both drives, the fan started and tripped, the pump silent for a minute.
struct TRecording {
    QTemporaryDir Dir;
    TRecording() {
        TTrendWriter w(Dir.path());
        w.SetRetention(0, 0);
        if (!w.Start(T0)) qFatal("%s", qPrintable(w.LastError()));
        const int f = w.Drive(fan());
        const int p = w.Drive(pump());
        w.AddEvent(f, TTrendEventKind::Run, T0 + 1000);
        w.AddEvent(p, TTrendEventKind::Offline, T0 + SilentFrom + 5000);
        w.AddEvent(p, TTrendEventKind::Online, T0 + SilentTo + 250);
        w.AddEvent(f, TTrendEventKind::Trip, T0 + 240000, 7, QStringLiteral("过流"));
        record(w, T0, T0 + RecordedMs);
        w.Stop(T0 + RecordedMs);
    }
    QString folder() const { return Dir.path(); }
    QString dayFile() const { return Dir.filePath(QStringLiteral("trend-20240305.sqlite")); }
};

// The breaks of a shown curve's points, as the window draws them.
int gaps(const TTrendViewer& v, size_t shown, const std::vector<TTrendPoint>& points) {
    int n = 0;
    const int64_t maxGap = v.MaxGapMs(shown);
    for (size_t i = 1; i < points.size(); ++i)
        n += TTrendViewer::Gap(points[i - 1], points[i], maxGap);
    return n;
}

// The breaks in the line the window draws for its last curve.
int drawnGaps(const QCustomPlot* plot) {
    int n = 0;
    const QCPGraph* mean = plot->graph(plot->graphCount() - 1);
    for (auto it = mean->data()->constBegin(); it != mean->data()->constEnd(); ++it)
        n += std::isnan(it->value);
    return n;
}
} // namespace

class TestTrendViewer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsDrivesAndValuesByName() {
        TRecording r;
        for (const bool english : {false, true}) {
            TTrendViewer v(english);
            const TResult opened = v.Open(r.folder());
            QVERIFY2(opened, qPrintable(opened.Message()));
            QVERIFY(v.Problems().isEmpty());
            QCOMPARE(v.From(), T0);
            QCOMPARE(v.To(), T0 + RecordedMs);
            QCOMPARE(v.Drives().size(), size_t(2));
            QCOMPARE(v.DriveText(v.Drives()[0]),
                     english ? QStringLiteral("Fan (address 1)") : QStringLiteral("Fan (地址 1)"));
            QCOMPARE(v.DriveText(v.Drives()[1]), english ? QStringLiteral("Pump (address 2)")
                                                         : QStringLiteral("Pump (地址 2)"));
            QStringList values;
            for (const TTrendValue& value : v.Drives()[0].Values)
                values << TTrendViewer::ValueText(value);
            QCOMPARE(values, QStringList({"运行频率 (Hz)", "输出电流 (A)", "运行状态"}));
        }
    }

    // Few replies in view come as they are; many come as at most two ranges a pixel that
    // keep the extremes. The pump's silent minute breaks its curve; the fan's never breaks,
    // not even where its ranges (7.5 s at 40 pixels) are longer than a silence.
    void curvesAreRepliesOrRanges() {
        TRecording r;
        TTrendViewer v(false);
        QVERIFY(v.Open(r.folder()));
        QVERIFY(v.AddCurve(fan().Key(), 0, 2));
        QVERIFY(v.AddCurve(pump().Key(), 0, 2));

        v.SetRange(T0 + 10000, T0 + 20000);
        std::vector<std::vector<TTrendPoint>> curves = v.Curves(800);
        QCOMPARE(curves.size(), size_t(2));
        QCOMPARE(curves[0].size(), size_t(21));
        for (size_t i = 0; i < curves[0].size(); ++i) {
            const TTrendPoint& p = curves[0][i];
            const int64_t o = 10000 + 500 * static_cast<int64_t>(i);
            QCOMPARE(p.T, T0 + o);
            QCOMPARE(p.Span, int64_t(0));
            QCOMPARE(p.Mean, fanHzRaw(o) / 100.0);
        }

        v.ZoomAll();
        curves = v.Curves(100);
        QVERIFY(curves[0].size() >= 100 / 8 && curves[0].size() <= 200);
        double low = 1e9, high = -1e9;
        for (const TTrendPoint& p : curves[0]) {
            QVERIFY(p.Min <= p.Mean && p.Mean <= p.Max);
            low = std::min(low, p.Min);
            high = std::max(high, p.Max);
        }
        double lowest = 1e9, highest = -1e9;
        for (int64_t o = 0; o < RecordedMs; o += 500) {
            lowest = std::min(lowest, fanHzRaw(o) / 100.0);
            highest = std::max(highest, fanHzRaw(o) / 100.0);
        }
        QCOMPARE(low, lowest);
        QCOMPARE(high, highest);

        const struct {
            int64_t From, To;
            int Width;
        } views[] = {{T0 + 100000, T0 + 200000, 800}, {T0, T0 + RecordedMs, 40}};
        for (const auto& view : views) {
            v.SetRange(view.From, view.To);
            curves = v.Curves(view.Width);
            QCOMPARE(gaps(v, 0, curves[0]), 0);
            QCOMPARE(gaps(v, 1, curves[1]), 1);
        }
    }

    void viewStaysWithinTheRecording() {
        TRecording r;
        TTrendViewer v(false);
        QVERIFY(v.Open(r.folder()));
        const int64_t end = T0 + RecordedMs;

        // The time under the mouse keeps its place: a third of the way across.
        v.Zoom(0.5, T0 + 100000);
        QCOMPARE(v.From(), T0 + 50000);
        QCOMPARE(v.To(), T0 + 200000);
        v.Zoom(1e-6, T0 + 100000);
        QCOMPARE(v.To() - v.From(), TTrendViewer::MinSpanMs);
        QVERIFY(v.From() <= T0 + 100000 && T0 + 100000 <= v.To());
        v.Pan(-1000);
        QCOMPARE(v.From(), T0);
        v.Pan(1000);
        QCOMPARE(v.To(), end);
        v.SetRange(end, end);
        QCOMPARE(v.From(), end - TTrendViewer::MinSpanMs);
        v.Zoom(1000, T0);
        QCOMPARE(v.From(), T0);
        QCOMPARE(v.To(), end);
    }

    // Following, each reload brings the newest time to the right edge, the view as wide as
    // it was and the curves kept; moving the view back in time ends following.
    void followKeepsTheNewestInView() {
        QTemporaryDir dir;
        TTrendWriter w(dir.path());
        QVERIFY(w.Start(T0));
        record(w, T0, T0 + 60000);
        TTrendViewer v(false);
        QVERIFY(v.Open(dir.path()));
        QVERIFY(v.AddCurve(fan().Key(), 0, 2));
        v.SetRange(T0 + 10000, T0 + 20000);
        v.SetFollow(true);
        QCOMPARE(v.To(), T0 + 59500);
        QCOMPARE(v.From(), T0 + 49500);

        record(w, T0 + 60000, T0 + 90000);
        QVERIFY(v.Reload());
        QVERIFY(v.Following());
        QCOMPARE(v.To(), T0 + 89500);
        QCOMPARE(v.From(), T0 + 79500);
        QCOMPARE(v.Shown().size(), size_t(1));
        QCOMPARE(v.Curves(800)[0].back().T, T0 + 89500);

        v.Pan(-0.5);
        QVERIFY(!v.Following());
        record(w, T0 + 90000, T0 + 100000);
        QVERIFY(v.Reload());
        QCOMPARE(v.To(), T0 + 84500);
        w.Stop(T0 + 100000);
    }

    // The value at the cursor is the last reply at or before it, with the value's decimals;
    // none before the recording or while the drive was silent.
    void cursorReadsTheValuesRecorded() {
        TRecording r;
        TTrendViewer v(false);
        QVERIFY(v.Open(r.folder()));
        QVERIFY(v.AddCurve(fan().Key(), 0, 2));
        QVERIFY(v.AddCurve(pump().Key(), 1, 1));
        QVERIFY(v.CursorText().isEmpty());

        const QString none = QStringLiteral("—");
        const struct {
            int64_t At;
            QString Fan, Pump;
        } cases[] = {
            {10000, fanHzText(10000), pumpVoltsText(9250)},
            {10400, fanHzText(10000), pumpVoltsText(10250)},
            {-1, none, none},
            {SilentFrom + 30000, fanHzText(SilentFrom + 30000), none},
        };
        for (const auto& c : cases) {
            v.SetCursor(T0 + c.At);
            QCOMPARE(v.CursorValues(), std::vector<QString>({c.Fan, c.Pump}));
        }
        v.SetCursor(T0 + 10000);
        QCOMPARE(v.CursorText(),
                 TTrendViewer::TimeText(T0 + 10000) + QStringLiteral("\nFan (地址 1) 运行频率: ") +
                     fanHzText(10000) + QStringLiteral(" Hz\nPump (地址 2) 母线电压: ") +
                     pumpVoltsText(9250) + QStringLiteral(" V"));
    }

    // The CSV of a view: a column a shown curve, named with its drive, value and unit, and
    // a line for exactly each time either has a reply in view. A write that fails says so.
    void exportsTheViewAsCsv() {
        TRecording r;
        TTrendViewer v(false);
        QVERIFY(v.Open(r.folder()));
        const QString file = r.Dir.filePath(QStringLiteral("view.csv"));
        QVERIFY(!v.ExportCsv(file).Message().isEmpty()); // nothing shown
        QVERIFY(v.AddCurve(fan().Key(), 0, 2));
        QVERIFY(v.AddCurve(pump().Key(), 1, 1));
        v.SetRange(T0 + 10000, T0 + 20000);
        const TResult saved = v.ExportCsv(file);
        QVERIFY2(saved, qPrintable(saved.Message()));

        const QByteArray bytes = ReadFile(file);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines =
            QString::fromUtf8(bytes.mid(3)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        std::map<int64_t, QString> rows;
        for (int64_t o = 10000; o <= 20000; o += 250) {
            if (o % 500 == 0) rows[o] = fanHzText(o) + QLatin1Char(',');
            if (pumpReplies(o)) rows[o] = QLatin1Char(',') + pumpVoltsText(o);
        }
        QStringList expected{
            QStringLiteral("时间,Fan (地址 1) 运行频率 [Hz],Pump (地址 2) 母线电压 [V]")};
        for (const auto& [o, values] : rows)
            expected << TrendTimeText(T0 + o) + QLatin1Char(',') + values;
        QCOMPARE(lines, expected);

        WriteFile(r.Dir.filePath(QStringLiteral("plain")), "a file, no folder");
        const TResult failed = v.ExportCsv(r.Dir.filePath(QStringLiteral("plain/view.csv")));
        QVERIFY(!failed);
        QVERIFY2(failed.Message().contains(QStringLiteral("view.csv")),
                 qPrintable(failed.Message()));
    }

    // A damaged day file is skipped and named, the good one read; a folder with nothing to
    // read fails with why, and what was open stays open.
    void damagedFileBesideAGoodOne() {
        TRecording r;
        WriteFile(r.Dir.filePath(QStringLiteral("trend-20240306.sqlite")),
                  QByteArray("no database at all ").repeated(200));
        TTrendViewer v(false);
        QVERIFY(v.Open(r.folder()));
        QCOMPARE(v.Problems().size(), 1);
        QVERIFY2(v.Problems()[0].contains(QStringLiteral("trend-20240306.sqlite")),
                 qPrintable(v.Problems()[0]));
        QCOMPARE(v.Drives().size(), size_t(2));

        QTemporaryDir empty;
        const TResult failed = v.Open(empty.path());
        QVERIFY(!failed && !failed.Message().isEmpty());
        QCOMPARE(v.Path(), r.folder());
        QCOMPARE(v.Drives().size(), size_t(2));
    }

    // A drive polled every 8 s (a full bus at 9600 baud) is drawn as a line, not as dots,
    // and has a value at the cursor between its replies: its curve breaks only where it was
    // silent for longer than its own poll cycle allows (a minute here).
    void slowDriveIsJudgedByItsOwnCycle() {
        QTemporaryDir dir;
        const TTrendDrive slow{3,
                               QStringLiteral("Slow"),
                               QStringLiteral("KM410"),
                               {{QStringLiteral("运行频率"), QStringLiteral("Hz"), 0, 2}}};
        {
            TTrendWriter w(dir.path());
            QVERIFY(w.Start(T0));
            const int d = w.Drive(slow);
            for (int64_t o = 0; o < 600000; o += 8000) {
                if (o >= 240000 && o < 300000) continue; // silent for a minute
                const uint16_t word = static_cast<uint16_t>(1000 + o / 8000);
                w.AddSample(d, 0, &word, 1, T0 + o);
                QVERIFY(w.Commit(T0 + o));
            }
            w.Stop(T0 + 600000);
        }
        QTemporaryDir app;
        TMainCore core(app.path() + QLatin1Char('/'), std::make_unique<TFakeSerialPort>(), false);
        TRecordingPrompt prompt;
        TTrendF f(nullptr, core, prompt);
        f.resize(1000, 600);
        f.show();
        QVERIFY(f.OpenPath(dir.path()));
        f.Tree_Curves->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
        QCOMPARE(f.Viewer.Shown().size(), size_t(1));
        const struct {
            int64_t At;
            const char* Value;
        } cursors[] = {{86000, "10.10"}, {80000, "10.10"}, {280000, "—"}, {316000, "10.39"}};
        for (const auto& c : cursors) {
            f.Viewer.SetCursor(T0 + c.At);
            QCOMPARE(f.Viewer.CursorValues(), std::vector<QString>{QString::fromUtf8(c.Value)});
        }
        const struct {
            int64_t From, To;
            int Gaps;
        } views[] = {{0, 600000, 1}, {60000, 120000, 0}, {200000, 340000, 1}};
        for (const auto& view : views) {
            f.Viewer.SetRange(T0 + view.From, T0 + view.To);
            f.Refresh();
            QCOMPARE(drawnGaps(f.Plot_Trend), view.Gaps);
        }
    }

    // Each shown curve has a colour of its own; a freed colour is taken again first.
    void coloursStayDistinct() {
        TRecording r;
        TTrendViewer v(false);
        QVERIFY(v.Open(r.folder()));
        QVERIFY(v.AddCurve(fan().Key(), 0, 2));
        QVERIFY(v.AddCurve(fan().Key(), 1, 1));
        QVERIFY(v.AddCurve(pump().Key(), 0, 2));
        QVERIFY(!v.AddCurve(pump().Key(), 0, 2));
        QVERIFY(!v.AddCurve(pump().Key(), 7, 2));
        v.RemoveCurve(fan().Key(), 1, 1);
        QVERIFY(v.AddCurve(pump().Key(), 1, 1));
        std::vector<int> colours;
        for (const TTrendShown& s : v.Shown()) colours.push_back(s.Colour);
        QCOMPARE(colours, std::vector<int>({0, 2, 1}));
    }

    // The window opens a recording through the prompt, draws a ticked value with the events
    // marked, places the cursor on a click (not on a drag) and reads out the values there;
    // the wheel zooms around the mouse, a drag moves the view in time. Opening a day file of
    // a longer recording offers the whole folder; what was skipped shows on the status line.
    void windowShowsTheRecording() {
        TRecording r;
        QTemporaryDir app;
        TMainCore core(app.path() + QLatin1Char('/'), std::make_unique<TFakeSerialPort>(), false);
        TRecordingPrompt prompt;
        TTrendF f(nullptr, core, prompt);
        f.resize(1000, 600);
        f.show();
        QCOMPARE(f.objectName(), QStringLiteral("TrendF"));
        QCOMPARE(f.windowTitle(), QStringLiteral("趋势记录"));

        prompt.Files << r.dayFile();
        f.findChild<QPushButton*>(QStringLiteral("But_Open"))->click();
        QVERIFY(prompt.Questions.isEmpty()); // the folder holds no other day
        QVERIFY(prompt.Messages.isEmpty());
        QVERIFY(f.windowTitle().endsWith(QDir::toNativeSeparators(r.dayFile())));

        auto* tree = f.findChild<QTreeWidget*>(QStringLiteral("Tree_Curves"));
        auto* plot = f.findChild<QCustomPlot*>(QStringLiteral("Plot_Trend"));
        auto* readout = f.findChild<QLabel*>(QStringLiteral("La_Cursor"));
        QVERIFY(tree && plot && readout);
        QCOMPARE(tree->topLevelItemCount(), 2);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Fan (地址 1)"));
        QCOMPARE(plot->graphCount(), 0);

        tree->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
        QCOMPARE(f.Viewer.Shown().size(), size_t(1));
        QCPGraph* mean = plot->graph(plot->graphCount() - 1);
        QCOMPARE(mean->name(), QStringLiteral("Fan (地址 1) 运行频率"));
        QVERIFY(mean->dataCount() > 100);
        QCOMPARE(plot->xAxis->range(), QCPRange(T0 / 1000.0, (T0 + RecordedMs) / 1000.0));
        QColor trip, run;
        for (int i = 0; i < plot->itemCount(); ++i)
            if (auto* text = qobject_cast<QCPItemText*>(plot->item(i))) {
                if (text->text() == QStringLiteral("故障停机 Fan")) trip = text->color();
                if (text->text() == QStringLiteral("运行 Fan")) run = text->color();
            }
        QVERIFY(trip.isValid() && run.isValid());
        QVERIFY(trip.red() > 2 * trip.green() && trip != run);

        const int y = plot->axisRect()->rect().center().y();
        const int x = qRound(plot->xAxis->coordToPixel((T0 + 100000) / 1000.0));
        SendLeftMouse(plot, QEvent::MouseButtonPress, {x, y});
        SendLeftMouse(plot, QEvent::MouseButtonRelease, {x, y});
        QVERIFY(f.Viewer.Cursor());
        const int64_t at = *f.Viewer.Cursor();
        QVERIFY(std::abs(at - (T0 + 100000)) < 1000);
        const int64_t reply = (at - T0) / 500 * 500;
        QCOMPARE(readout->text(), TTrendViewer::TimeText(at) +
                                      QStringLiteral("\nFan (地址 1) 运行频率: ") +
                                      fanHzText(reply) + QStringLiteral(" Hz"));

        // A notch of the wheel narrows the view around the time under the mouse.
        const double under = plot->xAxis->pixelToCoord(x);
        QWheelEvent wheel(QPointF(x, y), plot->mapToGlobal(QPointF(x, y)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(plot, &wheel);
        QVERIFY(f.Viewer.To() - f.Viewer.From() < RecordedMs);
        QVERIFY(std::abs(plot->xAxis->pixelToCoord(x) - under) < 0.01);

        // A drag to the right shows earlier times, fetched anew, and leaves the cursor where
        // it was.
        f.Viewer.Zoom(0.2, at);
        f.Refresh();
        const int64_t from = f.Viewer.From();
        // Away from the cursor: the time under the mouse at the end of the drag is another.
        const QPoint to(x + 300, y);
        SendLeftMouse(plot, QEvent::MouseButtonPress, {x + 100, y});
        SendMouse(plot, QEvent::MouseMove, to, Qt::LeftButton);
        SendLeftMouse(plot, QEvent::MouseButtonRelease, to);
        QVERIFY(f.Viewer.From() < from);
        QCOMPARE(*f.Viewer.Cursor(), at);
        QTRY_VERIFY(plot->graph(plot->graphCount() - 1)->data()->begin()->key < from / 1000.0);

        // A day file among others: the whole folder is offered, and what was skipped is said.
        WriteFile(r.Dir.filePath(QStringLiteral("trend-20240306.sqlite")), "no database");
        prompt.Files << r.dayFile();
        f.findChild<QPushButton*>(QStringLiteral("But_Open"))->click();
        QCOMPARE(prompt.Questions.size(), 1);
        QCOMPARE(f.Viewer.Path(), r.folder());
        QVERIFY(f.findChild<QLabel*>(QStringLiteral("La_Status"))
                    ->text()
                    .contains(QStringLiteral("trend-20240306.sqlite")));
    }
};

QTEST_MAIN(TestTrendViewer)
#include "test_trend_viewer.moc"
