// A drive's commissioning report as an engineer makes it with drivectl against drivesim on a
// pseudo-terminal: it lists exactly the parameters drivectl diff finds against a file of the
// database's defaults, the drive's fault log by name and the commissioning log's writes to the
// drive, refused ones too. The PDF is read with pdftotext, which nobody here wrote.

#include "common/IniFile.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "mainwin/MainF.h"
#include "params/ParamTextFile.h"
#include "report/window/ReportF.h"

#include "CtlRun.h"
#include "DriveSim.h"
#include "RecordingPrompt.h"
#include "SampleInstallation.h"

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>
#include <set>
#include <sqlite3.h>

namespace {
// Every changeable parameter of the series at its database default, as a parameter text file.
bool writeDefaults(const QString& dbFile, const QString& series, const QString& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        return false;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT FunctNo, ID, Default1 FROM KM410 WHERE DevType = ?1 AND "
                       "Attribute IN (0, 1) ORDER BY ID",
                       -1, &st, nullptr);
    const QByteArray key = series.toUtf8();
    sqlite3_bind_text(st, 1, key.constData(), -1, SQLITE_TRANSIENT);
    std::vector<TParamTextRecord> records;
    while (sqlite3_step(st) == SQLITE_ROW)
        records.push_back(
            {QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
             WriteRecordLine(static_cast<uint16_t>(sqlite3_column_int(st, 1)),
                             static_cast<uint16_t>(sqlite3_column_int64(st, 2) & 0xFFFF))});
    sqlite3_finalize(st);
    sqlite3_close(db);
    return !records.empty() &&
           WriteNewParamTextFile(file, series, QDateTime::currentDateTime(), records);
}

// The codes of the series' changeable parameters whose default is a word (model dependent,
// learnt by tuning, factory corrected).
std::set<QString> wordDefaults(const QString& dbFile, const QString& series) {
    std::set<QString> codes;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        return codes;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT FunctNo FROM KM410 WHERE DevType = ?1 AND Attribute IN (0, 1) "
                       "AND (Default1 & 65535) IN (17776, 17777, 17778)",
                       -1, &st, nullptr);
    const QByteArray key = series.toUtf8();
    sqlite3_bind_text(st, 1, key.constData(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW)
        codes.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return codes;
}

QString pdfText(const QString& file) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {"-layout", file, "-"});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The parameter codes ("P0.08") of a text, in the order they stand.
QStringList codesIn(const QString& text) {
    QStringList codes;
    static const QRegularExpression code(QStringLiteral("\\bP\\d+\\.\\d+\\b"));
    for (auto it = code.globalMatch(text); it.hasNext();) codes << it.next().captured();
    return codes;
}

// The part of text from the first line holding from up to the line holding to.
QString section(const QString& text, const QString& from, const QString& to) {
    const qsizetype start = text.indexOf(from);
    const qsizetype end = text.indexOf(to, start);
    return start < 0 || end < 0 ? QString() : text.mid(start, end - start);
}
} // namespace

class TestReportE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reportListsWhatDiffFinds() {
        TSampleInstallation inst;
        TDriveSim sim(inst.Dir.path());
        // Settings changed on drive 1, a signed one among them, and two faults in its log.
        QVERIFY(sim.Start({"--appdir", inst.appDir(), "--faults", "1:2,5", "--set", "1:0xF011=350",
                           "--set", "1:0xF40E=65281"}));
        inst.setPort(sim.Link);
        const QStringList on{"--appdir", inst.appDir()};
        // Writes acknowledged (one of a signed parameter) and one refused, all into the
        // commissioning log.
        QCOMPARE(Ctl(QStringList{"write", "1", "0xF008", "3000"} + on).Exit, 0);
        QCOMPARE(Ctl(QStringList{"write", "1", "0xF008", "60000"} + on).Exit, 1);
        QCOMPARE(Ctl(QStringList{"write", "1", "0xF50B", "-50"} + on).Exit, 0);

        const QString defaults = inst.path(QStringLiteral("Data/defaults.txt"));
        QVERIFY(writeDefaults(inst.path(QStringLiteral("Lst/InverterD.jpg")),
                              QStringLiteral("KM410"), defaults));
        const TRun diff = Ctl(QStringList{"diff", "1", defaults} + on);
        QCOMPARE(diff.Exit, 1);
        // name, code, unit, file value, drive value
        std::map<QString, QString> differing;
        for (const QString& line : diff.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(QLatin1Char('\t'));
            QCOMPARE(f.size(), 5);
            differing[f[1]] = f[4];
        }
        // A default that is a word is no number to compare with: diff lists the parameter
        // against the file's stored number, the report apart and uncounted.
        const std::set<QString> words =
            wordDefaults(inst.path(QStringLiteral("Lst/InverterD.jpg")), QStringLiteral("KM410"));
        std::set<QString> compared;
        std::set<QString> worded;
        for (const auto& [code, value] : differing)
            (words.count(code) ? worded : compared).insert(code);
        QCOMPARE(compared, (std::set<QString>{"P0.08", "P0.17", "P4.14", "P5.11"}));
        QVERIFY(!worded.empty());

        const QString pdf = inst.path(QStringLiteral("Data/report 1.pdf"));
        const TRun made = Ctl(
            QStringList{"report", "1", "-o", pdf, "--engineer", "张工", "--notes", "交接前检查"} +
            on);
        QVERIFY2(made.Exit == 0, qPrintable(made.Err));
        QVERIFY2(made.Err.contains(QStringLiteral("4 parameter(s) differ from their default; %1 "
                                                  "parameter(s) have a word for a default (")
                                       .arg(worded.size())),
                 qPrintable(made.Err));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("1#风机 (地址 1)")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("张工")));
        QVERIFY(text.contains(QStringLiteral("交接前检查")));

        // Exactly diff's parameters, each with the value the drive holds: those compared
        // counted, those with a word for a default apart.
        const QString params = section(text, QStringLiteral("与出厂值不同的参数"),
                                       QStringLiteral("出厂值为文字的参数"));
        const QString apart =
            section(text, QStringLiteral("出厂值为文字的参数"), QStringLiteral("故障记录"));
        QVERIFY2(params.contains(QStringLiteral("（4 项）")), qPrintable(params));
        QVERIFY2(apart.contains(QStringLiteral("（%1 项）").arg(worded.size())), qPrintable(apart));
        for (const auto& [part, expected] :
             {std::pair{params, compared}, std::pair{apart, worded}}) {
            const QStringList listed = codesIn(part);
            QCOMPARE(std::set<QString>(listed.begin(), listed.end()).size(), size_t(listed.size()));
            QCOMPARE(std::set<QString>(listed.begin(), listed.end()), expected);
            for (const QString& line : part.split(QLatin1Char('\n'))) {
                const QStringList codes = codesIn(line);
                if (codes.isEmpty()) continue;
                QVERIFY2(line.contains(QLatin1Char(' ') + differing[codes[0]] + QLatin1Char(' ')),
                         qPrintable(line));
            }
        }

        // The fault log by name, newest first.
        const QString faults =
            section(text, QStringLiteral("故障记录"), QStringLiteral("调试记录（"));
        const qsizetype newest = faults.indexOf(QStringLiteral("故障码 2 Err02"));
        const qsizetype older = faults.indexOf(QStringLiteral("故障码 5 Err05"));
        QVERIFY2(newest > 0 && older > newest, qPrintable(faults));

        // The commissioning log's writes to the drive: written with its value, refused with the
        // exception.
        const QString journal = text.mid(text.indexOf(QStringLiteral("调试记录（3 条）")));
        QVERIFY2(journal.size() > 10, qPrintable(text));
        QVERIFY(journal.contains(QRegularExpression(QStringLiteral("P0\\.08.*30\\.00.*已写入"))));
        // A signed parameter as the parameter list shows it, before and after.
        QVERIFY2(journal.contains(
                     QRegularExpression(QStringLiteral("P5\\.11.*1\\.00\\s+-0\\.50.*已写入"))),
                 qPrintable(journal));
        // A narrow cell breaks its text over lines.
        QVERIFY2(journal.contains(QRegularExpression(QStringLiteral("600\\.00\\s+Hz\\s+被拒绝"))) &&
                     journal.contains(QStringLiteral("（异常码")) &&
                     journal.contains(QStringLiteral("3 非法数")),
                 qPrintable(journal));
    }

    // From the tree of the program, which goes on polling: the report window asks for the
    // engineer and the file, reads the drive and writes the report. A drive deleted while its
    // report is read leaves no file and a message.
    void reportFromTheTree() {
        TSampleInstallation inst;
        TDriveSim sim(inst.Dir.path());
        QVERIFY(sim.Start({"--appdir", inst.appDir(), "--faults", "1:3", "--set", "1:0xF011=350"}));
        inst.setPort(sim.Link);
        QCOMPARE(Ctl({"write", "1", "0xF008", "3000", "--appdir", inst.appDir()}).Exit, 0);

        TRecordingPrompt prompt;
        TMainF w(inst.appDir(), prompt);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const auto openReport = [&](int drive) {
            w.Tree1->setCurrentItem(w.Tree1->topLevelItem(drive)->child(7));
            w.Tree1DblClick();
        };
        openReport(0);
        TReportF* f = w.ReportF;
        QVERIFY(f && f->isVisible());
        QVERIFY(f->windowTitle().contains(QStringLiteral("1#风机 (地址 1)")));
        f->Ed_Engineer->setText(QStringLiteral("李工"));
        f->Mem_Notes->setPlainText(QStringLiteral("风机皮带已更换"));
        const QString html = inst.path(QStringLiteral("Data/fan.html"));
        prompt.Files = {html};
        f->But_Make->click();
        QVERIFY(f->Job.Running());
        QTRY_VERIFY_WITH_TIMEOUT(!f->Job.Running(), 30000);
        QVERIFY2(prompt.Messages.isEmpty(), qPrintable(prompt.Messages.join('\n')));
        QVERIFY2(f->La_Status->text().contains(html), qPrintable(f->La_Status->text()));
        QFile file(html);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(file.readAll());
        for (const char* part :
             {"李工", "风机皮带已更换", "<td>P0.17</td><td>加速时间1</td><td>35.0</td>",
              "<td>P0.08</td><td>预置频率</td><td>30.00</td>", "故障码 3 Err03 减速过电流",
              "drivectl write"})
            QVERIFY2(page.contains(QString::fromUtf8(part)), part);

        openReport(1);
        QVERIFY(f->windowTitle().contains(QStringLiteral("(地址 2)")));
        // Renamed and readdressed while shown: named as it is now, everywhere.
        TDeviceClass* pump = w.Core.DevList->GetDeviceInd(2);
        std::array<uint8_t, 60> data = pump->FData;
        data[FDataAt::Address] = 9;
        QVERIFY(w.Core.DevList->ChangeDevice(pump, QStringLiteral("2#新泵"), data).Ok());
        QVERIFY2(f->windowTitle().contains(QStringLiteral("2#新泵 (地址 9)")),
                 qPrintable(f->windowTitle()));
        QVERIFY(f->La_Status->text().contains(QStringLiteral("2#新泵 (地址 9)")));
        data[FDataAt::Address] = 2;
        QVERIFY(w.Core.DevList->ChangeDevice(pump, QStringLiteral("2#水泵"), data).Ok());
        QTRY_VERIFY_WITH_TIMEOUT(pump->State != StateNotRead, 5000);
        const QString gone = inst.path(QStringLiteral("Data/gone.pdf"));
        prompt.Files = {gone};
        f->But_Make->click();
        QVERIFY(f->Job.Running());
        QVERIFY(w.Core.DevList->DeleDeviceInd(2));
        QTRY_VERIFY_WITH_TIMEOUT(!f->Job.Running(), 10000);
        QCOMPARE(prompt.Messages.size(), 1);
        QVERIFY2(prompt.Messages[0].contains(QStringLiteral("设备已删除")),
                 qPrintable(prompt.Messages[0]));
        QVERIFY(!QFile::exists(gone));
        QVERIFY(!f->But_Make->isEnabled());
    }

    // In English the report speaks English; an HTML report escapes what the user typed. A name
    // that is no report, and a drive that does not answer, write no file.
    void englishHtmlAndFailures() {
        TSampleInstallation inst;
        TIniFile ini(inst.path(QStringLiteral("Lst/SysSet.dll")));
        ini.WriteBool(QStringLiteral("SYS"), QStringLiteral("English"), true);
        QVERIFY(ini.UpdateFile());
        TDriveSim sim(inst.Dir.path());
        QVERIFY(sim.Start({"--appdir", inst.appDir(), "--faults", "3:2"}));
        inst.setPort(sim.Link);
        const QStringList on{"--appdir", inst.appDir()};

        const QString html = inst.path(QStringLiteral("Data/r3.html"));
        const TRun made =
            Ctl(QStringList{"report", "3", "-o", html, "--notes", "<b>fan & belt</b>"} + on);
        QVERIFY2(made.Exit == 0, qPrintable(made.Err));
        QFile f(html);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(f.readAll());
        for (const char* part :
             {"Commissioning report", "Parameters that differ from their default", "Fault log",
              "E.OC2", "&lt;b&gt;fan &amp; belt&lt;/b&gt;"})
            QVERIFY2(page.contains(QString::fromUtf8(part)), part);
        QVERIFY(!page.contains(QStringLiteral("<b>fan")));

        const QString wrong = inst.path(QStringLiteral("Data/r3.txt"));
        QCOMPARE(Ctl(QStringList{"report", "3", "-o", wrong} + on).Exit, 2);
        const QString silent = inst.path(QStringLiteral("Data/r9.pdf"));
        const TRun none = Ctl(
            QStringList{"report", "9", "--type", "KM410", "-o", silent, "--timeout", "50"} + on);
        QCOMPARE(none.Exit, 1);
        QVERIFY2(none.Err.contains(QStringLiteral("not written")), qPrintable(none.Err));
        QVERIFY(!QFile::exists(wrong));
        QVERIFY(!QFile::exists(silent));
    }
};

QTEST_MAIN(TestReportE2e)
#include "test_report_e2e.moc"
