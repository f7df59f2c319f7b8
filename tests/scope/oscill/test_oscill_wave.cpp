// The oscilloscope's side of waveform files: what a save takes from the window, and what an
// open changes: the curves the file names, their marks and channels, the time base.

#include "ScopeRig.h"

#include "SamplePaths.h"

#include <QTest>

namespace {
void fill(TOscill& osc, int c, int n, double scale) {
    osc.ClearCurve(c);
    for (int i = 0; i < n; ++i) osc.AppendPoint(c, (i % 100) * scale);
}
} // namespace

class TestOscillWave : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Saved and opened again: every point within a thousandth, the channels and marks back,
    // the cursors measuring the same; a full-length recording whole.
    void saveAndOpenRoundTrip() {
        TScopeRig r(ReadFile(SampleLst(QStringLiteral("OscillRec.dll"))));
        TOscill& o = *r.Osc;
        TDeviceClass* dev = r.AddDrive(4, QStringLiteral("KM52J"));
        r.Record(dev);
        o.Item_I = {0, 1, 4, 3};
        for (int c = 0; c < 4; ++c) fill(o, c, TOscill::MaxPoints, 0.0731 * (c + 1));
        o.ToggleMark(2); // CH2 hidden: not saved
        o.DurationMs = 13800;
        o.Measure();
        const TMeasureGrid before = o.PGrid;
        const std::array<std::vector<double>, 4> curves = o.Curves;

        const QString path = r.Dir.filePath(QStringLiteral("Data/w.dll"));
        QDir().mkpath(r.Dir.filePath(QStringLiteral("Data")));
        const TWaveSave save = o.WaveToSave();
        QCOMPARE(save.ModeType, QStringLiteral("KM52J"));
        QVERIFY(!save.IndCH[1]);
        QVERIFY(SaveWaveFile(path, save).Ok());

        for (int c = 0; c < 4; ++c) o.ClearCurve(c);
        o.Item_I = {9, 9, 9, 9};
        o.ToggleMark(1); // CH1 hidden: the file shows it again
        r.Core->ChangeFlags = 0;
        TWaveRead read;
        QVERIFY(ReadWaveFile(path, TOscill::MaxPoints, read).Ok());
        QVERIFY(o.OpenWave(read).isEmpty());
        QCOMPARE(o.Item_I, (std::array<uint8_t, 4>{0, 9, 4, 3}));
        QCOMPARE(o.Marked, (std::array<bool, 4>{true, false, true, true}));
        QCOMPARE(o.PGrid[1][PGridCol::Mark], QStringLiteral("√CH1"));
        QCOMPARE(o.PGrid[3][PGridCol::Name], QStringLiteral("运行频率"));
        QVERIFY(o.Curves[1].empty());
        for (int c : {0, 2, 3}) {
            QCOMPARE(o.Curves[c].size(), curves[c].size());
            for (size_t i = 0; i < curves[c].size(); ++i)
                QVERIFY(std::abs(o.Curves[c][i] - curves[c][i]) < 0.001);
        }
        QCOMPARE(o.XIndex, TOscill::MaxPoints);
        QCOMPARE(o.MsPerPoint, 1.0);
        QCOMPARE(o.Lab_Y, QStringLiteral("13.8 s"));
        // The cursors measure the same, to the thousandths the file keeps.
        for (int row : {1, 3, 4}) {
            QCOMPARE(o.PGrid[row][PGridCol::Unit], before[row][PGridCol::Unit]);
            for (int col : {PGridCol::Line1, PGridCol::Line2, PGridCol::Diff, PGridCol::Max})
                QVERIFY(std::abs(o.PGrid[row][col].toDouble() - before[row][col].toDouble()) <
                        0.011);
        }
        QCOMPARE(r.Core->ChangeFlags & ChangeFlag::Osci, 0); // marks from a file are not saved
    }

    // A file naming only CH2: CH2 is marked, assigned and filled; the others keep theirs.
    void fileWithOneCurve() {
        TScopeRig r(ReadFile(SampleLst(QStringLiteral("OscillRec.dll"))));
        TOscill& o = *r.Osc;
        for (int c = 0; c < 4; ++c) fill(o, c, 10 + c, 1);
        o.ToggleMark(2);
        o.Item_I = {7, 7, 7, 7};
        o.MsPerPoint = 0.5;
        o.XIndex = 77;
        TWaveRead read;
        read.IsWave = true;
        read.IndCH[1] = 1;
        read.IndCH[2] = 19; // beyond the definitions measured: kept as it is
        read.Samples[1] = std::vector<double>(1000, 1.5);
        read.Samples[2] = {1.0};
        read.IntervalMs = 1;
        QVERIFY(o.OpenWave(read).isEmpty());
        QCOMPARE(o.Item_I, (std::array<uint8_t, 4>{7, 1, 7, 7}));
        QVERIFY(o.Marked[1]);
        QCOMPARE(o.Curves[1].size(), size_t(1000));
        QCOMPARE(o.Curves[0].size(), size_t(10));
        QCOMPARE(o.Curves[2].size(), size_t(12));
        QCOMPARE(o.MsPerPoint, 0.5); // IntervalMs 1 leaves the time base
        QCOMPARE(o.XIndex, 77);

        read.IntervalMs = 2000;
        o.OpenWave(read);
        QCOMPARE(o.XIndex, 10); // the first marked curve, CH1
        QCOMPARE(o.MsPerPoint, 200.0);
        QCOMPARE(o.Lab_Y, QStringLiteral("2.0 s"));
        o.ToggleMark(1);
        o.OpenWave(read);
        QCOMPARE(o.XIndex, 1000);
        QCOMPARE(o.MsPerPoint, 2.0);

        read.Problem[1] = QStringLiteral("Record2 key 3");
        QCOMPARE(o.OpenWave(read).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestOscillWave)
#include "test_oscill_wave.moc"
