// What the chart and the measurement panel show: the X window and its division labels, the
// shift, zoom and auto-scale buttons, the cursors, and the values the grid prints.

#include "ScopeRig.h"

#include "scope/oscill/CurvesCsv.h"
#include "scope/oscill/ScopeMeasure.h"

#include <QTest>

namespace {
// The tests pick a definition by its place in this list, so reordering it breaks their
// expectations. The entries differ on purpose: index 0 prints a stored value times 100 / 10, index
// 1 times 4 with no decimals, index 2 at address 16 prints volts unscaled, and index 3 asks for
// five decimals, for which no value is printed.
const QByteArray Channels =
    "{\"Devs\":[{\"name1\":\"Hz\",\"unit1\":\"Hz\",\"dot\":1,\"Addr\":0,\"scale\":100},"
    "{\"name1\":\"rpm\",\"unit1\":\"rpm\",\"dot\":0,\"Addr\":7,\"scale\":4},"
    "{\"name1\":\"FIV2\",\"unit1\":\"V\",\"dot\":3,\"Addr\":16,\"scale\":50},"
    "{\"name1\":\"fine\",\"unit1\":\"x\",\"dot\":5,\"Addr\":1,\"scale\":1}]}";

// Replaces curve c, counted from 0, while grid rows and ToggleMark count channels from 1. Clearing
// first matters: AppendPoint adds to what is there, and the tests that swap a long curve for a
// shorter one need the old tail gone.
void fill(TOscill& osc, int c, const std::vector<double>& values) {
    osc.ClearCurve(c);
    for (double v : values) osc.AppendPoint(c, v);
}

// Value and sample index give each other away: sample i holds i / 100, so on the Hz channel it
// prints as i / 10. Sample 667 holds 6.67 and reads 66.7, which lets a grid cell prove which
// sample was measured.
std::vector<double> ramp(int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(i / 100.0);
    return v;
}
} // namespace

// Qt Test runs each private slot as a test of its own. Each one that needs an oscilloscope builds
// a fresh TScopeRig, so no cursor, mark or curve carries over between tests. Most set public
// fields directly and then call Measure, because assigning a cursor index does not by itself
// refresh the grid.
class TestOscillView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstShowWindowsAThousandSamples() {
        TScopeRig r(Channels);
        const TOscill& o = *r.Osc;
        QCOMPARE(o.Axes.Bottom, (TAxisRange{0, 1000, false}));
        QCOMPARE(o.Axes.Left, (TAxisRange{-2, 11, false}));
        // The cursors start at a third and two thirds of the thousand-sample window, rounded to
        // whole samples: 333 and 667. CurIdx1 is a sample index, X1 a pixel position, and the two
        // must be kept in step.
        QCOMPARE(o.Cursors.CurIdx1, 333);
        QCOMPARE(o.Cursors.CurIdx2, 667);
        QCOMPARE(o.Cursors.X1, 300);
        QCOMPARE(o.Cursors.Y2, 260);
        QCOMPARE(o.Axes.LabelAt[0], 0.0);
        QCOMPARE(o.Axes.LabelAt[9], 900.0);
        QCOMPARE(o.PGrid[0][PGridCol::Mark], QStringLiteral("CH▼"));
        QCOMPARE(o.PGrid[1][PGridCol::Mark], QStringLiteral("√CH1"));
        QCOMPARE(o.PGrid[3][PGridCol::Name], QStringLiteral("Hz")); // every curve on index 0
    }

    void shiftButtons() {
        TScopeRig r(Channels);
        TOscill& o = *r.Osc;
        o.Axes.Bottom = {500, 1500};
        o.LeftClick();
        // The first click only lowers the minimum by 100, widening the window from 1000 to 1100
        // samples. From then on the window moves as a whole, as the next click shows.
        QCOMPARE(o.Axes.Bottom, (TAxisRange{400, 1500, false}));
        // Labels stand 100 samples apart from the window's minimum, 400 + 100 = 500. A tenth of
        // the 1100-sample width would have given 510.
        QCOMPARE(o.Axes.LabelAt[1], 500.0);
        o.LeftClick();
        QCOMPARE(o.Axes.Bottom, (TAxisRange{300, 1400, false}));
        // Less than one step is left before sample 0, so the window stops there and keeps its
        // width of 1000 instead of starting at -50.
        o.Axes.Bottom = {50, 1050};
        o.LeftClick();
        QCOMPARE(o.Axes.Bottom, (TAxisRange{0, 1000, false}));
        o.LeftClick(); // at the start: nothing
        QCOMPARE(o.Axes.Bottom, (TAxisRange{0, 1000, false}));

        // XIndex bounds the move to the right. It is set by hand here because this test appends no
        // points.
        o.XIndex = 1500;
        o.RightClick();
        QCOMPARE(o.Axes.Bottom, (TAxisRange{0, 1100, false}));
        o.Axes.Bottom = {400, 1450};
        o.RightClick();
        // A full step would end at 1550, past XIndex, so the maximum stops at 1500 and the minimum
        // follows by the same 50, keeping the width of 1050.
        QCOMPARE(o.Axes.Bottom, (TAxisRange{450, 1500, false}));
        o.RightClick(); // the newest sample is in view
        QCOMPARE(o.Axes.Bottom, (TAxisRange{450, 1500, false}));
    }

    void zoomAndScaleButtonsNeedPointsOnCH1() {
        TScopeRig r(Channels);
        TOscill& o = *r.Osc;
        o.UpClick();
        o.DownClick();
        QVERIFY(o.AddClick().isEmpty());
        // Unlike AddClick, this button returns its text even with no points, while the range stays
        // as it was.
        QCOMPARE(o.DecClick(), QStringLiteral("SeriesCount= 0 Min=0.0 Max=1000.0 "));
        o.AutoScaleClick();
        QCOMPARE(o.AutoScaleTag, 0);
        QCOMPARE(o.Axes.Bottom, (TAxisRange{0, 1000, false}));
        QCOMPARE(o.Axes.Left, (TAxisRange{-2, 11, false}));

        fill(o, 0, ramp(500)); // 0 .. 4.99
        o.UpClick();
        QCOMPARE(o.Axes.Left.Min, -2.0);
        // Up adds a tenth of the current height to the top: 11 + 13 / 10 = 12.3. Down then takes
        // its tenth from the already enlarged height of 14.3 and lowers the bottom, so the order
        // of the two clicks affects the numbers.
        QCOMPARE(o.Axes.Left.Max, 12.3);
        QVERIFY(!o.Axes.Left.Automatic);
        o.DownClick();
        QCOMPARE(o.Axes.Left.Min, -2 - 14.3 / 10);
        // Zooming in takes a fortieth of the width off each end: 1000 / 40 = 25, leaving 25 to
        // 975.
        QCOMPARE(o.AddClick(), QStringLiteral("Min=25.0 Max=975.0 "));
        // CH1's 500 points fit the range, the left maximum is not 11: the view is reset.
        o.DecClick();
        QCOMPARE(o.Axes.Bottom, (TAxisRange{0, 1000, false}));
        QCOMPARE(o.Axes.Left, (TAxisRange{-2, 11, false}));

        o.AutoScaleClick();
        QCOMPARE(o.AutoScaleTag, 1);
        // While auto-scale is on, the drawn range comes from the curve's values and is read
        // through ShownLeft and ShownBottom. The bottom axis stays at 0 to 1000 here because 500
        // points fit in it; with 1500 points it turns automatic too and ends at index 1499.
        QCOMPARE(o.ShownLeft(), (TAxisRange{0, 4.99, true}));
        QCOMPARE(o.ShownBottom(), (TAxisRange{0, 1000, false}));
        o.AutoScaleClick();
        QCOMPARE(o.Axes.Left, (TAxisRange{-2, 11, false}));
        fill(o, 0, ramp(1500));
        o.AutoScaleClick();
        QCOMPARE(o.ShownBottom(), (TAxisRange{0, 1499, true}));
    }

    // Qt Test pairs this table with scalingRule by the _data suffix, so the two must be renamed
    // together. The rows follow y * scale / 10^dot printed with dot decimals, for example 7.4 * 4
    // = 29.6, printed as 30. The trailing space is part of the expected text.
    void scalingRule_data() {
        QTest::addColumn<int>("dot");
        QTest::addColumn<int>("addr");
        QTest::addColumn<int>("scale");
        QTest::addColumn<double>("y");
        QTest::addColumn<QString>("text");
        QTest::newRow("dot 1 scale 100") << 1 << 0 << 100 << 2.5 << "25.0 ";
        QTest::newRow("dot 0 scale 4") << 0 << 7 << 4 << 7.4 << "30 ";
        QTest::newRow("dot 2") << 2 << 0 << 100 << 12.346 << "12.35 ";
        QTest::newRow("dot 4") << 4 << 0 << 10000 << 0.5 << "0.5000 ";
        // Scaled like the others this would be -1.23456 * 50 / 1000, printed as -0.062. The value
        // is expected unscaled instead, rounded to three decimals.
        QTest::newRow("analog input") << 3 << 16 << 50 << -1.23456 << "-1.235 ";
        QTest::newRow("dot 3 elsewhere") << 3 << 18 << 1000 << 2.0 << "2.000 ";
        QTest::newRow("dot 5") << 5 << 0 << 1 << 1.0 << QString();
        // A ratio of 0 divides as 1 when sampling: printing multiplies by 1 too.
        QTest::newRow("scale 0") << 0 << 3 << 0 << 500.0 << "500 ";
    }
    void scalingRule() {
        QFETCH(int, dot);
        QFETCH(int, addr);
        QFETCH(int, scale);
        QFETCH(double, y);
        QFETCH(QString, text);
        TOsc_Rec d;
        d.dot = uint8_t(dot);
        d.Addr = uint8_t(addr);
        d.scale = uint16_t(scale);
        // ScaledText may return no value, as a channel with five decimals needs. Here that counts
        // as an empty string, so the dot 5 row passes either way.
        QCOMPARE(ScaledText(y, d).value_or(QString()), text);
    }

    void verticalMeasurement() {
        TScopeRig r(Channels);
        TOscill& o = *r.Osc;
        // One definition per channel, so a single Measure call covers four printing rules. The
        // curves differ in length as well, which puts the same cursors inside some and beyond
        // others.
        o.Item_I = {0, 1, 2, 3};
        fill(o, 0, ramp(1000));
        fill(o, 1, {1.0, 7.4, 2.0});
        fill(o, 2, ramp(500));
        fill(o, 3, ramp(1000));
        o.MsPerPoint = 0.1;
        o.Cursors.CurIdx1 = 100;
        o.Cursors.CurIdx2 = 300;
        o.Measure();
        // A reference, not a copy: the checks below see what each later Measure call writes.
        const TMeasureGrid& g = o.PGrid;
        QCOMPARE(g[1][PGridCol::Line1], QStringLiteral("10.0 ")); // 1.00 * 100 / 10
        QCOMPARE(g[1][PGridCol::Line2], QStringLiteral("30.0 "));
        QCOMPARE(g[1][PGridCol::Diff], QStringLiteral("-20.0 "));
        QCOMPARE(g[1][PGridCol::Unit], QStringLiteral("Hz"));
        QCOMPARE(g[1][PGridCol::Max], QStringLiteral("30.0 ")); // between the cursors
        QCOMPARE(g[1][PGridCol::Min], QStringLiteral("10.0 "));
        // The cursors are 200 samples apart at 0.1 ms each, which makes 20 ms, shown in seconds
        // whichever cursor comes first.
        QCOMPARE(o.Lab_X, QStringLiteral("△t=0.020 s"));
        // CH2 holds 3 points: the cursors lie beyond it, nothing is read.
        QVERIFY(g[2][PGridCol::Line1].isEmpty() && g[2][PGridCol::Max].isEmpty());
        // CH3, an analog input: volts as they are; line 2 beyond its 500 points is emptied.
        QCOMPARE(g[3][PGridCol::Line1], QStringLiteral("1.000 "));
        QCOMPARE(g[3][PGridCol::Max], QStringLiteral("3.000 "));
        o.Cursors.CurIdx2 = 600;
        o.Measure();
        QVERIFY(g[3][PGridCol::Line2].isEmpty() && g[3][PGridCol::Diff].isEmpty());
        QCOMPARE(g[3][PGridCol::Max], QStringLiteral("4.990 "));
        // CH4 prints five decimals: only its unit.
        QCOMPARE(g[4][PGridCol::Unit], QStringLiteral("x"));
        QVERIFY(g[4][PGridCol::Line1].isEmpty());

        o.Cursors.CurIdx1 = 0;
        o.Cursors.CurIdx2 = 1;
        o.Measure();
        QCOMPARE(g[2][PGridCol::Line1], QStringLiteral("4 ")); // 1.0 * 4
        // The point under the second cursor belongs to the span: 7.4 is sample 1, where that
        // cursor stands.
        QCOMPARE(g[2][PGridCol::Max], QStringLiteral("30 "));  // 7.4 * 4 = 29.6

        // The curve replaced by a shorter one: a line beyond it shows nothing, not the value
        // the longer one had there.
        o.Cursors.CurIdx1 = 100;
        o.Cursors.CurIdx2 = 300;
        o.Measure();
        QCOMPARE(g[1][PGridCol::Line1], QStringLiteral("10.0 "));
        fill(o, 0, ramp(50));
        o.Measure();
        QVERIFY(g[1][PGridCol::Line1].isEmpty() && g[1][PGridCol::Line2].isEmpty());
        QVERIFY(g[1][PGridCol::Diff].isEmpty() && g[1][PGridCol::Max].isEmpty());

        o.MsPerPoint = 0.001;
        // Cleared first, since text left by an earlier Measure would hide the result. The span is
        // now 200 * 0.001 = 0.2 ms, too short to show at three decimals of a second, and the label
        // is left unwritten.
        o.Lab_X.clear();
        o.Measure();
        QVERIFY(o.Lab_X.isEmpty());
        // A hidden panel measures nothing.
        o.CloseMeasurePanel();
        // Sample 5 lies inside the 50-point curve and would print as 0.5, so a cell that stays
        // empty shows that Measure did nothing.
        o.Cursors.CurIdx1 = 5;
        o.Measure();
        QCOMPARE(g[1][PGridCol::Line1], QString());
    }

    // RMS, Max and Min over one span: the points between the vertical cursors, or the whole
    // curve when the switch says so or with horizontal lines.
    void rmsMaxMinOverOneSpan() {
        TScopeRig r(Channels);
        TOscill& o = *r.Osc;
        o.Item_I = {1, 1, 1, 1};
        fill(o, 0, {3, 4, 3, 4, 0, 9, -2, 0});
        o.Cursors.CurIdx1 = 3;
        o.Cursors.CurIdx2 = 0; // either order
        o.Measure();
        // d_RMS holds the unscaled result and counts curves from 0; the channel's factor is
        // applied only for the grid. Samples 0 to 3 give sqrt(50 / 4) = 3.54, times 4 = 14.
        QCOMPARE(o.d_RMS[0], std::sqrt((9 + 16 + 9 + 16) / 4.0));
        QCOMPARE(o.PGrid[1][PGridCol::Rms], QStringLiteral("14 ")); // 3.54 * 4
        QCOMPARE(o.PGrid[1][PGridCol::Max], QStringLiteral("16 "));
        QCOMPARE(o.PGrid[1][PGridCol::Min], QStringLiteral("12 "));
        // No Measure call follows: the switch measures again itself. Over all eight points the
        // squares sum to 135, and 9 and -2 become the extremes, printed as 36 and -8.
        o.SetMeasureBetween(false);
        QCOMPARE(o.d_RMS[0], std::sqrt((9 + 16 + 9 + 16 + 81 + 4) / 8.0));
        QCOMPARE(o.PGrid[1][PGridCol::Max], QStringLiteral("36 "));
        QCOMPARE(o.PGrid[1][PGridCol::Min], QStringLiteral("-8 "));
        o.SetMeasureBetween(true);
        o.SelectVertical(false);
        o.Cursors.CurLevel1 = 1;
        o.Measure();
        QCOMPARE(o.d_RMS[0], std::sqrt(135 / 8.0));
        QCOMPARE(o.PGrid[1][PGridCol::Rms], QStringLiteral("16 "));
    }

    void horizontalMeasurement() {
        TScopeRig r(Channels);
        TOscill& o = *r.Osc;
        o.Item_I = {0, 0, 0, 0};
        fill(o, 0, ramp(1000)); // 0 .. 9.99
        o.SelectVertical(false);
        o.Cursors.CurLevel1 = 20;
        o.Cursors.CurLevel2 = -1;
        // A marker text that no measurement could produce. With both levels, 20 and -1, outside
        // the curve's 0 to 9.99, the row must be left alone; once one level falls inside, the
        // other line's cell is emptied.
        o.PGrid[1][PGridCol::Line1] = QStringLiteral("kept");
        o.Measure();
        QCOMPARE(o.PGrid[1][PGridCol::Line1], QStringLiteral("kept"));
        o.Cursors.CurLevel2 = 2;
        o.Measure();
        QVERIFY(o.PGrid[1][PGridCol::Line1].isEmpty());
        QCOMPARE(o.PGrid[1][PGridCol::Line2], QStringLiteral("20.0 "));
        QVERIFY(o.PGrid[1][PGridCol::Diff].isEmpty());
        o.Cursors.CurLevel1 = 6;
        o.Measure();
        QCOMPARE(o.PGrid[1][PGridCol::Diff], QStringLiteral("40.0 "));
        QCOMPARE(o.PGrid[1][PGridCol::Max], QStringLiteral("99.9 "));
    }

    // Dragging a vertical line: within 14 pixels it is caught, the sample under it is
    // measured, and a line dragged past the other trades places with it.
    void draggingCursors() {
        TScopeRig r(Channels);
        TOscill& o = *r.Osc;
        o.Item_I = {0, 0, 0, 0};
        fill(o, 0, ramp(1000));
        // One pixel beyond the catch distance. The press is still noted in SelFlag, but no line is
        // selected, so the move that follows has nothing to drag.
        QVERIFY(!o.MousePress(300 + 15, 50));
        QCOMPARE(o.Cursors.SelFlag, 1);
        QVERIFY(o.MouseMove(320, 50, 320, 0, true).isEmpty()); // nothing caught
        o.MouseRelease();
        QVERIFY(o.MousePress(300 - 14, 50));
        QCOMPARE(o.Cursors.Sel_Line, 1);
        // MouseMove takes the pixel position, then the same point in axis values, then whether it
        // is inside the plot. The pixel goes to X1 and the axis value, rounded to a whole sample,
        // to CurIdx1; the grid is refreshed without a separate Measure call.
        QCOMPARE(o.MouseMove(400, 50, 499.5, 0, true), QStringLiteral("500")); // halves to even
        QCOMPARE(o.Cursors.X1, 400);
        QCOMPARE(o.Cursors.CurIdx1, 500);
        QCOMPARE(o.PGrid[1][PGridCol::Line1], QStringLiteral("50.0 "));
        QVERIFY(o.MouseMove(900, 50, 2000, 0, false).isEmpty()); // outside the plot
        QCOMPARE(o.Cursors.X1, 400);
        o.MouseMove(700, 50, 900, 0, true); // past line 2 at 600
        QCOMPARE(o.Cursors.X1, 600);
        QCOMPARE(o.Cursors.X2, 700);
        QCOMPARE(o.Cursors.CurIdx1, 667);
        QCOMPARE(o.Cursors.CurIdx2, 900);
        QCOMPARE(o.Cursors.Sel_Line, 2);
        QCOMPARE(o.PGrid[1][PGridCol::Line1], QStringLiteral("66.7 "));
        QCOMPARE(o.PGrid[1][PGridCol::Line2], QStringLiteral("90.0 "));
        o.MouseRelease();
        QCOMPARE(o.Cursors.SelFlag, 0);

        o.SelectVertical(false);
        QVERIFY(o.MousePress(10, 130));
        QCOMPARE(o.MouseMove(10, 200, 0, 4.25, true), QStringLiteral("Y =4.250"));
        QCOMPARE(o.Cursors.CurLevel1, 4.25);
        QCOMPARE(o.Cursors.Y1, 200);
    }

    void marksAndChannels() {
        TScopeRig r(Channels);
        TOscill& o = *r.Osc;
        o.ToggleMark(2);
        QCOMPARE(o.PGrid[2][PGridCol::Mark], QStringLiteral("CH2"));
        QVERIFY(!o.Marked[1]);
        QVERIFY(r.Core->ChangeFlags & ChangeFlag::Osci);
        o.ToggleMark(2);
        QCOMPARE(o.PGrid[2][PGridCol::Mark], QStringLiteral("√CH2"));
        o.SetChannel(4, 2);
        QCOMPARE(o.Item_I[3], uint8_t(2));
        QCOMPARE(o.PGrid[4][PGridCol::Name], QStringLiteral("FIV2"));
        // The index is stored even though the list ends at 3. The name goes blank, ChannelOf finds
        // nothing, and StoreSettings below still writes the 9 unchanged.
        o.SetChannel(3, 9); // names no definition
        QVERIFY(o.PGrid[3][PGridCol::Name].isEmpty());
        QVERIFY(!o.ChannelOf(2));

        TSettings s;
        o.StoreSettings(s);
        QCOMPARE(s.Osci_Val, (std::array<uint8_t, 4>{0, 0, 9, 2}));
        QCOMPARE(s.OsciCB_CH, (std::array<bool, 4>{true, true, true, true}));
    }

    void storedLayoutRestoresMarksAndChannels() {
        TScopeRig r(Channels);
        TWindowLayout layout;
        layout.ChannelIndexes = std::array<uint8_t, 4>{3, 2, 1, 0};
        layout.ChannelMarks = std::array<QString, 4>{"CH1", "√CH2", "CH3", "√CH4"};
        // A second oscilloscope on the same core, because the stored layout is handed over through
        // FirstShow. A mark is restored from its text: a leading √ means shown, its absence
        // hidden.
        TOscill o(*r.Core);
        o.FirstShow(layout, 900, 390);
        QCOMPARE(o.OsciChannels.size(), 4);
        QCOMPARE(o.Marked, (std::array<bool, 4>{false, true, false, true}));
        QCOMPARE(o.PGrid[1][PGridCol::Mark], QStringLiteral("CH1"));
        QCOMPARE(o.PGrid[1][PGridCol::Name], QStringLiteral("fine"));
        QCOMPARE(o.PGrid[4][PGridCol::Name], QStringLiteral("Hz"));
    }

    void csvOfTheShownCurves() {
        TScopeRig r(Channels);
        TOscill& o = *r.Osc;
        o.Item_I = {0, 1, 2, 3};
        fill(o, 0, {1.0, 2.5});
        fill(o, 2, {-1.5});
        o.ToggleMark(2);
        o.ToggleMark(4);
        o.MsPerPoint = 2;
        // Hidden channels get no column. Time is the sample number times MsPerPoint, and CH3, one
        // point shorter than CH1, leaves its last cell empty so that the rows stay aligned.
        QCOMPARE(o.CurvesCsv(), QByteArray("\xEF\xBB\xBF"
                                           "Sample,Time (ms),CH1 Hz (Hz),CH3 FIV2 (V)\r\n"
                                           "0,0.000,10.0,-1.5\r\n"
                                           "1,2.000,25.0,\r\n"));
    }

    // Opened again, the CSV gives back every curve value, beyond what a waveform file holds
    // (50 Hz, 540 V, 1450 rpm) and beyond the grid's decimals (a waveform file's thousandths,
    // volts of an analog input), with its channels and time base.
    void csvOpensAgainWithoutLoss() {
        TScopeRig r(Channels);
        TOscill& o = *r.Osc;
        o.Item_I = {0, 1, 2, 3};
        // 1.234 becomes 12.34 in the file, where the grid would print 12.3. The three curves also
        // have different lengths, so reading must end each one at its own last point and not fill
        // it up with zeros.
        const std::vector<double> hz{5.0, 5.01, 1.234, 6.3, -0.07}; // x100 / 10: 50 Hz ...
        const std::vector<double> rpm{362.5, 135, 0.25, 16383.75};  // x4: 1450 rpm, 540 V
        const std::vector<double> volts{1.0 / 3, -9.8, 10.2345678};
        fill(o, 0, hz);
        fill(o, 1, rpm);
        fill(o, 2, volts);
        o.ToggleMark(4);
        o.MsPerPoint = 0.1;
        const QByteArray text = o.CurvesCsv();
        QVERIFY(text.contains("\r\n0,0.000,50.0,1450,0.3333333333333333\r\n"));
        QVERIFY(text.contains("\r\n2,0.200,12.34,1,10.2345678\r\n"));

        TScopeRig back(Channels);
        TOscill& b = *back.Osc;
        // Hiding CH2 and giving CH4 points beforehand makes the outcome visible: a channel in the
        // file is shown again, and one that is not keeps its curve and definition.
        b.ToggleMark(2);
        fill(b, 3, {7, 7});
        const TCsvRead read = ParseCurvesCsv(text, TOscill::MaxPoints);
        QCOMPARE(read.Problem, QString());
        QCOMPARE(b.OpenCurvesCsv(read), QStringList());
        QCOMPARE(b.Item_I, (std::array<uint8_t, 4>{0, 1, 2, 0}));          // CH4 keeps its channel
        QCOMPARE(b.Marked, (std::array<bool, 4>{true, true, true, true})); // CH2 shown again
        // Comparing vectors uses plain equality on each double, without the tolerance QCOMPARE
        // allows for single doubles, so the division on reading must undo the multiplication
        // exactly.
        QCOMPARE(b.Curves[0], hz);
        QCOMPARE(b.Curves[1], rpm);
        QCOMPARE(b.Curves[2], volts);
        QCOMPARE(b.Curves[3], (std::vector<double>{7, 7})); // not in the file: kept
        QCOMPARE(b.MsPerPoint, 0.1);
        QCOMPARE(b.PGrid[2][PGridCol::Unit], QStringLiteral("rpm"));

        // A channel this installation lacks is told, not guessed.
        TScopeRig other("{\"Devs\":[{\"name1\":\"Hz\",\"unit1\":\"Hz\",\"dot\":1,"
                        "\"Addr\":0,\"scale\":100}]}");
        // One entry each for rpm and FIV2, which this list of definitions lacks. The Hz curve is
        // loaded all the same, so a partial match does not reject the file.
        QCOMPARE(other.Osc->OpenCurvesCsv(read).size(), 2);
        QCOMPARE(other.Osc->Curves[0], hz);
        // Not the oscilloscope's CSV.
        QVERIFY(!ParseCurvesCsv("a,b\r\n1,2\r\n", 100).Problem.isEmpty());
        // This text starts with the right column name, but it has no time column and a cell that
        // is not a number. The parser reports refusal through Problem.
        QVERIFY(!ParseCurvesCsv("Sample,CH1 Hz (Hz)\r\n0,x\r\n", 100).Problem.isEmpty());
    }
};

// Starts the tests with a QCoreApplication and no GUI, so nothing run here may create a widget.
// The moc include below is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestOscillView)
#include "test_oscill_view.moc"
