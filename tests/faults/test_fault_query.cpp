#include "FakeSerialPort.h"
#include "ModbusFrames.h"
#include "ParamDbFixture.h"
#include "RecordingPrompt.h"
#include "TestFiles.h"
#include "app/MainCore.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "faults/FaultQuery.h"
#include "faults/faultF.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <set>

namespace {
const char* const FaultNames = R"(
INSERT INTO Invfault VALUES ('KM410', 3, 'Err03 减速过电流');
INSERT INTO Invfault VALUES ('KM410', 7, 'Err07 恒速过电压');
INSERT INTO Invfault VALUES ('KM410R', 3, 'Err03 Overcurrent during deceleration');
)";

// Where the drive keeps its log: the codes of entries C, B, A, then the data of A, B and C.
constexpr uint16_t CodeRegC = 0xF90E;
constexpr uint16_t DataReg[3] = {0xF911, 0xF91B, 0xF925};

// A program core on an in-memory port, with drives that answer every read from their
// registers (a silent drive answers nothing). The scheduler is stepped by hand.
struct TBench {
    QTemporaryDir dir;
    TFakeSerialPort* port = nullptr;
    std::unique_ptr<TMainCore> core;
    std::map<uint8_t, std::map<uint16_t, uint16_t>> regs;
    std::set<uint8_t> silent;

    TBench() {
        const QString appDir = dir.path() + QLatin1Char('/');
        MakeParamDb(appDir + "Lst/InverterD.jpg", FaultNames);
        auto p = std::make_unique<TFakeSerialPort>();
        port = p.get();
        core = std::make_unique<TMainCore>(appDir, std::move(p), false);
        port->Open();
    }
    TDeviceClass* addDrive(uint8_t address, const QString& name = QStringLiteral("drive")) {
        TDeviceClass* dev = core->DevList->AddDevice(name, QString());
        dev->SetDevID(address);
        return dev;
    }
    // Entries A (newest), B and C: a code register each (as the drive holds it) and data
    // words derived from the entry.
    void setLog(uint8_t address, const QList<int>& codeRegs) {
        auto& r = regs[address];
        r[CodeRegC] = static_cast<uint16_t>(codeRegs[2]);
        r[CodeRegC + 1] = static_cast<uint16_t>(codeRegs[1]);
        r[CodeRegC + 2] = static_cast<uint16_t>(codeRegs[0]);
        for (int e = 0; e < 3; ++e)
            for (int k = 0; k < 8; ++k)
                r[DataReg[e] + k] = static_cast<uint16_t>(1000 * (e + 1) + k);
    }
    void answer(const QByteArray& request) {
        const auto* q = reinterpret_cast<const uint8_t*>(request.constData());
        if (silent.count(q[0])) return;
        if (q[1] == 6) {
            port->Receive(request);
            return;
        }
        const uint16_t reg = static_cast<uint16_t>(q[2] << 8 | q[3]);
        QList<uint16_t> values;
        for (int k = 0; k < (q[4] << 8 | q[5]); ++k) values << regs[q[0]][reg + k];
        port->Receive(ReadReply(q[0], values));
    }
    // Steps the scheduler for ms and answers every request written meanwhile.
    void run(int ms) {
        for (int t = 0; t < ms; t += TDevList::TickMs) {
            const int before = static_cast<int>(port->Written.size());
            core->DevList->TimerIntTimer();
            for (int i = before; i < port->Written.size(); ++i) answer(port->Written[i]);
        }
    }
    // The requests written, as "address register count", function 3 only.
    QStringList reads() const {
        QStringList out;
        for (const QByteArray& f : port->Written) {
            const auto* q = reinterpret_cast<const uint8_t*>(f.constData());
            if (q[1] == 3)
                out << QStringLiteral("%1 %2 %3")
                           .arg(q[0])
                           .arg(QString::number(q[2] << 8 | q[3], 16).toUpper())
                           .arg(q[4] << 8 | q[5]);
        }
        return out;
    }
    std::vector<TMess>& log() { return core->Comm.MessList; }
};
} // namespace

class TestFaultQuery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The entries are read newest first, one request an entry that holds a fault; a code
    // register counts by its low byte only.
    void readsTheEntriesThatHoldFaults_data() {
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QList<int>>("filed");
        QTest::newRow("three") << QList<int>{0x1203, 7, 12}
                               << QStringList{"1 F90E 11", "1 F91B 8", "1 F925 8"}
                               << QList<int>{3, 7, 12};
        QTest::newRow("one") << QList<int>{3, 0, 0} << QStringList{"1 F90E 11"} << QList<int>{3};
        QTest::newRow("two") << QList<int>{3, 0x0700, 0} << QStringList{"1 F90E 11"}
                             << QList<int>{3};
        QTest::newRow("none") << QList<int>{0, 7, 12} << QStringList{"1 F90E 11"} << QList<int>{};
    }
    void readsTheEntriesThatHoldFaults() {
        QFETCH(QList<int>, codes);
        QFETCH(QStringList, requests);
        QFETCH(QList<int>, filed);
        TBench b;
        b.core->CurDevice = b.addDrive(1);
        b.setLog(1, codes);
        TFaultQuery q(*b.core);
        int ended = 0;
        q.OnReadEnded = [&ended] { ++ended; };
        q.Show();
        QVERIFY(q.StartRead().Ok());
        QVERIFY(q.Reading());
        b.run(500);
        QCOMPARE(b.reads(), requests);
        QCOMPARE(ended, 1);
        QCOMPARE(q.Status(),
                 filed.isEmpty() ? TFaultQuery::TStatus::NoFault : TFaultQuery::TStatus::Done);
        QCOMPARE(static_cast<int>(b.log().size()), filed.size());
        for (int i = 0; i < filed.size(); ++i) {
            const TMess& m = b.log()[static_cast<size_t>(i)];
            QCOMPARE(m.sName, QStringLiteral("ModbusAddr=1"));
            QCOMPARE(int(m.bFault), filed[i]);
            QCOMPARE(int(m.bType), int(ShowFaultRecord));
            QVERIFY(m.sInfo.isEmpty());
            // Entry i's own data words, not another entry's.
            QCOMPARE(int(m.w_Val[0]), 1000 * (i + 1));
            QCOMPARE(int(m.w_Val[7]), 1000 * (i + 1) + 7);
        }
    }

    // A full event log keeps every entry read, dropping its oldest other messages, and the
    // status line counts what the log holds; a second read of the same log adds nothing.
    void aFullLogKeepsEveryEntryRead() {
        TBench b;
        b.core->CurDevice = b.addDrive(1);
        b.setLog(1, {3, 7, 12});
        TCommLayer& comm = b.core->Comm;
        for (int i = 0; i < TMessLog::MaxMess; ++i)
            comm.AddMess(QString::number(i), QStringLiteral("CRCErr"), 0, ShowAlways);
        TFaultQuery q(*b.core);
        q.Show();
        const auto readLog = [&] {
            QVERIFY(q.StartRead().Ok());
            b.run(500);
            QCOMPARE(q.Status(), TFaultQuery::TStatus::Done);
        };
        const auto filed = [&] {
            QList<int> codes;
            for (const TMess& m : b.log())
                if (m.sInfo.isEmpty()) codes << m.bFault;
            return codes;
        };
        readLog();
        QCOMPARE(filed(), (QList<int>{3, 7, 12}));
        QCOMPARE(b.log().size(), size_t(TMessLog::MaxMess));
        QCOMPARE(b.log().front().sInfo, QStringLiteral("3"));
        QCOMPARE(q.Stored(), 3);
        QCOMPARE(q.StatusText(),
                 QStringLiteral("drive (地址 1)：读取完成，故障记录 3 条，新增 3 条"));

        comm.AddMess(QStringLiteral("one more"), QStringLiteral("CRCErr"), 0, ShowAlways);
        readLog();
        QCOMPARE(filed(), (QList<int>{3, 7, 12}));
        b.core->English = true;
        QCOMPARE(q.StatusText(),
                 QStringLiteral("drive (address 1): fault log read, 3 faults, 0 new"));
    }

    // The grid lists the whole event log with the fault names of the drive's series; a fault
    // record names its drive by name and address, any other message its source.
    void gridTexts() {
        TBench b;
        b.core->CurDevice = b.addDrive(1, QStringLiteral("1#风机"));
        b.setLog(1, {3, 0, 0});
        auto& r = b.regs[1];
        const uint16_t words[8] = {5012, 123, 5401, 1, 0, 2, 11234, 567};
        for (int k = 0; k < 8; ++k) r[DataReg[0] + k] = words[k];
        b.core->Comm.AddMess(QStringLiteral("01 83 02 C0 F1 "), QStringLiteral("ReceiveErr"), 0,
                             ShowReceiveErr);
        TFaultQuery q(*b.core);
        q.Show();
        QVERIFY(q.StartRead().Ok());
        b.run(300);
        QCOMPARE(q.RowCount(), 3);
        QStringList row;
        for (int c = 0; c < TFaultQuery::ColumnCount; ++c) row << q.CellText(2, c);
        const QString time = b.log()[1].dTime.toString(QStringLiteral("MM-dd hh:mm:ss"));
        QCOMPARE(row,
                 (QStringList{"2", "1#风机 (地址 1)", "fault code=3 Err03 减速过电流", time, "True",
                              "50.12", "12.3", "540.1", time, "2", "11234", "56.7", "101"}));
        QCOMPARE(q.CellText(1, 2), QStringLiteral("01 83 02 C0 F1 "));
        QCOMPARE(q.CellText(1, 1), QStringLiteral("ReceiveErr"));
        b.core->English = true;
        QCOMPARE(q.CellText(2, 1), QStringLiteral("1#风机 (address 1)"));
        QCOMPARE(q.CellText(2, 2),
                 QStringLiteral("fault code=3 Err03 Overcurrent during deceleration"));
        QCOMPARE(b.core->MessBannerText(b.log()[1]),
                 QStringLiteral(
                     "1#风机 (address 1) fault code=3 Err03 Overcurrent during deceleration"));
        QCOMPARE(TFaultQuery::Headers(true)[7], QStringLiteral("Valtage"));
        // The record keeps the name it was read with: the drive given the other family's
        // series, or deleted, does not rename history.
        b.core->English = false;
        b.core->DevList->GetDeviceInd(1)->sType = QStringLiteral("QX530R");
        b.core->DevList->GetDeviceInd(1)->DevName = QStringLiteral("1#新风机");
        QCOMPARE(q.CellText(2, 1), QStringLiteral("1#风机 (地址 1)"));
        QCOMPARE(q.CellText(2, 2), QStringLiteral("fault code=3 Err03 减速过电流"));
        QVERIFY(b.core->DevList->DeleDeviceInd(1));
        QCOMPARE(q.CellText(2, 2), QStringLiteral("fault code=3 Err03 减速过电流"));
        // A code the database does not name shows only the code.
        b.log()[1].bFault = 9;
        QCOMPARE(q.CellText(2, 2), QStringLiteral("fault code=9"));
    }

    // The window names the drive it reads: in its caption, on the status line whatever the
    // read did (also when the drive went during it), and in every row of the CSV file.
    void namesItsDrive() {
        TBench b;
        b.addDrive(1, QStringLiteral("1#风机"));
        TDeviceClass* pump = b.addDrive(2, QStringLiteral("2#水泵"));
        b.setLog(2, {3, 0, 0});
        b.core->DevTypes.ParseDevTypes({"Fan line=KM410"}, b.core->Comm);
        TFaultQuery q(*b.core);
        q.Show();
        QCOMPARE(q.Caption(), QStringLiteral("故障查询"));
        QCOMPARE(q.StatusText(), QStringLiteral("没有选中设备"));

        b.core->CurDevice = pump;
        q.Show();
        QCOMPARE(q.Caption(), QStringLiteral("故障查询  2#水泵 类型:Fan line  地址=2"));
        QCOMPARE(q.StatusText(), QStringLiteral("当前设备：2#水泵 (地址 2)"));
        QVERIFY(q.StartRead().Ok());
        QCOMPARE(q.StatusText(), QStringLiteral("2#水泵 (地址 2)：正在读取变频器故障记录…"));
        b.run(300);
        QCOMPARE(q.StatusText(),
                 QStringLiteral("2#水泵 (地址 2)：读取完成，故障记录 1 条，新增 1 条"));
        b.core->English = true;
        QCOMPARE(q.StatusText(),
                 QStringLiteral("2#水泵 (address 2): fault log read, 1 faults, 1 new"));
        QCOMPARE(q.Caption(),
                 QStringLiteral("fault query  2#水泵 device type:Fan line  Address=2"));

        const QString csv = b.dir.path() + QStringLiteral("/Data/faults.csv");
        QVERIFY(q.SaveCsv(csv).Ok());
        const QStringList lines =
            QString::fromUtf8(ReadFile(csv).mid(3)).split(QStringLiteral("\r\n"));
        QVERIFY(lines[1].startsWith(QStringLiteral("1,2#水泵 (address 2),fault code=3")));

        b.core->English = false;
        QVERIFY(q.StartRead().Ok());
        QVERIFY(b.core->DevList->DeleDeviceInd(2));
        QCOMPARE(q.StatusText(), QStringLiteral("2#水泵 (地址 2)：设备已删除"));
    }

    // Shown again for another drive, the window speaks of that drive, not of the last read;
    // 本设备 lists that drive's own messages: its fault records, what names it, frames from
    // its address; each keeps its number in the whole log.
    void anotherDriveAndItsOwnMessages() {
        TBench b;
        TDeviceClass* belt = b.addDrive(3, QStringLiteral("3#输送带"));
        TDeviceClass* spindle = b.addDrive(4, QStringLiteral("4#主轴"));
        b.setLog(3, {3, 0, 0});
        TFaultQuery q(*b.core);
        b.core->CurDevice = belt;
        q.Show();
        QVERIFY(q.StartRead().Ok());
        b.run(300);
        QVERIFY(q.StatusText().startsWith(QStringLiteral("3#输送带 (地址 3)：读取完成")));
        b.core->Comm.AddMess(QStringLiteral("01 83 02 C0 F1"), QStringLiteral("ReceiveErr"), 0,
                             ShowReceiveErr);
        b.core->Comm.AddMess(QStringLiteral("04 83 02 C1 21"), QStringLiteral("ReceiveErr"), 0,
                             ShowReceiveErr);
        b.core->Comm.AddMess(QStringLiteral("4#主轴 #4 正转：变频器拒绝"), spindle->DevName, 0,
                             ShowBrief);

        b.core->CurDevice = spindle;
        q.Show();
        QCOMPARE(q.StatusText(), QStringLiteral("当前设备：4#主轴 (地址 4)"));
        QCOMPARE(q.RowCount(), 5); // all four, as by default
        q.OnlyThisDrive = true;
        QCOMPARE(q.RowCount(), 3);
        QCOMPARE(q.CellText(1, 0), QStringLiteral("3"));
        QCOMPARE(q.CellText(1, 2), QStringLiteral("04 83 02 C1 21"));
        QCOMPARE(q.CellText(2, 0), QStringLiteral("4"));
        QVERIFY(q.ToggleDisplay(TFaultQuery::DisplayColumn, q.CellText(2, 0)));
        QVERIFY(!b.core->Comm.MessList[3].ISShow);
        b.core->CurDevice = belt;
        q.Show();
        QCOMPARE(q.RowCount(), 2);
        QVERIFY(q.CellText(1, 2).startsWith(QStringLiteral("fault code=3")));
    }

    // Replies of another drive, another function or another register are no answer to the
    // read, whatever they carry.
    void otherRepliesAreIgnored() {
        TBench b;
        b.core->CurDevice = b.addDrive(1);
        b.addDrive(2);
        b.setLog(1, {3, 0, 0});
        b.setLog(2, {5, 6, 8});
        TCommLayer& comm = b.core->Comm;
        // Queued before the read, so answered before it.
        comm.AddSendCmd(2, 3, 0xF90E, 11, 0);
        comm.AddSendCmd(1, 6, 0xF90E, 0, 0);
        comm.AddSendCmd(1, 3, 0xF91B, 8, 0);
        TFaultQuery q(*b.core);
        q.Show();
        QVERIFY(q.StartRead().Ok());
        b.run(1000);
        QCOMPARE(b.reads(), (QStringList{"2 F90E 11", "1 F91B 8", "1 F90E 11"}));
        QCOMPARE(b.log().size(), size_t(1));
        QCOMPARE(b.log()[0].sName, QStringLiteral("ModbusAddr=1"));
        QCOMPARE(int(b.log()[0].bFault), 3);
    }

    // A silent drive: no entry, the read ends at the timeout and can be started again; a read
    // left, or a drive deleted in the middle of one, files nothing.
    void silentDriveAndReadsLeft() {
        TBench b;
        b.core->CurDevice = b.addDrive(1);
        b.setLog(1, {3, 7, 0});
        b.silent.insert(1);
        TDevList& list = *b.core->DevList;

        TFaultQuery q(*b.core);
        q.Show();
        QVERIFY(q.StartRead().Ok());
        b.run(500);
        QCOMPARE(q.Status(), TFaultQuery::TStatus::NoAnswer);
        QCOMPARE(q.StatusText(), QStringLiteral("drive (地址 1)：变频器没有应答，可再次读取"));
        QVERIFY(b.log().empty());
        QCOMPARE(b.core->Comm.CmdList.size(), 0);

        b.silent.clear();
        QVERIFY(q.StartRead().Ok());
        b.run(500);
        QCOMPARE(q.Status(), TFaultQuery::TStatus::Done);
        QCOMPARE(b.log().size(), size_t(2));

        // The window closed in the middle of a read.
        QVERIFY(q.StartRead().Ok());
        q.Close();
        QVERIFY(!q.Reading());
        b.run(300);
        QCOMPARE(b.log().size(), size_t(2)); // the late reply filed nothing

        // The drive deleted in the middle of a read: the read ends and lets go of it.
        QVERIFY(q.StartRead().Ok());
        QVERIFY(list.DeleDeviceInd(1));
        QCOMPARE(q.Status(), TFaultQuery::TStatus::DeviceGone);
        QCOMPARE(q.D3, nullptr);
        QVERIFY(!q.StartRead().Ok());
    }

    void withoutDeviceNothingIsSent() {
        TBench b;
        b.addDrive(1);
        TFaultQuery q(*b.core);
        q.Show();
        const TResult r = q.StartRead();
        QVERIFY(!r.Ok());
        QCOMPARE(r.Message(), QStringLiteral("DevClass is NULL"));
        b.run(200);
        QVERIFY(b.port->Written.isEmpty());
        QVERIFY(!q.Reading());
    }

    // A full request list refuses the read; the status line says so and nothing waits.
    void refusedRead() {
        TBench b;
        b.core->CurDevice = b.addDrive(1);
        for (uint16_t r = 0; r < 9; ++r) QVERIFY(b.core->Comm.AddSendCmd(1, 3, 0x100 + r, 1, 0));
        TFaultQuery q(*b.core);
        q.Show();
        QVERIFY(q.StartRead().Ok());
        QCOMPARE(q.Status(), TFaultQuery::TStatus::Refused);
        QVERIFY(!q.Reading());
    }

    // A reply shorter than the read asked for is no answer to it: the link drops it, nothing
    // is filed, and the read ends as unanswered when its request times out.
    void shortReply() {
        TBench b;
        TDeviceClass* dev = b.addDrive(1);
        b.core->CurDevice = dev;
        TFaultQuery q(*b.core);
        q.Show();
        QVERIFY(q.StartRead().Ok());
        b.core->DevList->TimerIntTimer();
        for (int i = 0; i < 8; ++i) b.core->DevList->TimerIntTimer();
        QCOMPARE(int(b.port->Written.size()), 1);
        b.port->Receive(ReadReply(1, {0, 0, 3, 1, 2}));
        QCOMPARE(q.Status(), TFaultQuery::TStatus::Reading);
        for (int i = 0; i < 20 && q.Reading(); ++i) b.core->DevList->TimerIntTimer();
        QCOMPARE(q.Status(), TFaultQuery::TStatus::NoAnswer);
        // The dropped frame is in the log as such; no fault record was filed.
        for (const TMess& m : b.log()) QCOMPARE(m.bFault, uint8_t(0));
    }

    void displayToggleClearAndCsv() {
        TBench b;
        b.core->CurDevice = b.addDrive(1);
        b.setLog(1, {3, 7, 0});
        TRecordingPrompt prompt;
        TfaultF w(nullptr, *b.core, prompt);
        QTableWidget* grid = w.SGrid;
        // The checks run while the window is up.
        const auto whileShown = [&] {
            QCOMPARE(grid->rowCount(), 2);
            QCOMPARE(grid->item(0, 4)->text(), QStringLiteral("显示"));
            w.SBut_Find->click();
            QVERIFY(!w.SBut_Find->isEnabled());
            b.run(500);
            QVERIFY(w.SBut_Find->isEnabled());
            QCOMPARE(w.La_Status->text(),
                     QStringLiteral("drive (地址 1)：读取完成，故障记录 2 条，新增 2 条"));
            QCOMPARE(grid->rowCount(), 3);
            QCOMPARE(grid->item(2, 2)->text(), QStringLiteral("fault code=7 Err07 恒速过电压"));

            // Only a double-click in the display column of a message row toggles.
            w.SGridDblClick(0, 4);
            w.SGridDblClick(1, 3);
            QCOMPARE(grid->item(1, 4)->text(), QStringLiteral("True"));
            w.SGridDblClick(1, 4);
            QCOMPARE(grid->item(1, 4)->text(), QStringLiteral("False"));
            TCommLayer& comm = b.core->Comm;
            QVERIFY(comm.NextShowMess());
            QCOMPARE(comm.MessShowIndex, 1); // the banner passes the hidden one over
            QVERIFY(comm.NextShowMess());
            QCOMPARE(comm.MessShowIndex, 1);

            const QString csv = b.dir.path() + QStringLiteral("/Data/faults.csv");
            prompt.Files << csv;
            w.SBut_Save->click();
            const QByteArray bytes = ReadFile(csv);
            QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
            const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
            QCOMPARE(lines.size(), 4); // header, two rows, the final line break
            QVERIFY(lines[0].startsWith(QStringLiteral("序号,设备名称,故障信息")));
            QVERIFY(lines[1].startsWith(
                QStringLiteral("1,drive (地址 1),fault code=3 Err03 减速过电流,")));
            QVERIFY(lines[1].contains(QStringLiteral(",False,")));

            w.SBut_Clear->click();
            QCOMPARE(grid->rowCount(), 2);
            QCOMPARE(grid->item(1, 0)->text(), QString());
            QCOMPARE(grid->item(1, 2)->text(), QString());
        };
        prompt.OnModal = [&](QDialog&) {
            whileShown();
            return int(QDialog::Accepted);
        };
        w.ShowModal();
        QCOMPARE(prompt.ModalRuns, 1);
        QVERIFY(prompt.Messages.isEmpty());
    }

    // The stored size and column widths come on the first showing; a column dragged wider
    // marks them for saving and they are written at close.
    void layoutKeys() {
        TBench b;
        const QString ini = b.core->SettingsFile();
        WriteFile(ini, "[LayOut]\nfaultHei=300\nfaultWid=700\nfaultGrid=0030\n");
        TRecordingPrompt prompt;
        TfaultF w(nullptr, *b.core, prompt);
        w.FormShow();
        QCOMPARE(w.size(), QSize(700, 300));
        QCOMPARE(w.SGrid->columnWidth(0), 48);
        w.SGrid->setColumnWidth(1, 150);
        w.FormClose();
        QCOMPARE(int(b.core->ChangeFlags), 0); // not dragged: nothing to save
        b.core->ChangeFlags |= ChangeFlag::Fault;
        QVERIFY(b.core->SaveSettings().Ok());
        const QByteArray saved = ReadFile(ini);
        QVERIFY(saved.contains("faultWid=700"));
        QVERIFY(saved.contains("faultGrid=00300096"));
        QVERIFY(!saved.contains("faultOnly")); // never chosen: not written

        // 本设备 chosen: kept, and a window made at the next start lists that way.
        w.CB_Show->setCurrentIndex(1);
        Q_EMIT w.CB_Show->activated(1);
        QVERIFY(w.Query.OnlyThisDrive);
        QVERIFY(b.core->SaveSettings().Ok());
        QVERIFY(ReadFile(ini).contains("faultOnly=1"));
        TMainCore next(b.core->AppDir, std::make_unique<TFakeSerialPort>(), false);
        next.StartUp();
        TfaultF again(nullptr, next, prompt);
        QCOMPARE(again.CB_Show->currentIndex(), 1);
    }
};

QTEST_MAIN(TestFaultQuery)
#include "test_fault_query.moc"
