// The parameter list over the simulated bus of the sample installation: every group of a
// hex-family and a decimal-family drive, read group by group, holds the drives' registers.

#include "ParamTable.h"
#include "SampleInstallation.h"
#include "SimulatedBusPort.h"
#include "app/MainCore.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "devices/ModbusSendClass.h"
#include "params/ParamDb.h"
#include "paramtools/paramlist/ParamList.h"

#include <QTest>

// The cases differ only in the drive address, which picks the device from the sample installation;
// the checks themselves are the same for both families.
class TestParamListBus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyGroupHoldsTheDrivesRegisters_data() {
        QTest::addColumn<int>("address");
        QTest::newRow("hex family") << 1;
        QTest::newRow("decimal family") << 3;
    }
    void everyGroupHoldsTheDrivesRegisters() {
        QFETCH(int, address);
        TSampleInstallation inst;
        TBusOptions options;
        options.SplitReplies = true;
        auto port = std::make_unique<TSimulatedBusPort>(options);
        // The reference is taken before the port moves into the core, because the unique_ptr is
        // empty afterwards. The core owns the port from then on, so bus can be used only while
        // core lives.
        TSimulatedBusPort& bus = *port;
        TMainCore core(inst.appDir(), std::move(port), false);
        core.StartUp();
        QVERIFY(bus.Open());
        TDeviceClass* dev = core.DevList->GetDeviceInd(address);
        QVERIFY(dev);
        TParamTable params;
        QCOMPARE(params.Load(inst.path(QStringLiteral("Lst/InverterD.jpg")), dev->sType),
                 QString());
        // The simulated drive is built from the same database and series type as the listed
        // device, so both sides mean the same registers.
        TSimDrive* drive = bus.Bus.AddDrive(static_cast<uint8_t>(address), dev->sType, params);
        QVERIFY(drive);

        TParamList list(core);
        QVERIFY(list.FormShow(dev));
        list.SetActive(true);
        QVERIFY(list.Groups.size() >= 8);
        int rows = 0;
        for (int g = 0; g < list.Groups.size(); ++g) {
            list.GroupChosen(g);
            // The rows in ID order, as the list queried them.
            std::vector<uint16_t> ids;
            // This walks the list's own result set, so it has to follow GroupChosen. Grid row r
            // belongs to ids[r - 1], because row 0 is the header.
            TResultSet& qf = core.Db->Qf;
            for (qf.First(); !qf.Eof(); qf.Next())
                ids.push_back(
                    static_cast<uint16_t>(qf.FieldByName(QStringLiteral("ID")).AsInteger()));
            QCOMPARE(int(ids.size()), list.RowCount() - 1);
            auto allShown = [&] {
                for (int r = 1; r < list.RowCount(); ++r)
                    if (list.Cell(r, TParamList::ColValue).isEmpty()) return false;
                return true;
            };
            // A pass runs the scheduler once and then moves the simulated bus on by one tick. The
            // list's own timer is called at passes 99, 199 and so on, and the loop gives up after
            // 3000 passes.
            for (int tick = 0; tick < 3000 && !allShown(); ++tick) {
                core.DevList->TimerIntTimer();
                bus.Advance(TDevList::TickMs);
                if (tick % 100 == 99) list.Timer1Timer();
            }
            QVERIFY2(allShown(), qPrintable(list.Groups[g]));
            for (size_t r = 0; r < ids.size(); ++r) {
                // Live monitor values move on between the read and this check.
                if (list.Cell(static_cast<int>(r) + 1, TParamList::ColMark) == QStringLiteral("●"))
                    continue;
                const std::optional<uint16_t> expected = drive->ParamValue(ids[r]);
                QVERIFY(expected);
                // The raw register values are compared, not the texts in the grid, so decimals
                // play no part.
                QCOMPARE(dev->w_Value.At(ids[r]), *expected);
                ++rows;
            }
        }
        // Skipped monitor rows are not counted, so at least 61 registers must really have been
        // compared.
        QVERIFY(rows > 60);
    }
};

QTEST_GUILESS_MAIN(TestParamListBus)
#include "test_param_list_bus.moc"
