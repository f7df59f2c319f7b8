#include "app/MainCore.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "params/Xlsx.h"
#include "paramtools/batchwrite/BatchWrite.h"

#include "FakeSerialPort.h"
#include "ModbusFrames.h"
#include "ParamDbFixture.h"
#include "RecordingPrompt.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {
QString rowText(const QStringList& row) {
    return row.join(QLatin1Char('|'));
}

QString states(const TBatchWrite& bw) {
    QStringList out;
    for (size_t r = 1; r < bw.Rows.size(); ++r) out << bw.Rows[r][TBatchWrite::ColState];
    return out.join(QLatin1Char('|'));
}

// A sheet as the reader gives it: rows of texts from column 1, number cells marked '#'.
TXlsxSheet sheetOf(const std::map<int, QStringList>& rows) {
    TXlsxSheet sheet;
    for (const auto& [r, cells] : rows)
        for (int c = 0; c < cells.size(); ++c) {
            if (cells[c].isEmpty()) continue;
            const bool number = cells[c].startsWith(QLatin1Char('#'));
            sheet.Rows[r][c + 1] = {number ? cells[c].mid(1) : cells[c], number};
        }
    return sheet;
}

QStringList sheetRow(const QString& name, const QString& value, const QString& def,
                     const QString& address) {
    return {QStringLiteral("P0.00"), name, value, def, {}, {}, {}, {}, address};
}

// Parameters of the KM410 series as the sample database has them: defaults the drive
// determines itself, a signed one, a bit pattern and a plain one.
const char* const ParamsSql = R"(
INSERT INTO KM410 VALUES ('P0.11', 61451, '上限频率', 5000, '500.00', '0.00', 2, 0, '', 'Hz', 0, 'KM410');
INSERT INTO KM410 VALUES ('P0.15', 61455, '载波频率', 17777, '16.0', '0.5', 1, 0, '', 'KHz', 0, 'KM410');
INSERT INTO KM410 VALUES ('P1.03', 61699, '电机额定电流', 17777, '34.00', '0.01', 2, 0, '', 'A', 1, 'KM410');
INSERT INTO KM410 VALUES ('P1.06', 61702, '定子电阻', 17778, '1.000', '0.001', 3, 0, '', '', 1, 'KM410');
INSERT INTO KM410 VALUES ('P4.14', 62478, 'AI曲线1最小输入对应设定', 0, '100.0', '-100.0', 1, 0, '', '%', 0, 'KM410');
INSERT INTO KM410 VALUES ('P7.03', 63235, 'LED运行显示参数1', 31, '65535', '0', 16, 0, '', '', 0, 'KM410');
)";
} // namespace

class TestBatchWrite : public QObject {
    Q_OBJECT
    QTemporaryDir FDir;
    std::unique_ptr<TMainCore> FCore;
    TFakeSerialPort* FPort = nullptr;
    TDeviceClass* FDev = nullptr;
    TRecordingPrompt FPrompt;
    std::unique_ptr<TBatchWrite> FBw;

    // Loads the lines as a parameter text file.
    void load(const QByteArray& lines) {
        const QString file = FDir.filePath(QStringLiteral("p.txt"));
        WriteFile(file, "[SYS]\nModeType=KM410\n[Record]\n" + lines);
        FBw->LoadFile(file);
    }
    // One scheduler tick: writes the next request once SendMs has passed.
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) FCore->DevList->TimerIntTimer();
    }
    QString lastWritten() const {
        return FPort->Written.isEmpty() ? QString()
                                        : QString::fromLatin1(FPort->Written.last().toHex());
    }
    void run() {
        FBw->IntervalText = QStringLiteral("10");
        FBw->Execute();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(MakeParamDb(FDir.filePath(QStringLiteral("Lst/InverterD.jpg")), ParamsSql));
    }
    void init() {
        auto port = std::make_unique<TFakeSerialPort>();
        FPort = port.get();
        FCore = std::make_unique<TMainCore>(FDir.path() + QLatin1Char('/'), std::move(port), false);
        FPort->Open();
        // A reply's time on the wire stays within one tick: every tick may write or time out.
        FPort->BaudRate = 1000000;
        FCore->DevList->SendMs = 10;
        FDev = FCore->DevList->AddDevice(QStringLiteral("Fan"), QStringLiteral("05"));
        FCore->DevList->AddDevice(QStringLiteral("Pump"), QStringLiteral("06"));
        FCore->CurDevice = FDev;
        FPrompt = TRecordingPrompt();
        FBw = std::make_unique<TBatchWrite>(*FCore, FPrompt, false);
        FBw->FormShow();
    }
    void cleanup() {
        FBw.reset();
        FCore.reset();
    }

    // A line becomes a row; only a write or read of a hex register with a four-digit hex
    // value is sent.
    void textLinesBecomeRows_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("sendable");
        QTest::newRow("write") << QByteArray("Accel time=06F00A0064")
                               << "F00A|Accel time|06|0064|||" << true;
        QTest::newRow("lower case")
            << QByteArray("accel=06f00a0064") << "f00a|accel|06|0064|||" << true;
        QTest::newRow("read with limits")
            << QByteArray("Speed=03700000010000FFFF") << "7000|Speed|03|0001|0000|FFFF|" << true;
        QTest::newRow("limits of a write are not shown")
            << QByteArray("A=06F00A006400001111") << "F00A|A|06|0064|||" << true;
        QTest::newRow("short address") << QByteArray("X=06F0A") << "F0A|X|06||||" << false;
        QTest::newRow("value no hex") << QByteArray("X=06F00AZZ10") << "F00A|X|06|ZZ10|||" << false;
        QTest::newRow("other function")
            << QByteArray("X=05F00A0001") << "F00A|X|05|0001|||" << false;
        QTest::newRow("no value") << QByteArray("Broken") << "|Broken|||||" << false;
    }
    void textLinesBecomeRows() {
        QFETCH(QByteArray, line);
        QFETCH(QString, row);
        QFETCH(bool, sendable);
        load(line + "\n");
        QCOMPARE(FBw->Rows.size(), size_t(2));
        QCOMPARE(rowText(FBw->Rows[1]), row);
        QCOMPARE(FBw->Sendable(1), sendable);
    }

    void anEmptyRecordSectionLeavesOneEmptyRow() {
        load("");
        QCOMPARE(FBw->Rows.size(), size_t(2));
        QCOMPARE(rowText(FBw->Rows[1]), QStringLiteral("||||||"));
        FBw->LoadFile(FDir.filePath(QStringLiteral("p.doc")));
        QCOMPARE(FPrompt.Messages, QStringList{"Illegal file!"});
        FBw->Execute();
        QCOMPARE(FPrompt.Messages.last(), QStringLiteral("输入必须是数字！"));
        QVERIFY(FPrompt.Questions.isEmpty());
    }

    // Each row goes out, is marked "O", and is marked again when the drive answers; an
    // answering drive gets its next row at once. A read shows the register's four digits.
    void rowsAreMarkedAsTheDriveAnswers() {
        load("Accel=06F00A0064\nMalformed\nSpeed=0370000001\nBias=06F001FFF6\nSkip=06F0020001\n");
        FBw->ToggleSkip(5);
        run();
        // The question names the file, the rows to send and the drive.
        QCOMPARE(FPrompt.Questions,
                 QStringList{
                     QStringLiteral("此操作要谨慎！确定要把 %1 的 3 个参数写入 Fan (地址 5) 吗？")
                         .arg(QDir::toNativeSeparators(FDir.filePath("p.txt")))});
        QVERIFY(FBw->Running());
        QCOMPARE(states(*FBw), QStringLiteral("O||||×"));
        tick();
        QCOMPARE(lastWritten(), QString::fromLatin1(Request(5, 6, 0xF00A, 0x64).toHex()));
        FPort->Receive(Request(5, 6, 0xF00A, 0x64));
        QCOMPARE(states(*FBw), QStringLiteral("OK||O||×"));
        tick();
        FPort->Receive(ReadReply(5, {0x010A}));
        QCOMPARE(states(*FBw), QStringLiteral("OK||010A|O|×"));
        tick();
        QCOMPARE(lastWritten(), QString::fromLatin1(Request(5, 6, 0xF001, 0xFFF6).toHex()));
        QVERIFY(FBw->Running());
        FPort->Receive(Request(5, 6, 0xF001, 0xFFF6));
        QCOMPARE(states(*FBw), QStringLiteral("OK||010A|OK|×"));
        QVERIFY(!FBw->Running());
        QVERIFY(!FBw->TimerActive());
        QCOMPARE(FPort->Written.size(), 3);

        // "Repeat" sends every row again, also the one marked to be skipped.
        FBw->ClearGridResult();
        QCOMPARE(states(*FBw), QStringLiteral("||||"));
        run();
        QCOMPARE(states(*FBw), QStringLiteral("O||||"));
    }

    void readAnswersShowFourHexDigits_data() {
        QTest::addColumn<QList<uint16_t>>("registers");
        QTest::addColumn<QString>("shown");
        QTest::newRow("01 0A") << QList<uint16_t>{0x010A} << "010A";
        QTest::newRow("00 1A") << QList<uint16_t>{0x001A} << "001A";
        QTest::newRow("00 64") << QList<uint16_t>{0x0064} << "0064";
        QTest::newRow("more registers than asked") << QList<uint16_t>{1, 2} << "无应答";
    }
    void readAnswersShowFourHexDigits() {
        QFETCH(QList<uint16_t>, registers);
        QFETCH(QString, shown);
        load("Speed=03700000010000FFFF\n");
        run();
        tick();
        FPort->Receive(ReadReply(5, registers));
        tick(); // a frame that does not answer the read leaves it to time out
        FBw->Timer1Timer();
        QCOMPARE(states(*FBw), shown);
        QVERIFY(!FBw->Running());
    }

    // A reply from another drive, of another function, or the echo of another write is no
    // answer to the row: once its request has timed out it is marked unanswered.
    void onlyTheDriveWrittenToAnsweringTheFunctionSentCounts_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("another drive") << Request(6, 6, 0xF00A, 0x64);
        QTest::newRow("a read reply") << ReadReply(5, {0x64});
        QTest::newRow("echo of another register") << Request(5, 6, 0xF009, 0x64);
        QTest::newRow("echo of another value") << Request(5, 6, 0xF00A, 0x65);
    }
    void onlyTheDriveWrittenToAnsweringTheFunctionSentCounts() {
        QFETCH(QByteArray, reply);
        load("Accel=06F00A0064\n");
        run();
        tick();
        FPort->Receive(reply);
        QCOMPARE(states(*FBw), QStringLiteral("O"));
        tick();
        FBw->Timer1Timer();
        QCOMPARE(states(*FBw), QStringLiteral("无应答"));
        QVERIFY(!FBw->Running());
    }

    // A refused row shows the drive's exception, an unanswered one says so; neither looks
    // like a row not sent, nor like one done. The run ends with what it did, and a new run
    // sends the failed rows again, not those done.
    void failedRowsStayMarkedAndTheRunSaysWhatItDid() {
        load("A=06F0000001\nB=06F0010002\nC=06F0020003\nD=06F0030004\nE=06F0040005\n");
        FBw->ToggleSkip(5);
        run();
        tick();
        FPort->Receive(WithCrc(QByteArray("\x05\x86\x04", 3)));
        QCOMPARE(states(*FBw), QStringLiteral("拒绝 4||||×"));
        FBw->Timer1Timer();
        tick();
        FPort->Receive(WithCrc(QByteArray("\x05\x86\x04", 3))); // the same refusal again
        FBw->Timer1Timer();
        tick();
        FPort->Receive(Request(5, 6, 0xF002, 3));
        for (int i = 0; i < 20 && FBw->Running(); ++i) {
            tick();
            FBw->Timer1Timer();
        }
        QVERIFY(!FBw->Running());
        QCOMPARE(states(*FBw), QStringLiteral("拒绝 4|拒绝 4|OK|无应答|×"));
        QCOMPARE(FBw->RunSummary(),
                 QStringLiteral("写入 1，拒绝 2（异常码 4 从站设备故障），无应答 1，跳过 1"));

        FPort->Written.clear();
        run();
        for (int i = 0; i < 20 && FBw->Running(); ++i) {
            tick();
            FBw->Timer1Timer();
        }
        QStringList sent;
        for (const QByteArray& frame : FPort->Written) sent << QString::fromLatin1(frame.toHex());
        QCOMPARE(sent.filter(QStringLiteral("0506f002")), QStringList());
        QVERIFY(!sent.filter(QStringLiteral("0506f000")).isEmpty());
        QVERIFY(!sent.filter(QStringLiteral("0506f003")).isEmpty());
        QCOMPARE(FBw->Tally().Skipped, 2);
    }

    // A drive that does not answer gets no row marked done; the run ends with the last
    // timeout, and a new run sends the rows again.
    void aSilentDriveGetsNothingMarkedDone() {
        load("A=06F0000001\nB=06F0010002\nC=06F0020003\n");
        run();
        for (int i = 0; i < 20 && FBw->Running(); ++i) {
            tick();
            FBw->Timer1Timer();
        }
        QVERIFY(!FBw->Running());
        QCOMPARE(states(*FBw), QStringLiteral("无应答|无应答|无应答"));
        QCOMPARE(FBw->RunSummary(), QStringLiteral("写入 0，拒绝 0，无应答 3，跳过 0"));
        QCOMPARE(FPort->Written.size(), 3);
        run();
        QCOMPARE(states(*FBw), QStringLiteral("O|无应答|无应答"));
    }

    // A value the drive was seen to hold is read first and, still held, not written: a
    // running drive would refuse it for nothing. A value it no longer holds, or never was
    // seen to hold, is written.
    void aValueTheDriveHoldsIsNotWrittenAgain() {
        FDev->w_Value.Set(0xF00A, 0x64); // as the file: read first
        FDev->w_Value.Set(0xF001, 5);    // another value: written
        FDev->w_Value.Set(0xF002, 3);    // as the file, but the drive holds 7 by now
        load("A=06F00A0064\nB=06F0010002\nC=06F0020003\nD=06F0030004\n");
        run();
        tick();
        QCOMPARE(lastWritten(), QString::fromLatin1(Request(5, 3, 0xF00A, 1).toHex()));
        FPort->Receive(ReadReply(5, {0x64}));
        QCOMPARE(states(*FBw), QStringLiteral("相同|O||"));
        tick();
        QCOMPARE(lastWritten(), QString::fromLatin1(Request(5, 6, 0xF001, 2).toHex()));
        FPort->Receive(Request(5, 6, 0xF001, 2));
        tick();
        QCOMPARE(lastWritten(), QString::fromLatin1(Request(5, 3, 0xF002, 1).toHex()));
        FPort->Receive(ReadReply(5, {7}));
        tick();
        QCOMPARE(lastWritten(), QString::fromLatin1(Request(5, 6, 0xF002, 3).toHex()));
        FPort->Receive(Request(5, 6, 0xF002, 3));
        tick();
        QCOMPARE(lastWritten(), QString::fromLatin1(Request(5, 6, 0xF003, 4).toHex()));
        FPort->Receive(Request(5, 6, 0xF003, 4));
        QVERIFY(!FBw->Running());
        QCOMPARE(states(*FBw), QStringLiteral("相同|OK|OK|OK"));
        QCOMPARE(FBw->RunSummary(),
                 QStringLiteral("写入 3，拒绝 0，无应答 0，跳过 1（其中变频器已是此值 1）"));
    }

    // The run does not end while its last request waits: later steps find no row to send,
    // and the reply still marks its row.
    void theLastReplyIsNotThrownAway() {
        load("A=06F0000001\n");
        run();
        for (int i = 0; i < 5; ++i) FBw->Timer1Timer();
        QVERIFY(FBw->Running());
        tick();
        FPort->Receive(Request(5, 6, 0xF000, 1));
        QCOMPARE(states(*FBw), QStringLiteral("OK"));
        QVERIFY(!FBw->Running());
    }

    // A row the one-shot list refuses (full, or an equal request waiting) is not marked
    // and goes on a later step.
    void aRefusedRowStaysToBeSent() {
        load("A=06F0000001\nA again=06F0000001\nB=06F0010002\n");
        for (uint16_t r = 0; r < 8; ++r) QVERIFY(FCore->Comm.AddSendCmd(9, 3, r, 1, 0));
        run();
        QCOMPARE(states(*FBw), QStringLiteral("O||"));
        FBw->Timer1Timer(); // the equal request waits
        QCOMPARE(states(*FBw), QStringLiteral("O||"));
        // The other requests go to an address nobody answers and time out one by one.
        for (int i = 0; i < 9; ++i) tick();
        QCOMPARE(lastWritten(), QString::fromLatin1(Request(5, 6, 0xF000, 1).toHex()));
        FPort->Receive(Request(5, 6, 0xF000, 1));
        QCOMPARE(states(*FBw), QStringLiteral("OK|O|"));
        tick();
        FPort->Receive(Request(5, 6, 0xF000, 1));
        QCOMPARE(states(*FBw), QStringLiteral("OK|OK|O"));
    }

    void theIntervalComesFromItsField() {
        load("A=06F0000001\n");
        FPrompt.Answer = false;
        FBw->Execute();
        QVERIFY(FCore->Comm.CmdList.empty());
        QVERIFY(!FBw->Running());
        FPrompt.Answer = true;
        QCOMPARE(FBw->IntervalMs, 1000);
        for (const auto& [text, ms] :
             {std::pair{"abc", 1000}, {"250", 250}, {"1-2", 250}, {"0", 250}}) {
            FBw->IntervalText = QLatin1String(text);
            FBw->Execute();
            QCOMPARE(FBw->IntervalMs, ms);
        }
    }

    // Sheet rows from row 4 through the last: the value as its raw hex, a row still at its
    // default skipped, a value that is no number marked and not sent. A number cell of a
    // parameter the database does not know gets the decimals its default shows.
    void sheetRowsBecomeWrites() {
        const TXlsxSheet sheet = sheetOf({{1, {"title"}},
                                          {4, sheetRow("Accel", "10.0", "20.0", "F00A")},
                                          {5, sheetRow("Bias", "-1.0", "0.0", "F001")},
                                          {6, sheetRow("Same", "1.00", "1.00", "F100")},
                                          {7, sheetRow("Typed", "#12", "20.0", "F00C")},
                                          {8, sheetRow("Bits", "0000 0101 ", "0000 0000 ", "F002")},
                                          {9, sheetRow("Last", "5", "0", "F0")}});
        QVERIFY(FBw->FillFromSheet(sheet).Ok());
        QStringList rows;
        for (size_t r = 1; r < FBw->Rows.size(); ++r) rows << rowText(FBw->Rows[r]);
        QCOMPARE(rows, QStringList({"F00A|Accel|06|0064|||", "F001|Bias|06|FFF6|||",
                                    "F100|Same|06|0064|||×", "F00C|Typed|06|0078|||",
                                    "F002|Bits|06||||值错误", "F0|Last|06|0005|||"}));
        QVERIFY(FBw->Sendable(6));
        QVERIFY(!FBw->Sendable(5));

        // Blank rows, as a spreadsheet program leaves them, end nothing.
        const TXlsxSheet gaps = sheetOf({{4, sheetRow("A", "1", "0", "F000")},
                                         {5, {}},
                                         {6, {"", "", "", "", "", "", "", "", ""}},
                                         {8, sheetRow("B", "2", "0", "F001")}});
        QVERIFY(FBw->FillFromSheet(gaps).Ok());
        QCOMPARE(FBw->Rows.size(), size_t(3));
        QCOMPARE(rowText(FBw->Rows[2]), QStringLiteral("F001|B|06|0002|||"));
    }

    // A value goes to its register with its parameter's decimals, whatever the cell holds: a
    // number as a spreadsheet program saves it (8, also beside a default the drive determines
    // itself) or a text. A value the parameter cannot hold is not sent.
    void sheetValuesTakeTheirParametersDecimals_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("def");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("state");
        QTest::newRow("carrier 8 beside 机型确定") << "#8"
                                                   << "机型确定"
                                                   << "F00F"
                                                   << "0050"
                                                   << "";
        QTest::newRow("carrier 8.0 as text") << "8.0"
                                             << "机型确定"
                                             << "F00F"
                                             << "0050"
                                             << "";
        QTest::newRow("carrier 8 as text") << "8"
                                           << "机型确定"
                                           << "F00F"
                                           << "0050"
                                           << "";
        QTest::newRow("rated current 12") << "#12"
                                          << "机型确定"
                                          << "F103"
                                          << "04B0"
                                          << "";
        QTest::newRow("resistance 0.5") << "#0.5"
                                        << "学习参数"
                                        << "F106"
                                        << "01F4"
                                        << "";
        QTest::newRow("signed -25.5") << "#-25.5"
                                      << "0.0"
                                      << "F40E"
                                      << "FF01"
                                      << "";
        QTest::newRow("bit pattern as its number") << "#4660"
                                                   << "0000 0000 0001 1111 "
                                                   << "F703"
                                                   << "1234"
                                                   << "";
        QTest::newRow("at its default, as a number") << "#50"
                                                     << "50.00"
                                                     << "F00B"
                                                     << "1388"
                                                     << "×";
        QTest::newRow("more decimals than the parameter") << "#8.25"
                                                          << "机型确定"
                                                          << "F00F"
                                                          << ""
                                                          << "值错误";
        QTest::newRow("too large for a register") << "#7000"
                                                  << "50.00"
                                                  << "F00B"
                                                  << ""
                                                  << "值错误";
        QTest::newRow("bits as text") << "0000 0101 "
                                      << "0000 0000 "
                                      << "F703"
                                      << ""
                                      << "值错误";
    }
    void sheetValuesTakeTheirParametersDecimals() {
        QFETCH(QString, value);
        QFETCH(QString, def);
        QFETCH(QString, address);
        QFETCH(QString, raw);
        QFETCH(QString, state);
        FDev->sType = QStringLiteral("KM410");
        QVERIFY(FBw->FillFromSheet(sheetOf({{4, sheetRow("P", value, def, address)}})).Ok());
        QCOMPARE(FBw->Rows[1][TBatchWrite::ColValue], raw);
        QCOMPARE(FBw->Rows[1][TBatchWrite::ColState], state);
        QCOMPARE(FBw->Sendable(1), state.isEmpty());
    }

    void fileKindIsTheSuffixOfTheName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        using K = TBatchWrite::TFileKind;
        QTest::newRow("sheet in a folder named .txt") << "site.txt.d/fan1.xlsx" << int(K::Sheet);
        QTest::newRow("text in a folder named .xlsx") << "/a/b.xlsx.d/fan1.TXT" << int(K::Text);
        QTest::newRow("old sheet") << "fan1.xls" << int(K::Sheet);
        QTest::newRow("backup of a text file") << "fan1.txt.bak" << int(K::Unknown);
    }
    void fileKindIsTheSuffixOfTheName() {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QCOMPARE(int(TBatchWrite::FileKind(name)), kind);
    }

    // A file saved from another series is written only when the user says so, asked with
    // both series named; a file of the drive's own series, or one that names none, is not
    // asked about.
    void aFileOfAnotherSeriesIsAskedAbout_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("sheetLine");
        QTest::addColumn<QString>("asked");
        const QString other =
            QStringLiteral("文件是“KM52J series”的参数，变频器是“KM410 series”。确定要写入吗？");
        QTest::newRow("text of another series")
            << QByteArray("[SYS]\nModeType=KM52J series\n") << QString() << other;
        QTest::newRow("text of the drive's series")
            << QByteArray("[SYS]\nModeType=KM410 series\n") << QString() << QString();
        QTest::newRow("text that names none") << QByteArray() << QString() << QString();
        QTest::newRow("sheet of another series")
            << QByteArray() << "设备：KM52J series    日期：2026-01-02 03:04:05" << other;
        QTest::newRow("sheet whose device line names a drive")
            << QByteArray() << "设备：1#风机    日期：" << QString();
    }
    void aFileOfAnotherSeriesIsAskedAbout() {
        QFETCH(QByteArray, text);
        QFETCH(QString, sheetLine);
        QFETCH(QString, asked);
        FCore->DevTypes.ParseDevTypes({"KM410 series=KM410", "KM52J series=KM52J"}, FCore->Comm);
        FDev->sType = QStringLiteral("KM410");
        if (sheetLine.isEmpty()) {
            const QString file = FDir.filePath(QStringLiteral("p.txt"));
            WriteFile(file, text + "[Record]\nA=06F0000001\n");
            FBw->LoadFile(file);
        } else {
            QVERIFY(FBw->FillFromSheet(
                           sheetOf({{2, {sheetLine}}, {4, sheetRow("A", "1", "0", "F000")}}))
                        .Ok());
        }
        FPrompt.Answer = false;
        FBw->Execute();
        const QString caution =
            sheetLine.isEmpty()
                ? QStringLiteral("此操作要谨慎！确定要把 %1 的 1 个参数写入 Fan (地址 5) 吗？")
                      .arg(QDir::toNativeSeparators(FDir.filePath("p.txt")))
                : QStringLiteral("此操作要谨慎！确定要把 1 个参数写入 Fan (地址 5) 吗？");
        const QStringList first = asked.isEmpty() ? QStringList{caution} : QStringList{asked};
        QCOMPARE(FPrompt.Questions, first);
        QVERIFY(FCore->Comm.CmdList.empty());
        FPrompt.Answer = true;
        FPrompt.Questions.clear();
        FBw->Execute();
        const QStringList both =
            asked.isEmpty() ? QStringList{caution} : QStringList{asked, caution};
        QCOMPARE(FPrompt.Questions, both);
        QVERIFY(FBw->Running());
    }

    // A sheet that holds no parameter rows, or is no workbook at all, is named with why and
    // changes nothing: the rows and the title of the file loaded before stay.
    void aSheetWithoutParametersIsRefused() {
        const TResult empty = FBw->FillFromSheet(sheetOf({{1, {"title"}}}));
        QVERIFY(!empty);
        QCOMPARE(empty.Message(), QStringLiteral("第 4 行起没有参数"));
        const TResult badAddress =
            FBw->FillFromSheet(sheetOf({{4, sheetRow("A", "1", "0", "F000")},
                                        {5, {"x", "Name", "1", "2", "", "", "", "", "Addr"}}}));
        QVERIFY(!badAddress);
        QCOMPARE(badAddress.Message(), QStringLiteral("第 5 行第 9 列不是寄存器地址：Addr"));

        load("A=06F0000001\n");
        const QString title = FBw->Title();
        QVERIFY(title.endsWith(QStringLiteral("  p.txt")));
        const QString file = FDir.filePath(QStringLiteral("broken.xlsx"));
        WriteFile(file, "not a workbook");
        FBw->LoadFile(file);
        QCOMPARE(FPrompt.Messages,
                 QStringList{QStringLiteral("数据读入错误或者数据文件格式错误!\n文件：%1\n"
                                            "原因：不是 .xlsx 工作簿\n表中仍是 p.txt 的参数。")
                                 .arg(QDir::toNativeSeparators(file))});
        QCOMPARE(rowText(FBw->Rows[1]), QStringLiteral("F000|A|06|0001|||"));
        QCOMPARE(FBw->Title(), title);
    }

    // A file that cannot be read is named with why, in the interface's language; before any
    // file was loaded, the title names none and no rows appear.
    void aFileThatCannotBeReadIsNamedWithWhy_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("why");
        const QByteArray ole = QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0');
        QTest::newRow("old .xls")
            << false << "fan1.xls" << ole
            << "这是旧的 Excel 97-2003 格式（.xls），请在电子表格程序中另存为 "
               ".xlsx 再打开";
        QTest::newRow("old .xls, English")
            << true << "fan1.xls" << ole
            << "it is in the old Excel 97-2003 format (.xls); save it as .xlsx in a spreadsheet "
               "program and open that";
        QTest::newRow("empty sheet") << false << "e.xlsx" << QByteArray() << "文件是空的";
        QTest::newRow("damaged workbook")
            << true << "d.xlsx" << QByteArray("PK\x03\x04 cut short")
            << "the workbook is damaged: not a workbook (no zip archive)";
        QTest::newRow("missing text file") << false << "gone.txt" << QByteArray() << "文件不存在";
    }
    void aFileThatCannotBeReadIsNamedWithWhy() {
        QFETCH(bool, english);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        FCore->English = english;
        const QString file = FDir.filePath(name);
        QFile::remove(file);
        if (!name.startsWith(QLatin1String("gone"))) WriteFile(file, bytes);
        const QString title = FBw->Title();
        FBw->LoadFile(file);
        const QString message =
            english ? QStringLiteral("The parameter file could not be read.\nFile: %1\nReason: %2")
                    : QStringLiteral("数据读入错误或者数据文件格式错误!\n文件：%1\n原因：%2");
        QCOMPARE(FPrompt.Messages, QStringList{message.arg(QDir::toNativeSeparators(file), why)});
        QCOMPARE(FBw->Title(), title);
        QVERIFY(!FBw->Title().contains(name));
        QCOMPARE(FBw->Rows.size(), size_t(TBatchWrite::DesignRows));
        QVERIFY(!FBw->Sendable(1));
        QFile::remove(file);
    }

    // The title names the drive written to, and once loaded, the file; in English as in
    // Chinese.
    void theTitleNamesDriveAndFile_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("title");
        QTest::newRow("Chinese") << false << "批量修改变频器参数：Fan 类型:  地址=5";
        QTest::newRow("English") << true << "Batch parameter writing: Fan device type:  Address=5";
    }
    void theTitleNamesDriveAndFile() {
        QFETCH(bool, english);
        QFETCH(QString, title);
        FCore->English = english;
        QCOMPARE(FBw->Title(), title);
        load("A=06F0000001\n");
        QCOMPARE(FBw->Title(), title + QStringLiteral("  p.txt"));
    }

    void deletingARowMovesTheRowsBelowUp() {
        load("A=06F0000001\nB=06F0010002\nC=06F0020003\n");
        FBw->DeleteRow(2);
        QCOMPARE(FBw->Rows.size(), size_t(4));
        QCOMPARE(FBw->Rows[1][TBatchWrite::ColName], QStringLiteral("A"));
        QCOMPARE(FBw->Rows[2][TBatchWrite::ColName], QStringLiteral("C"));
        QCOMPARE(rowText(FBw->Rows[3]), QStringLiteral("||||||"));
        FBw->DeleteRow(0);
        QCOMPARE(FBw->Rows[1][TBatchWrite::ColName], QStringLiteral("A"));
    }

    // Rows deleted while their requests wait: the answer marks the row it belongs to.
    void deletingDuringARunKeepsAnswersOnTheirRows() {
        load("A=06F0000001\nB=06F0010002\nC=06F0020003\n");
        run();
        FBw->Timer1Timer();
        QCOMPARE(states(*FBw), QStringLiteral("O|O|"));
        FBw->DeleteRow(1);
        QCOMPARE(states(*FBw), QStringLiteral("O||"));
        tick();
        FPort->Receive(Request(5, 6, 0xF000, 1));
        QCOMPARE(states(*FBw), QStringLiteral("O|O|"));
        tick();
        FPort->Receive(Request(5, 6, 0xF001, 2));
        QCOMPARE(states(*FBw), QStringLiteral("OK|O|"));
        QCOMPARE(FBw->Rows[2][TBatchWrite::ColName], QStringLiteral("C"));
    }

    // The drive written to is deleted mid-run: its waiting rows are not done, the run ends,
    // nothing more goes out and a late echo changes nothing.
    void deletingTheDriveEndsTheRun() {
        load("A=06F0000001\nB=06F0010002\nC=06F0020003\n");
        int gone = 0;
        FBw->OnDeviceGone = [&] { ++gone; };
        run();
        tick();
        FPort->Receive(Request(5, 6, 0xF000, 1));
        FBw->Timer1Timer();
        QCOMPARE(states(*FBw), QStringLiteral("OK|O|O"));
        QVERIFY(FCore->DevList->DeleDeviceInd(5));
        QCOMPARE(gone, 1);
        QCOMPARE(FBw->D7, nullptr);
        QVERIFY(!FBw->Running());
        QVERIFY(!FBw->TimerActive());
        QCOMPARE(states(*FBw), QStringLiteral("OK||"));
        const qsizetype written = FPort->Written.size();
        FBw->Timer1Timer();
        tick(3);
        FPort->Receive(Request(5, 6, 0xF001, 2));
        QCOMPARE(FPort->Written.size(), written);
        QCOMPARE(states(*FBw), QStringLiteral("OK||"));
        // With no drive, a new run is not started.
        FBw->ClearGridResult();
        run();
        QVERIFY(!FBw->Running());
    }
};

QTEST_MAIN(TestBatchWrite)
#include "test_batch_write.moc"
