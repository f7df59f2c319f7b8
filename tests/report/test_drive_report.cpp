// The commissioning report on its own: a small drive with its differing settings, fault log
// and journal entries, made into HTML and PDF in both languages; what it says and what it
// leaves out, and the file it writes.

#include "ParamDbFixture.h"
#include "TestFiles.h"
#include "link/MessageLog.h"
#include "params/ParamDb.h"
#include "paramtools/readout/ParamReadout.h"
#include "report/DriveReport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
using R = TParamReadout;

const char* const FaultNamesSql = R"(
INSERT INTO Invfault VALUES ('KM410', 3, 'Err03 减速过电流');
INSERT INTO Invfault VALUES ('KM410R', 3, 'Err03 Overcurrent during deceleration');
)";

const QDateTime ReadAt(QDate(2026, 3, 5), QTime(14, 30, 5));

int64_t at(int h, int m, int s) {
    return QDateTime(QDate(2026, 3, 5), QTime(h, m, s)).toMSecsSinceEpoch();
}

// A read-out row as the read-out lists it: code, name, value, default, unit, register.
QStringList readoutRow(const QString& code, const QString& name, const QString& value,
                       const QString& def, const QString& unit, const QString& reg) {
    QStringList row;
    for (int c = 0; c < R::ColumnCount; ++c) row << QString();
    row[R::ColCode] = code;
    row[R::ColName] = name;
    row[R::ColValue] = value;
    row[R::ColDefault] = def;
    row[R::ColUnit] = unit;
    row[R::ColAddress] = reg;
    return row;
}

std::vector<QStringList> readoutRows(bool english) {
    std::vector<QStringList> rows{QStringList{"headers"}};
    rows.push_back(readoutRow("P0.01", "上限频率", " 50.00", "500.00 ", "Hz", "F001"));
    rows.push_back(readoutRow("P0.02", "频率偏置", "-2.5", "0.0", "%", "F002"));
    rows.push_back(readoutRow("P1.00", "额定功率", "5.5", english ? "model dependent" : "机型确定",
                              "KW", "F100"));
    rows.push_back({"too", "short"}); // no row of the read-out
    return rows;
}

TJournalEntry entry(int64_t t, uint16_t reg, const QString& code, const QString& before,
                    const QString& after, TJournalResult result, uint8_t exception = 0,
                    int sends = 1) {
    TJournalEntry e;
    e.T = t;
    e.Address = 1;
    e.DriveName = QStringLiteral("Fan");
    e.Series = QStringLiteral("KM410");
    e.Register = reg;
    e.Code = code;
    e.Name = code.isEmpty() ? QString() : QStringLiteral("上限频率");
    e.Unit = code.isEmpty() ? QString() : QStringLiteral("Hz");
    e.Before = before;
    e.After = after;
    e.Result = result;
    e.Exception = exception;
    e.Source = QStringLiteral("参数列表");
    e.Sends = sends;
    return e;
}

// Fan at address 1, a KM410: two settings that differ and one whose default is a word, a
// fault log of two entries (the older one no fault), three journal entries.
struct TFixture {
    QTemporaryDir Dir;
    TMessLog Log;
    std::unique_ptr<TParamDb> Db;

    TFixture() {
        const QString appDir = Dir.path() + QLatin1Char('/');
        if (!MakeParamDb(appDir + QStringLiteral("Lst/InverterD.jpg"), FaultNamesSql))
            qFatal("cannot make the database");
        Db = std::make_unique<TParamDb>(appDir, Log);
    }

    TDriveReport report(bool english) {
        TDriveReport r;
        r.English = english;
        r.DriveName = QStringLiteral("Fan");
        r.Address = 1;
        r.Series = QStringLiteral("KM410");
        r.SeriesName = QStringLiteral("Hex drive");
        r.ReadAt = ReadAt;
        r.Engineer = QStringLiteral("Li <Wei>");
        r.Notes = QStringLiteral("belt & pulley\nchecked");
        r.Params = ReportParams(readoutRows(english));
        // Entry A: code 3 at 50.00 Hz, 12.5 A, 540.0 V, state 2, 1234 min on, 56.7 running.
        const std::vector<std::array<uint16_t, 9>> log{{5000, 125, 5400, 0, 0, 2, 1234, 567, 3},
                                                       {1, 2, 3, 4, 5, 6, 7, 8, 0}};
        r.Faults = ReportFaults(log, *Db, r.Series, english);
        r.Journal = {
            entry(at(14, 1, 2), 0xF001, "P0.01", "500.00", "50.00", TJournalResult::Written, 0, 3),
            entry(at(14, 2, 0), 0xF001, "P0.01", "50.00", "600.00", TJournalResult::Refused, 3),
            entry(at(14, 3, 0), 0xF0A0, "", "", "0012", TJournalResult::Unanswered)};
        return r;
    }
};

void contains(const QString& html, const QString& part) {
    QVERIFY2(html.contains(part), qPrintable(QStringLiteral("missing: ") + part));
}
} // namespace

class TestDriveReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The read-out's rows become the report's parameters: trimmed values and defaults, the
    // register from its hex text, a word default marked; the header and a short row are none.
    void paramsFromTheReadout() {
        const auto params = ReportParams(readoutRows(false));
        QCOMPARE(params.size(), size_t(3));
        QCOMPARE(params[0].Register, uint16_t(0xF001));
        QCOMPARE(params[0].Value, QStringLiteral("50.00"));
        QCOMPARE(params[0].Default, QStringLiteral("500.00"));
        QCOMPARE(params[0].Unit, QStringLiteral("Hz"));
        QVERIFY(!params[0].WordDefault && !params[1].WordDefault);
        QVERIFY(params[2].WordDefault);
        // Either language's word is a word default.
        QVERIFY(ReportParams(readoutRows(true))[2].WordDefault);

        TDriveReport r;
        r.Params = params;
        QCOMPARE(DifferingParamCount(r), 2);
        QCOMPARE(WordDefaultCodes(r), QStringList{QStringLiteral("P1.00")});
        QCOMPARE(ReportParamSummary(r, false),
                 QStringLiteral("2 个参数与出厂值不同；1 个参数的出厂值为文字（P1.00）"));
        QCOMPARE(ReportParamSummary(r, true),
                 QStringLiteral("2 parameter(s) differ from their default; 1 parameter(s) have a "
                                "word for a default (P1.00)"));
        r.Params.resize(2);
        QCOMPARE(ReportParamSummary(r, true),
                 QStringLiteral("2 parameter(s) differ from their default"));
    }

    // Fault entries are named from the database in the report's language; an entry of code 0
    // is no fault, and a code the database has no name for keeps only its number.
    void faultsNamedFromTheDatabase() {
        TFixture f;
        const std::vector<std::array<uint16_t, 9>> log{
            {1, 2, 3, 4, 5, 6, 7, 8, 3}, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {9, 9, 9, 9, 9, 9, 9, 9, 42}};
        const auto zh = ReportFaults(log, *f.Db, QStringLiteral("KM410"), false);
        QCOMPARE(zh.size(), size_t(2));
        QCOMPARE(zh[0].Code, uint8_t(3));
        QCOMPARE(zh[0].Name, QStringLiteral("Err03 减速过电流"));
        QCOMPARE(zh[0].Data, (std::array<uint16_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
        QCOMPARE(zh[1].Code, uint8_t(42));
        QVERIFY(zh[1].Name.isEmpty());
        const auto en = ReportFaults(log, *f.Db, QStringLiteral("KM410"), true);
        QCOMPARE(en[0].Name, QStringLiteral("Err03 Overcurrent during deceleration"));
    }

    // The whole page in Chinese: who the drive is, the settings that differ with their
    // units and registers, the word defaults apart, the fault log scaled into its units, the
    // journal with its results, and every text from the user escaped.
    void chineseReport() {
        TFixture f;
        const QString html = DriveReportHtml(f.report(false));
        contains(html, "<html lang=\"zh\">");
        contains(html, "<title>调试报告 – Fan (地址 1)</title>");
        contains(html, "<h1>调试报告 – Fan (地址 1)</h1>");
        contains(html, "<tr><td><b>设备</b></td><td>Fan (地址 1)</td></tr>");
        contains(html, "<tr><td><b>系列</b></td><td>Hex drive (KM410)</td></tr>");
        contains(html, "<tr><td><b>读取时间</b></td><td>2026-03-05 14:30:05</td></tr>");
        contains(html, "<tr><td><b>调试工程师</b></td><td>Li &lt;Wei&gt;</td></tr>");
        contains(html, "<tr><td><b>备注</b></td><td>belt &amp; pulley<br>checked</td></tr>");

        contains(html, "<h2>与出厂值不同的参数（2 项）</h2>");
        contains(html, "<tr><th>功能码</th><th>名称</th><th>当前值</th><th>单位</th><th>出厂值</"
                       "th><th>寄存器</th></tr>");
        contains(html, "<tr><td>P0.01</td><td>上限频率</td><td>50.00</td><td>Hz</td><td>500.00</"
                       "td><td>F001</td></tr>");
        contains(html, "<tr><td>P0.02</td><td>频率偏置</td><td>-2.5</td><td>%</td><td>0.0</"
                       "td><td>F002</td></tr>");
        contains(html, "<h2>出厂值为文字的参数（1 项）</h2>");
        contains(html, "<tr><td>P1.00</td><td>额定功率</td><td>5.5</td><td>KW</td><td>机型确定</"
                       "td><td>F100</td></tr>");
        // The word default is listed apart, not among the differing ones.
        QVERIFY(html.indexOf("P1.00") > html.indexOf("<h2>出厂值为文字的参数"));

        contains(html, "<h2>故障记录</h2>");
        contains(html, "<th>运行频率 Hz</th><th>电流 A</th><th>母线电压 V</th>");
        contains(html, "<tr><td>1</td><td>故障码 3 Err03 减速过电流</td><td>50.00</td><td>12.5</"
                       "td><td>540.0</td><td>2</td><td>1234</td><td>56.7</td></tr>");
        QVERIFY(!html.contains("<tr><td>2</td>")); // the entry of code 0

        contains(html, "<h2>调试记录（3 条）</h2>");
        contains(html, "<tr><td style=\"white-space:nowrap\">2026-03-05 14:01:02</td><td>P0.01</"
                       "td><td>上限频率</td><td>500.00</td><td>50.00</td><td>Hz</td><td>已写入（发"
                       "送 3 次）</td><td>参数列表</td></tr>");
        contains(html, "<tr style=\"color:#b00000\"><td style=\"white-space:nowrap\">2026-03-05 "
                       "14:02:00</td><td>P0.01</td><td>上限频率</td><td>50.00</td><td>600.00</"
                       "td><td>Hz</td><td>被拒绝（异常码 3 ");
        // A register the database names no parameter for goes by its number.
        contains(html, "<tr style=\"color:#707070\"><td style=\"white-space:nowrap\">2026-03-05 "
                       "14:03:00</td><td>F0A0</td><td></td><td></td><td>0012</td><td></"
                       "td><td>无应答</td>");
        contains(html, "调试工程师签字：");
        QVERIFY(!html.contains("<Wei>"));
    }

    // The same drive in English: every heading, label and result in English, the fault's
    // English name, and the drive named "address 1".
    void englishReport() {
        TFixture f;
        const QString html = DriveReportHtml(f.report(true));
        contains(html, "<html lang=\"en\">");
        contains(html, "<h1>Commissioning report – Fan (address 1)</h1>");
        contains(html, "<tr><td><b>Drive</b></td><td>Fan (address 1)</td></tr>");
        contains(html, "<tr><td><b>Read at</b></td><td>2026-03-05 14:30:05</td></tr>");
        contains(html, "<h2>Parameters that differ from their default (2)</h2>");
        contains(html, "<tr><th>Code</th><th>Name</th><th>Value</th><th>Unit</th><th>Default</"
                       "th><th>Register</th></tr>");
        contains(html, "<h2>Parameters whose default is a word (1)</h2>");
        contains(html, "<td>model dependent</td>");
        contains(html, "<h2>Fault log</h2>");
        contains(html, "<th>Frequency Hz</th><th>Current A</th><th>Bus voltage V</th>");
        contains(html, "<td>code 3 Err03 Overcurrent during deceleration</td><td>50.00</td>");
        contains(html, "<h2>Commissioning log (3)</h2>");
        contains(html, "<td>written (sent 3 times)</td>");
        contains(html, "<td>refused (exception 3 ");
        contains(html, "<td>unanswered</td>");
        contains(html, "Engineer's signature:");
        for (const char* chinese : {"设备", "故障", "调试", "已写入", "地址"})
            QVERIFY2(!html.contains(QString::fromUtf8(chinese)), chinese);
    }

    // What stands in for a section that has nothing, or could not be read; a blank line for
    // an engineer left empty; a drive without a name goes by its address.
    void emptyAndMissingSections_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QStringList>("says");
        QTest::newRow("chinese") << false
                                 << QStringList{"<h1>调试报告 – 地址 7</h1>",
                                                "<td><b>系列</b></td><td>KM410</td>",
                                                "<td><b>调试工程师</b></td><td>________________"
                                                "____</td>",
                                                "<td><b>备注</b></td><td></td>",
                                                "<h2>与出厂值不同的参数（0 项）</h2>",
                                                "<p>所有可比较的参数均为出厂值。</p>",
                                                "<p>变频器没有故障记录。</p>",
                                                "<h2>调试记录（0 条）</h2>",
                                                "<p>调试记录中没有此设备的写入。</p>"};
        QTest::newRow("english") << true
                                 << QStringList{"<h1>Commissioning report – address 7</h1>",
                                                "<p>Every parameter that can be compared is at "
                                                "its default.</p>",
                                                "<p>The drive's fault log is empty.</p>",
                                                "<p>The commissioning log holds no write to this "
                                                "drive.</p>"};
    }
    void emptyAndMissingSections() {
        QFETCH(bool, english);
        QFETCH(QStringList, says);
        TDriveReport r;
        r.English = english;
        r.Address = 7;
        r.Series = QStringLiteral("KM410");
        r.SeriesName = QStringLiteral("KM410");
        r.Engineer = QStringLiteral("  ");
        const QString html = DriveReportHtml(r);
        for (const QString& part : says) contains(html, part);
        QVERIFY(!html.contains("<table border")); // no empty tables
        QVERIFY(!html.contains("<h2>出厂值为文字") && !html.contains("whose default is a word"));

        // Sections that could not be read say why, and nothing else.
        r.FaultProblem = QStringLiteral("no reply <timeout>");
        r.JournalProblem = QStringLiteral("journal.sqlite: locked");
        r.Journal = {entry(at(9, 0, 0), 0xF001, "P0.01", "1", "2", TJournalResult::Written)};
        const QString failed = DriveReportHtml(r);
        contains(failed, "<p>no reply &lt;timeout&gt;</p>");
        contains(failed, "<p>journal.sqlite: locked</p>");
        QVERIFY(!failed.contains("<table border"));
    }

    // The file: HTML as the page in UTF-8, PDF through Qt's writer, a folder made where
    // there is none; a name that is no report fails and writes nothing.
    void writesTheFile() {
        TFixture f;
        const TDriveReport r = f.report(false);
        const QString html = f.Dir.filePath(QStringLiteral("new/Data/report.HTML"));
        const TResult written = WriteDriveReport(r, html);
        QVERIFY2(written, qPrintable(written.Message()));
        QCOMPARE(ReadFile(html), DriveReportHtml(r).toUtf8());

        const QString pdf = f.Dir.filePath(QStringLiteral("report.pdf"));
        const TResult printed = WriteDriveReport(r, pdf);
        QVERIFY2(printed, qPrintable(printed.Message()));
        const QByteArray bytes = ReadFile(pdf);
        QVERIFY(bytes.startsWith("%PDF-"));
        QVERIFY(bytes.size() > 1000);

        const QString text = f.Dir.filePath(QStringLiteral("report.txt"));
        const TResult refused = WriteDriveReport(r, text);
        QVERIFY(!refused);
        QVERIFY(refused.Message().contains(QStringLiteral("report.txt")));
        QVERIFY(!QFile::exists(text));
    }

    void fileNames() {
        for (const char* name : {"a.pdf", "A.PDF", "b.html", "c.Htm"})
            QVERIFY2(IsReportFileName(QString::fromLatin1(name)), name);
        for (const char* name : {"a.txt", "pdf", "a.pdf.bak", ""})
            QVERIFY2(!IsReportFileName(QString::fromLatin1(name)), name);
        QCOMPARE(ProposedReportName(QStringLiteral("/inst/"), QStringLiteral("Fan"), 1, ReadAt),
                 QStringLiteral("/inst/Data/report-Fan_1-20260305-143005.pdf"));
    }
};

QTEST_MAIN(TestDriveReport)
#include "test_drive_report.moc"
