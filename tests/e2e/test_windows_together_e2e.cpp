// Six windows open at once, each on a drive of its own, against drivesim on a pseudo-terminal:
// a monitor panel, the parameter list, the parameter editor writing a value, the read-out
// reading all, a live oscilloscope recording and the fault window reading the fault log. Every
// drive holds values of its own, so that a window showing or writing another drive's value
// shows, as does a recording that misses replies while the other windows keep the bus busy.
//
// The session runs once (initTestCase); each test function then checks one property of it.

#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "devices/MonitorGridItems.h"
#include "faults/faultF.h"
#include "link/CommLayer.h"
#include "link/SerialPort.h"
#include "mainwin/MainF.h"
#include "monitor/DisplayFr.h"
#include "monitor/PanelEx.h"
#include "paramtools/paramedit/UpdateParamF.h"
#include "paramtools/paramlist/KeyboardF.h"
#include "paramtools/readout/SerialF.h"
#include "scope/oscill/OscillF.h"

#include "DriveSim.h"
#include "ModbusFrames.h"
#include "RecordingPrompt.h"
#include "SampleInstallation.h"
#include "common/HexText.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace {
// The window each drive is shown in: its position in the device list and the tree.
enum TRole { Panel, List, Editor, Scope, Readout, Faults, Roles };

struct TDrive {
    uint8_t Address;
    uint8_t Type; // device type of the sample settings: 0 KM410, 1 QX530R, 2 KM52J
    bool Decimal;
};
// Both families, at addresses that are not the drives' positions, three of them written
// otherwise in hex (0x0B, 0x0D, 0x11).
constexpr std::array<TDrive, Roles> Drives{
    {{2, 0, false}, {5, 1, true}, {7, 2, false}, {11, 1, true}, {13, 0, false}, {17, 2, false}}};

// Parameters in which every drive of a family holds a value of its own: base + 11 * address.
struct TMark {
    uint16_t Reg;
    const char* Code;
    int Decimals;
    int Base;
};
constexpr std::array<TMark, 3> HexMarks{{{0xF008, "P0.08", 2, 2000},   // preset frequency
                                         {0xF011, "P0.17", 1, 3000},   // acceleration time
                                         {0xF012, "P0.18", 1, 4000}}}; // deceleration time
constexpr std::array<TMark, 3> DecMarks{{{100, "P1.00", 1, 1000},      // digital frequency
                                         {106, "P1.06", 1, 2000},      // acceleration time
                                         {107, "P1.07", 1, 3000}}};    // deceleration time

const std::array<TMark, 3>& marksOf(const TDrive& d) {
    return d.Decimal ? DecMarks : HexMarks;
}
uint16_t markValue(const TMark& m, const TDrive& d) {
    return static_cast<uint16_t>(m.Base + 11 * d.Address);
}
QString valueText(int raw, int decimals) {
    return QString::number(raw / std::pow(10.0, decimals), 'f', decimals);
}

// The set frequency, distinct per drive: the hex family takes a share of its 50.00 Hz maximum
// in 0.01 % at 0x1000 (monitor word 1 counts 0.01 Hz: half the share), the QX530R its
// frequency in 0.1 Hz at 0x2001.
constexpr uint16_t HexShareReg = 0x1000;
constexpr uint16_t DecFreqReg = 0x2001;
uint16_t freqPreset(const TDrive& d) {
    return static_cast<uint16_t>(d.Decimal ? 200 + d.Address : 2000 + 100 * d.Address);
}
uint16_t freqWord(const TDrive& d) {
    return d.Decimal ? freqPreset(d) : freqPreset(d) / 2;
}
QString freqText(const TDrive& d) {
    return valueText(freqWord(d), d.Decimal ? 1 : 2);
}

// What the editor writes into the preset frequency (P0.08) of its drive.
constexpr uint16_t Written = 4242;
// The panel's drive is tripped too, so that a fault of another drive has somewhere to go.
constexpr int PanelFault = 9;
const QList<int> LoggedFaults{3, 7, 12};
// The oscilloscope channel of the set frequency (monitor word 1) in the sample channel file.
constexpr int SetFrequencyChannel = 5;

QString frameText(const QByteArray& f) {
    return BytesToHexText(reinterpret_cast<const uint8_t*>(f.constData()), int(f.size()));
}

QStringList simOptions(const QString& appDir) {
    QStringList o{"--appdir", appDir, "--faults",
                  QStringLiteral("%1:%2").arg(Drives[Panel].Address).arg(PanelFault)};
    QStringList codes;
    for (int c : LoggedFaults) codes << QString::number(c);
    o << "--faults" << QStringLiteral("%1:%2").arg(Drives[Faults].Address).arg(codes.join(','));
    for (const TDrive& d : Drives) {
        for (const TMark& m : marksOf(d))
            o << "--set"
              << QStringLiteral("%1:%2=%3").arg(d.Address).arg(m.Reg).arg(markValue(m, d));
        o << "--set"
          << QStringLiteral("%1:%2=%3")
                 .arg(d.Address)
                 .arg(d.Decimal ? DecFreqReg : HexShareReg)
                 .arg(freqPreset(d));
    }
    return o;
}

bool writeDeviceList(const QString& file) {
    QJsonArray devs;
    for (const TDrive& d : Drives) {
        // Address, two bytes not used, no animation, enabled, device type.
        const uint8_t block[6] = {d.Address, 0, 0, 0, 1, d.Type};
        devs.append(QJsonObject{{"Name", QStringLiteral("Drive %1").arg(d.Address)},
                                {"Data", BytesToHex(block, 6)}});
    }
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(QJsonDocument(QJsonObject{{"Devs", devs}}).toJson()) > 0;
}

// Fresh reads of single registers through the program's own link, as one more owner of
// requests beside the windows.
class TProbe {
public:
    explicit TProbe(TMainCore& core)
        : FComm(core.Comm) {
        FOwner = core.DevList->NewReplyOwner(
            {[this](TDeviceClass*, const TReply& reply) {
                 const uint32_t id = reply.Id;
                 const TReceBuf& rb = FComm.ReceBuf;
                 FAnswers[id] = rb[1] == 3 && rb[2] == 2
                                    ? std::optional<uint16_t>(uint16_t(rb[3] << 8 | rb[4]))
                                    : std::nullopt;
             },
             [this](uint32_t id, uint8_t) { FAnswers[id] = std::nullopt; },
             [this](uint32_t id, const TCmdEntry&) { FAnswers[id] = std::nullopt; },
             QStringLiteral("probe"),
             {},
             {},
             {}});
    }

    // The register's value; -1 when the drive did not give it.
    int Read(uint8_t address, uint16_t reg) {
        uint32_t id = 0;
        // The list may be busy with the windows' requests for a moment.
        if (!QTest::qWaitFor([&] { return (id = FOwner.Send(address, 3, reg, 1, 2)) != 0; }, 10000))
            return -1;
        if (!QTest::qWaitFor([&] { return FAnswers.count(id) != 0; }, 15000)) return -1;
        return FAnswers[id] ? int(*FAnswers[id]) : -1;
    }

private:
    TCommLayer& FComm;
    TReplyOwner FOwner;
    std::map<uint32_t, std::optional<uint16_t>> FAnswers;
};

int rowOf(const QTableWidget& grid, int column, const QString& text) {
    for (int r = 1; r < grid.rowCount(); ++r)
        if (grid.item(r, column) && grid.item(r, column)->text() == text) return r;
    return -1;
}

QString cellText(const QTableWidget& grid, int row, int column) {
    const QTableWidgetItem* item = grid.item(row, column);
    return item ? item->text() : QString();
}

bool allValuesShown(const TKeyboardF& list) {
    for (int r = 1; r < list.PGrid->rowCount(); ++r)
        if (cellText(*list.PGrid, r, TParamList::ColValue).isEmpty()) return false;
    return list.PGrid->rowCount() > 1;
}
} // namespace

class TestWindowsTogetherE2e : public QObject {
    Q_OBJECT

    TSampleInstallation FInst;
    std::unique_ptr<TDriveSim> FSim;
    TRecordingPrompt FPrompt;
    std::unique_ptr<TMainF> FW;
    std::unique_ptr<TProbe> FProbe;
    std::array<TDeviceClass*, Roles> FDev{};

    // Replies to the first cyclic block of the recorded drive, from the start of the run, and
    // to the list's reads of its group.
    TSubscription FReplyWatch;
    int FScopeReplies = 0;
    int FListReplies = 0;
    int FScopeStart = 0;
    // Points where the curve and the replies since the start did not agree.
    QStringList FScopeLags;
    // At the stop: samples, replies since the start, replies of the run, requests logged.
    int FSamples = 0;
    int FRepliesRecorded = 0;
    int FRepliesAll = 0;
    QStringList FLogAtStop;
    int FTimeoutsAtStop = 0;

    // Replies the recording takes while all six windows are open, at the least.
    static constexpr int MinRecorded = 12;
    QString FEditorRead;                // the editor's value of the code before the write
    int FReadoutRows = 0;               // rows the read-out listed
    std::pair<int, int> FReadAllGroups; // groups read of the groups there are
    qint64 FTogetherMs = 0;             // how long the six windows ran together

    TDeviceClass* openFromTree(int role, int child) {
        FW->Tree1->setCurrentItem(FW->Tree1->topLevelItem(role)->child(child));
        FW->Tree1DblClick();
        return FW->Core.CurDevice;
    }

    // A wait whose outcome the test functions judge; the session goes on either way.
    static void waitFor(const std::function<bool()>& done, int ms, const char* what) {
        if (!QTest::qWaitFor(done, ms)) qWarning("gave up waiting for %s", what);
    }

    void scopeCheckpoint(const char* where) {
        const int samples = FW->OscillF->Osc.XIndex;
        if (samples != FScopeReplies - FScopeStart)
            FScopeLags << QStringLiteral("%1: %2 samples, %3 replies")
                              .arg(QLatin1String(where))
                              .arg(samples)
                              .arg(FScopeReplies - FScopeStart);
    }

    // Foreign texts: the marks and set frequencies of every drive but the one of role.
    static QStringList foreignTexts(int role) {
        QStringList out;
        for (int r = 0; r < Roles; ++r) {
            if (r == role) continue;
            for (const TMark& m : marksOf(Drives[r]))
                out << valueText(markValue(m, Drives[r]), m.Decimals);
            out << freqText(Drives[r]);
        }
        out << valueText(Written, HexMarks[0].Decimals);
        return out;
    }

    static QStringList foreignInColumn(const QTableWidget& grid, int column, int role) {
        const QStringList foreign = foreignTexts(role);
        QStringList found;
        for (int r = 1; r < grid.rowCount(); ++r)
            if (foreign.contains(cellText(grid, r, column)))
                found << QStringLiteral("row %1: %2").arg(r).arg(cellText(grid, r, column));
        return found;
    }

    // The fault window, modal on top of the read-out: its read, and the editor's write, go
    // while the read-out reads all, the recording runs and the panel follows its drive.
    void workFaults(TfaultF& f) {
        f.show();
        QCOMPARE(f.Query.D3, FDev[Faults]);
        f.SBut_Find->click();
        QVERIFY(f.Query.Reading());

        TUpdateParamF& e = *FW->UpdateParamF;
        e.Ed_Val->selectAll();
        QTest::keyClicks(e.Ed_Val, valueText(Written, HexMarks[0].Decimals));
        e.Bt_Update->click();
        scopeCheckpoint("fault read and write started");

        waitFor([&f] { return !f.Query.Reading(); }, 30000, "the fault read to end");
        waitFor([&e] { return !e.SBarPanels[2]->text().isEmpty(); }, 30000,
                "the editor's write to be answered");
        scopeCheckpoint("fault read and write done");

        // All six stay open until the recording has had its share of replies.
        waitFor([this] { return FScopeReplies - FScopeStart >= MinRecorded; }, 60000,
                "the recording's replies");
        scopeCheckpoint("all six open");
    }

    // The read-out of its drive, modal: "读取全部", with the fault window opened over it.
    void workReadout(TSerialF& r) {
        r.show();
        QCOMPARE(r.Logic.D7, FDev[Readout]);
        r.But_ReadAll->click();
        QVERIFY(r.ReadAll.Running());
        scopeCheckpoint("read all started");
        QCOMPARE(openFromTree(Faults, 5), FDev[Faults]);
        if (QTest::currentTestFailed()) return;
        waitFor([&r] { return !r.ReadAll.Running(); }, 60000, "the read-out to read all");
        FReadAllGroups = {r.ReadAll.GroupsRead(), r.ReadAll.GroupCount()};
        FReadoutRows = r.Grid->rowCount() - 1;
        scopeCheckpoint("read all done");
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(writeDeviceList(FInst.path(QStringLiteral("Lst/dJSON.dll"))));
        FSim = std::make_unique<TDriveSim>(FInst.Dir.path());
        QVERIFY(FSim->Start(simOptions(FInst.appDir())));
        FInst.setPort(FSim->Link);
        FW = std::make_unique<TMainF>(FInst.appDir(), FPrompt);
        TDevList& devices = *FW->Core.DevList;
        for (int r = 0; r < Roles; ++r) {
            FDev[r] = devices.GetDeviceInd(Drives[r].Address);
            QVERIFY(FDev[r]);
        }
        // Before the event loop runs, so that every reply of the run is counted.
        FReplyWatch = devices.WatchReplies([this](TDeviceClass* sender, const TReply& reply) {
            const uint16_t sendAdd = reply.Register;
            if (sender == FDev[Scope] && !sender->cmdLst.empty() &&
                sendAdd == sender->cmdLst.front().Register)
                ++FScopeReplies;
            if (sender == FDev[List] && sendAdd == DecMarks[0].Reg) ++FListReplies;
        });
        FProbe = std::make_unique<TProbe>(FW->Core);
        FW->show();
        QVERIFY(QTest::qWaitForWindowExposed(FW.get()));
        QVERIFY(FW->Core.Port->IsOpen());
        FPrompt.OnModal = [this](QDialog& d) {
            if (auto* r = qobject_cast<TSerialF*>(&d))
                workReadout(*r);
            else if (auto* f = qobject_cast<TfaultF*>(&d))
                workFaults(*f);
            else
                return int(QDialog::Rejected);
            d.done(QDialog::Accepted);
            return d.result();
        };

        // The panel: zeros until its drive's first monitor reply, then its set frequency.
        QCOMPARE(openFromTree(Panel, 0), FDev[Panel]);
        QVERIFY(!FW->PanelList.empty());
        const QTableWidget& grid = *FW->PanelList.back()->DisplayFr1->RGrid;
        const QString setFrequency = freqText(Drives[Panel]);
        waitFor(
            [&grid, &setFrequency] {
                return cellText(grid, GridRowOf(2), GridNameColumnOf(2) + 1) == setFrequency;
            },
            10000, "the panel's values");

        // The parameter list on the group of the marks.
        QCOMPARE(openFromTree(List, 1), FDev[List]);
        TKeyboardF* list = FW->KeyboardF;
        QVERIFY(list);
        QTRY_VERIFY(list->isActiveWindow());
        const QString group = QString::fromLatin1(DecMarks[0].Code).left(2);
        for (int i = 0;
             i < list->ComboBox1->count() && !list->ComboBox1->currentText().startsWith(group); ++i)
            list->Button2->click();
        QVERIFY(list->ComboBox1->currentText().startsWith(group));
        waitFor([list] { return allValuesShown(*list); }, 15000, "the list's values");

        // The live recording of the set frequency.
        QCOMPARE(openFromTree(Scope, 4), FDev[Scope]);
        TOscillF* scope = FW->OscillF;
        QVERIFY(scope);
        scope->Osc.SetChannel(1, SetFrequencyChannel);
        QVERIFY(scope->Osc.ChannelOf(0) && scope->Osc.ChannelOf(0)->Addr == 1);
        FScopeStart = FScopeReplies;
        scope->But_OK->click();
        QVERIFY(scope->Osc.RecordWave);
        QElapsedTimer together;
        together.start();

        // The editor on the preset frequency of its drive.
        QCOMPARE(openFromTree(Editor, 3), FDev[Editor]);
        TUpdateParamF* e = FW->UpdateParamF;
        QVERIFY(e);
        QTRY_VERIFY(e->isActiveWindow());
        e->Ed_Input->setFocus();
        e->Ed_Input->selectAll();
        QTest::keyClicks(e->Ed_Input, QString::fromLatin1(HexMarks[0].Code));
        QTest::keyClick(e->Ed_Input, Qt::Key_Return);
        // What the editor shows once the code's value came in, checked below.
        const QString own = valueText(markValue(HexMarks[0], Drives[Editor]), HexMarks[0].Decimals);
        waitFor([e, &own] { return e->Ed_Val->text() == own; }, 10000, "the editor's value");
        FEditorRead = e->Ed_Val->text();
        scopeCheckpoint("editor read");

        // The read-out, and over it the fault window.
        FW->OpenReadout(FDev[Readout]);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(FPrompt.ModalRuns, 2);

        // Back to the list, as a user comes back to it from the others: it reads its group
        // again and shows it anew, another drive being the current one by now.
        const int listReplies = FListReplies;
        list->raise();
        list->activateWindow();
        QTRY_VERIFY(list->isActiveWindow());
        waitFor([this, listReplies] { return FListReplies > listReplies; }, 15000,
                "the list to read its group again");

        scopeCheckpoint("before the stop");
        scope->But_OK->click();
        // Nothing runs between the stop and these reads.
        FSamples = scope->Osc.XIndex;
        FRepliesRecorded = FScopeReplies - FScopeStart;
        FRepliesAll = FScopeReplies;
        FTimeoutsAtStop = FW->Core.Comm.OutTimeCount;
        FLogAtStop = FSim->Requests();
        FTogetherMs = together.elapsed();
        QVERIFY(!scope->Osc.RecordWave);
        qInfo("six windows together for %lld ms: %d samples, %d read-out rows, %d timeouts",
              FTogetherMs, FSamples, FReadoutRows, FTimeoutsAtStop);
    }

    // The curve has a sample for every reply to the recorded drive's first cyclic block, all
    // through the run, each the drive's own set frequency; drivesim received no request of
    // that block that went unanswered but the one in flight at the stop.
    void liveCurveTakesEveryReply() {
        QVERIFY2(FScopeLags.isEmpty(), qPrintable(FScopeLags.join('\n')));
        QVERIFY2(FRepliesRecorded >= MinRecorded, qPrintable(QString::number(FRepliesRecorded)));
        QCOMPARE(FSamples, FRepliesRecorded);
        const TOscill& osc = FW->OscillF->Osc;
        QCOMPARE(osc.D2, FDev[Scope]);
        QCOMPARE(int(osc.Curves[0].size()), FSamples);

        const TMonitSlice& block = FDev[Scope]->cmdLst.front();
        const QString request = QStringLiteral("%1 03 %2 %3 00 %4 ")
                                    .arg(Drives[Scope].Address, 2, 16, QLatin1Char('0'))
                                    .arg(block.Register >> 8, 2, 16, QLatin1Char('0'))
                                    .arg(block.Register & 0xFF, 2, 16, QLatin1Char('0'))
                                    .arg(block.Length, 2, 16, QLatin1Char('0'))
                                    .toUpper();
        int logged = 0;
        for (const QString& line : FLogAtStop) logged += line.startsWith(request) ? 1 : 0;
        // Timeouts (of any drive) are allowed for: a request whose reply never came gives no
        // sample. There are none on a healthy run.
        QVERIFY2(logged >= FRepliesAll && logged <= FRepliesAll + 1 + FTimeoutsAtStop,
                 qPrintable(QStringLiteral("%1 requests of %2, %3 replies, %4 timeouts")
                                .arg(logged)
                                .arg(request)
                                .arg(FRepliesAll)
                                .arg(FTimeoutsAtStop)));

        const double expected = double(freqWord(Drives[Scope])) / osc.ChannelOf(0)->Divisor();
        for (size_t i = 0; i < osc.Curves[0].size(); ++i)
            QVERIFY2(osc.Curves[0][i] == expected,
                     qPrintable(QStringLiteral("sample %1: %2").arg(i).arg(osc.Curves[0][i])));
    }

    // The panel, the list, the editor and the read-out show their own drive's values, none of
    // another's; what the program holds of the list's and the read-out's drive is what a fresh
    // read of drivesim gives.
    void windowsShowTheirOwnDrive() {
        // Panel: the set frequency and the fault code of its drive.
        const QTableWidget& panel = *FW->PanelList.front()->DisplayFr1->RGrid;
        QCOMPARE(cellText(panel, GridRowOf(2), GridNameColumnOf(2) + 1), freqText(Drives[Panel]));
        QCOMPARE(cellText(panel, GridRowOf(12), GridNameColumnOf(12) + 1),
                 QString::number(PanelFault));
        const QStringList foreign = foreignTexts(Panel);
        for (int item = 1; item <= TMonitorGridItems::Count; ++item) {
            const QString text = cellText(panel, GridRowOf(item), GridNameColumnOf(item) + 1);
            QVERIFY2(!foreign.contains(text),
                     qPrintable(QStringLiteral("item %1: %2").arg(item).arg(text)));
        }
        QCOMPARE(FProbe->Read(Drives[Panel].Address, 0x7001), int(freqWord(Drives[Panel])));

        // Parameter list.
        const TKeyboardF& list = *FW->KeyboardF;
        QCOMPARE(list.List.DevK, FDev[List]);
        for (const TMark& m : DecMarks) {
            const int row = rowOf(*list.PGrid, TParamList::ColCode, QString::fromLatin1(m.Code));
            QVERIFY2(row > 0, m.Code);
            QCOMPARE(cellText(*list.PGrid, row, TParamList::ColValue),
                     valueText(markValue(m, Drives[List]), m.Decimals));
        }
        QStringList found = foreignInColumn(*list.PGrid, TParamList::ColValue, List);
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
        QVERIFY(!list.List.RowRegisters.empty());
        for (uint16_t reg : list.List.RowRegisters) {
            QVERIFY(FDev[List]->w_Value.IsRead(reg));
            QCOMPARE(FProbe->Read(Drives[List].Address, reg), int(FDev[List]->w_Value.At(reg)));
        }

        // Editor, before the write.
        QCOMPARE(FEditorRead,
                 valueText(markValue(HexMarks[0], Drives[Editor]), HexMarks[0].Decimals));

        // Read-out.
        const TSerialF& readout = *FW->SerialF;
        QCOMPARE(readout.Logic.D7, FDev[Readout]);
        QCOMPARE(FReadAllGroups.first, FReadAllGroups.second);
        QCOMPARE(readout.Grid->rowCount() - 1, FReadoutRows);
        for (const TMark& m : HexMarks) {
            const QString address =
                QStringLiteral("%1").arg(m.Reg, 4, 16, QLatin1Char('0')).toUpper();
            const int row = rowOf(*readout.Grid, TParamReadout::ColAddress, address);
            QVERIFY2(row > 0, qPrintable(address));
            QCOMPARE(cellText(*readout.Grid, row, TParamReadout::ColValue),
                     valueText(markValue(m, Drives[Readout]), m.Decimals));
        }
        found = foreignInColumn(*readout.Grid, TParamReadout::ColValue, Readout);
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
        for (int r = 1; r < readout.Grid->rowCount(); ++r) {
            bool ok = false;
            const auto reg = static_cast<uint16_t>(
                cellText(*readout.Grid, r, TParamReadout::ColAddress).toUInt(&ok, 16));
            QVERIFY(ok);
            QCOMPARE(FProbe->Read(Drives[Readout].Address, reg),
                     int(FDev[Readout]->w_Value.At(reg)));
        }
        QVERIFY2(FPrompt.Messages.isEmpty(), qPrintable(FPrompt.Messages.join('\n')));
    }

    // The editor's write reached drivesim once, as its drive's address and register; it holds
    // the value, and every other drive its own.
    void editorWriteLandsOnce() {
        const QString write =
            frameText(Request(Drives[Editor].Address, 6, HexMarks[0].Reg, Written));
        QStringList writes;
        for (const QString& line : FSim->Requests())
            if (line.mid(3, 3) == QLatin1String("06 ")) writes << line;
        QCOMPARE(writes, QStringList{write});
        for (int r = 0; r < Roles; ++r)
            for (const TMark& m : marksOf(Drives[r])) {
                const uint16_t expected =
                    r == Editor && m.Reg == HexMarks[0].Reg ? Written : markValue(m, Drives[r]);
                QCOMPARE(FProbe->Read(Drives[r].Address, m.Reg), int(expected));
            }
        QCOMPARE(FW->UpdateParamF->Editor.D2, FDev[Editor]);
        QCOMPARE(FW->UpdateParamF->SBarPanels[2]->text(), QStringLiteral("Success ") + write);

        // The commissioning journal holds it, once: its drive, the value the editor showed
        // before and the one written, in the parameter's decimals, and where it came from.
        const std::vector<TJournalEntry> journal = FW->Journal->Journal().Query();
        QCOMPARE(journal.size(), size_t(1));
        const TJournalEntry& e = journal.front();
        QCOMPARE(e.Address, uint8_t(Drives[Editor].Address));
        QCOMPARE(e.DriveName, FDev[Editor]->DevName);
        QCOMPARE(e.Register, HexMarks[0].Reg);
        QCOMPARE(e.Result, TJournalResult::Written);
        QCOMPARE(e.Before, FEditorRead);
        QCOMPARE(e.After, valueText(Written, HexMarks[0].Decimals));
        QCOMPARE(e.Source, QStringLiteral("参数修改窗口"));
    }

    // The fault window read its own drive's log: three reads to its address only, the three
    // faults filed under its address, nothing of the other tripped drive.
    void faultReadFilesItsOwnDrive() {
        const TfaultF& f = *FW->faultF;
        QCOMPARE(f.Query.Status(), TFaultQuery::TStatus::Done);
        QCOMPARE(f.Query.Stored(), int(LoggedFaults.size()));

        const QString address =
            QStringLiteral("%1 ").arg(Drives[Faults].Address, 2, 16, QLatin1Char('0')).toUpper();
        // The three reads of the log (the read-out's group reads of the P9 area are others).
        const QStringList logReads{"03 F9 0E 00 0B ", "03 F9 1B 00 08 ", "03 F9 25 00 08 "};
        QStringList reads;
        for (const QString& line : FSim->Requests())
            if (logReads.contains(line.mid(3, 15))) reads << line.left(18);
        QCOMPARE(reads, (QStringList{address + logReads[0], address + logReads[1],
                                     address + logReads[2]}));

        const QString name = QStringLiteral("ModbusAddr=%1").arg(Drives[Faults].Address);
        QList<int> codes;
        for (const TMess& m : FW->Core.Comm.MessList) {
            if (m.bType != ShowFaultRecord) continue;
            QCOMPARE(m.sName, name);
            QCOMPARE(m.sDevName, FDev[Faults]->DevName);
            codes << m.bFault;
        }
        QCOMPARE(codes, LoggedFaults);

        // The grid lists them under the drive's name and address, named from its series.
        const QString drive =
            QStringLiteral("%1 (地址 %2)").arg(FDev[Faults]->DevName).arg(FDev[Faults]->DevID());
        QStringList rows;
        for (int r = 1; r < f.SGrid->rowCount(); ++r)
            if (cellText(*f.SGrid, r, 1) == drive)
                rows << cellText(*f.SGrid, r, 1) + QLatin1Char(' ') + cellText(*f.SGrid, r, 2);
        QCOMPARE(rows, (QStringList{drive + " fault code=3 Err03 减速过电流",
                                    drive + " fault code=7 Err07 恒速过电压",
                                    drive + " fault code=12 Err12 输入缺相"}));
    }

    void cleanupTestCase() {
        FReplyWatch.Reset();
        FProbe.reset();
        FW.reset();
        if (FSim) FSim->Stop();
    }
};

QTEST_MAIN(TestWindowsTogetherE2e)
#include "test_windows_together_e2e.moc"
