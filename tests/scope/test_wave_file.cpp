// Waveform files: the chunks a curve is written in, the thousandths they hold (saturated, not
// wrapped, beyond their range), what a save writes for shown and empty curves, and what an
// open makes of whole, short, broken, huge or foreign files.

#include "scope/WaveFile.h"

#include "TestFiles.h"
#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The values climb from -10.00 to 9.99 in steps of 0.01 and start over after 2000 samples. They
// stay well inside ±32.767, so saturation plays no part in the tests that use them.
std::vector<double> ramp(int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back((i % 2000) / 100.0 - 10.0);
    return v;
}

// Parses from memory, with no file on disk. setData has to come before open, because QBuffer
// refuses new data once it is open. A small maxPoints lets a test reach the curve limit with a
// handful of samples.
TWaveRead parse(const QByteArray& text, int maxPoints = 13800) {
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    TWaveRead read;
    ParseWaveFile(buffer, maxPoints, read);
    return read;
}

// Sizes are in samples, four hex digits each: a chunk of 2004 characters counts as 501.
QList<int> chunkSizes(const QStringList& chunks) {
    QList<int> sizes;
    for (const QString& c : chunks) sizes << int(c.size() / 4);
    return sizes;
}
} // namespace

class TestWaveFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chunksOf501Then500_data() {
        QTest::addColumn<int>("samples");
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("1") << 1 << QList<int>{1};
        QTest::newRow("501") << 501 << QList<int>{501};
        QTest::newRow("1000") << 1000 << QList<int>{501, 499};
        QTest::newRow("1001") << 1001 << QList<int>{501, 500};
        // After the first 501 samples each further chunk takes up to 500, so 1002 leaves a single
        // sample for a third chunk.
        QTest::newRow("1002") << 1002 << QList<int>{501, 500, 1};
    }
    void chunksOf501Then500() {
        QFETCH(int, samples);
        QFETCH(QList<int>, sizes);
        QCOMPARE(chunkSizes(EncodeWaveChunks(ramp(samples))), sizes);
    }

    void thousandthsInFourHexDigits_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<double>("back");
        QTest::addColumn<bool>("saturated");
        // Negative values are two's complement: -0.5 is -500 thousandths, and 65536 - 500 = 65036
        // = FE0C.
        QTest::newRow("-0.5") << -0.5 << "FE0C" << -0.5 << false;
        QTest::newRow("1.25") << 1.25 << "04E2" << 1.25 << false;
        // 0.5 thousandths lies halfway between 0 and 1 and goes to the even 0; 1.5 goes to 2 in
        // the next row. Rounding halves away from zero would give 0001 here.
        QTest::newRow("half to even, down") << 0.0005 << "0000" << 0.0 << false;
        QTest::newRow("half to even, up") << 0.0015 << "0002" << 0.002 << false;
        QTest::newRow("highest") << 32.767 << "7FFF" << 32.767 << false;
        QTest::newRow("lowest") << -32.768 << "8000" << -32.768 << false;
        // 40 V is 40000 thousandths, above 7FFF = 32767. Wrapped to 16 bits it would read back as
        // -25.536.
        QTest::newRow("40 V") << 40.0 << "7FFF" << 32.767 << true;
        QTest::newRow("-40 V") << -40.0 << "8000" << -32.768 << true;
    }
    void thousandthsInFourHexDigits() {
        QFETCH(double, value);
        QFETCH(QString, hex);
        QFETCH(double, back);
        QFETCH(bool, saturated);
        // Starts as the opposite of the expected answer, so the encoder has to write the flag in
        // both cases; one that only ever set it to true would fail the unsaturated rows.
        bool over = !saturated;
        QCOMPARE(EncodeWaveChunks({value}, &over), QStringList{hex});
        QCOMPARE(over, saturated);
        std::vector<double> out;
        // The encoder writes capitals, so decoding the lower-case form shows that both are read.
        QVERIFY(DecodeWaveChunk(hex.toLower(), out, 10));
        QCOMPARE(out, std::vector<double>{back});
    }

    void saveWritesShownCurvesOnly() {
        TWaveSave save;
        save.ModeType = QStringLiteral("KM52J");
        save.IntervalMs = 1234;
        // Curve 2 has a channel but no samples, so its IndCH2 line is expected without a
        // [Record2]. Curve 3 has a sample but no channel, so neither IndCH3 nor [Record3] may
        // appear.
        save.IndCH = {0, 5, std::nullopt, 3};
        save.Samples = {std::vector<double>{1.0, 45.0}, {}, {7.0}, {-1.0}};
        std::array<bool, 4> saturated{};
        QCOMPARE(WaveFileText(save, &saturated),
                 QByteArray("[SYS]\r\nModeType=KM52J\r\nIntervalMs=1234\r\nIndCH1=0\r\nIndCH2=5\r\n"
                            "IndCH4=3\r\n[Record1]\r\n1=03E87FFF\r\n[Record4]\r\n1=FC18\r\n"));
        QCOMPARE(saturated, (std::array<bool, 4>{true, false, false, false}));
    }

    // A recording of the full length comes back whole, not cut at twenty chunks.
    void fullRecordingReadsBackWhole() {
        QTemporaryDir dir;
        TWaveSave save;
        save.IndCH = {4, 1, 2, 3};
        // 13800 samples need 28 chunks: 501 + 26 × 500 = 13501, and the last one takes 299. Twenty
        // chunks would hold only 10001.
        for (auto& s : save.Samples) s = ramp(13800);
        save.IntervalMs = 27600;
        const QString path = dir.filePath(QStringLiteral("full.dll"));
        QVERIFY(SaveWaveFile(path, save).Ok());
        TWaveRead read;
        QVERIFY(ReadWaveFile(path, 13800, read).Ok());
        QVERIFY(read.IsWave);
        QCOMPARE(read.IntervalMs, 27600);
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(read.IndCH[c], save.IndCH[c]);
            QCOMPARE(read.Samples[c].size(), size_t(13800));
            // The file keeps thousandths, so a value may come back up to 0.0005 off, besides the
            // rounding of doubles; exact equality would be too strict.
            for (size_t i = 0; i < 13800; ++i)
                QVERIFY(std::abs(read.Samples[c][i] - save.Samples[c][i]) < 0.001);
            // A curve that exactly fills the 13800 points allowed is no problem; only one sample
            // more would be.
            QVERIFY(read.Problem[c].isEmpty());
        }
        QCOMPARE(read.LastTextLength[0], 0); // reading ended at the missing key 29

        // A file that could not be written leaves nothing behind.
        QVERIFY(!SaveWaveFile(dir.filePath(QStringLiteral("no/such/dir.dll")), save).Ok());
        QVERIFY(!ReadWaveFile(dir.filePath(QStringLiteral("none.dll")), 13800, read).Ok());
    }

    void openOfShortBrokenAndForeignFiles_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("isWave");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QList<bool>>("problems");
        const QByteArray sys = "[SYS]\nIntervalMs=10\nIndCH1=0\nIndCH2=1\n";
        // Seven digits give one sample, and the three left over are dropped without a problem
        // being reported.
        QTest::newRow("odd chunk: last digit ignored")
            << sys + "[Record1]\n1=0001000\n"
            << true << QList<int>{1, 0, 0, 0} << QList<bool>{false, false, false, false};
        // The two samples of key 1 stay, key 3 is not reached, and the problem is noted for this
        // curve alone: curve 2 still reads its sample.
        QTest::newRow("non-hex chunk ends the curve")
            << sys + "[Record1]\n1=00010002\n2=00X3\n3=0004\n[Record2]\n1=0001\n"
            << true << QList<int>{2, 1, 0, 0} << QList<bool>{true, false, false, false};
        QTest::newRow("gap in keys ends the curve")
            << sys + "[Record1]\n1=0001\n3=0002\n"
            << true << QList<int>{1, 0, 0, 0} << QList<bool>{false, false, false, false};
        // An empty value counts as the end of the curve just as a missing key does, and neither is
        // reported as a problem.
        QTest::newRow("empty key ends the curve")
            << sys + "[Record1]\n1=0001\n2=\n3=0002\n"
            << true << QList<int>{1, 0, 0, 0} << QList<bool>{false, false, false, false};
        QTest::newRow("keys in any order, case and spacing free")
            << QByteArray("[sys]\r\n indch1 = 0 \r\n[RECORD1]\r\n2=0002\r\n1 = 0001\r\n") << true
            << QList<int>{2, 0, 0, 0} << QList<bool>{false, false, false, false};
        QTest::newRow("missing record section")
            << sys << true << QList<int>{0, 0, 0, 0} << QList<bool>{false, false, false, false};
        // Eight samples against the limit of 5 that the test passes: the first five are kept and
        // the excess is reported.
        QTest::newRow("more samples than a curve holds")
            << sys + "[Record1]\n1=" + QByteArray("0001").repeated(8) << true
            << QList<int>{5, 0, 0, 0} << QList<bool>{true, false, false, false};
        // A [SYS] section by itself does not make a waveform file.
        QTest::newRow("settings file")
            << QByteArray("[SYS]\nCompany=x\nKp=186\n[Device]\nCOM=1\n") << false
            << QList<int>{0, 0, 0, 0} << QList<bool>{false, false, false, false};
        // The length is given because the text begins with a zero byte; without it QByteArray
        // would stop there and the row would test an empty file.
        QTest::newRow("binary") << QByteArray("\x00\xFF\x01[\n=\n\x89PNG", 12) << false
                                << QList<int>{0, 0, 0, 0}
                                << QList<bool>{false, false, false, false};
    }
    void openOfShortBrokenAndForeignFiles() {
        QFETCH(QByteArray, text);
        QFETCH(bool, isWave);
        QFETCH(QList<int>, counts);
        QFETCH(QList<bool>, problems);
        const TWaveRead read = parse(text, 5);
        QCOMPARE(read.IsWave, isWave);
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(int(read.Samples[c].size()), counts[c]);
            QCOMPARE(!read.Problem[c].isEmpty(), problems[c]);
        }
    }

    // A chunk of megabytes: the line is read up to the chunk limit and the rest passed over.
    void hugeChunkIsBounded() {
        QByteArray text = "[SYS]\nIndCH1=0\n[Record1]\n1=";
        // Eight million characters under one key. 0x0102 is 258, so each sample is 0.258, easily
        // told from the 0.003 of key 2.
        text += QByteArray("0102").repeated(2'000'000);
        text += "\n2=0003\n";
        const TWaveRead read = parse(text);
        // The limit's worth of samples from key 1 plus the one from key 2. The extra one proves
        // that reading picks up again at the next line, not in the middle of the long one.
        QCOMPARE(int(read.Samples[0].size()), WaveFile::MaxChunkChars / 4 + 1);
        QCOMPARE(read.Samples[0].front(), 0.258);
        QCOMPARE(read.Samples[0].back(), 0.003);
        QCOMPARE(read.LastTextLength[0], 0);
    }
};

QTEST_GUILESS_MAIN(TestWaveFile)
#include "test_wave_file.moc"
