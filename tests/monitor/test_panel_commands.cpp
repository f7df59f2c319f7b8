// The monitor panel's commands through to their end, on the in-process bus in stepped time: a
// stop whose drive ramps down, a stop acknowledged by a drive that runs on, and a command that
// cannot go out while polling is paused.

#include "BusCore.h"
#include "SimDrive.h"
#include "app/MainCore.h"
#include "devices/CommandChannelRead.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "monitor/PanelCommands.h"

#include <QTest>

namespace {
constexpr uint16_t HexDecelTime = 0xF012; // P0.18, in 0.1 s

// One KM410 drive at address 1 taking commands over the link, the program's core polling it.
struct TPanelBus : TBusCore {
    TSimDrive* Drive = nullptr;
    TDeviceClass* Dev = nullptr;
    std::unique_ptr<TPanelCommands> Commands;

    bool start(uint16_t decelTenths) {
        if (!MakeBus({{1, false, true}})) return false;
        Drive = Port->Bus.Drive(1);
        if (!Drive->Preset(0xF002, 2, nullptr) ||
            !Drive->Preset(HexDecelTime, decelTenths, nullptr))
            return false;
        if (!StartCore()) return false;
        Dev = Core->DevList->GetDeviceInd(1);
        Commands = std::make_unique<TPanelCommands>(*Core, Dev);
        QueueCommandChannelRead(*Dev, Core->Comm);
        run(1000);
        return Dev->CtrlChannel == 2;
    }
    // Simulated time, the panel ticked each second as the main window's clock does.
    void run(int ms) {
        Run(ms, [this] {
            if (Now % 1000 == 0) Commands->Tick();
        });
    }
    bool inBanner(const QString& text) const {
        for (const TMess& m : Core->Comm.MessList)
            if (m.sInfo == Dev->DevName + QStringLiteral(" #1 ") + text && m.sName == Dev->DevName)
                return true;
        return false;
    }
};
} // namespace

class TestPanelCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stopThatStops() {
        TPanelBus b;
        QVERIFY(b.start(30));
        QVERIFY(b.Commands->Press(TPanelCommands::TCmd::Run));
        QCOMPARE(b.Commands->Line(), QStringLiteral("正转：已排队，等待发送"));
        b.run(3000);
        QVERIFY(b.Dev->GetDevState());
        QVERIFY(b.Commands->Press(TPanelCommands::TCmd::Stop));
        b.run(300);
        QCOMPARE(b.Commands->Line(), QStringLiteral("停止：变频器已应答"));
        // Its deceleration time was read from the drive to know when it should be still.
        QCOMPARE(b.Dev->w_Value.At(HexDecelTime), 30);
        b.run(8000);
        QVERIFY(!b.Drive->Running());
        QCOMPARE(b.Commands->Line(), QStringLiteral("停止：变频器已停机"));
    }

    // The drive acknowledges the stop but runs on (its run is held elsewhere): said once its
    // deceleration time and a margin are over, on the panel and in the banner.
    void stopAcknowledgedButTheDriveRunsOn() {
        TPanelBus b;
        QVERIFY(b.start(30)); // 3.0 s
        QVERIFY(b.Commands->Press(TPanelCommands::TCmd::Run));
        b.run(3000);
        QVERIFY(b.Commands->Press(TPanelCommands::TCmd::Stop));
        b.run(300);
        QVERIFY(b.Drive->Preset(0x2000, 1, nullptr));
        b.run(4000);
        QCOMPARE(b.Commands->Line(), QStringLiteral("停止：变频器已应答"));
        b.run(3000);
        const QString line = b.Commands->Line();
        QVERIFY2(line.startsWith(QStringLiteral("停止：已应答，但 ")) &&
                     line.endsWith(QStringLiteral(" 秒后变频器仍在运行")),
                 qPrintable(line));
        QCOMPARE(b.Commands->Tone(), TPanelCommands::TTone::Failed);
        QVERIFY(b.inBanner(line));
    }

    // While polling pauses nothing goes out: a run still waiting after a while is taken back
    // and said, so that it cannot start the drive later; a stop waits for the line.
    void waitingCommandsAreTakenBack() {
        TPanelBus b;
        QVERIFY(b.start(30));
        b.Core->DevList->SetTimeEnable(false);
        QVERIFY(b.Commands->Press(TPanelCommands::TCmd::Run));
        for (int s = 0; s < TPanelCommands::WithdrawSeconds; ++s) b.Commands->Tick();
        QCOMPARE(b.Commands->Line(), QStringLiteral("正转：等待 10 秒仍未能发送，已撤回"));
        QVERIFY(b.Core->Comm.CmdList.empty());
        QVERIFY(b.Commands->Press(TPanelCommands::TCmd::Stop));
        for (int s = 0; s < 2 * TPanelCommands::WithdrawSeconds; ++s) b.Commands->Tick();
        QCOMPARE(b.Core->Comm.CmdList.size(), 2); // the stop, then its ramp time's read
        b.Core->DevList->SetTimeEnable(true);
        b.run(500);
        QCOMPARE(b.Commands->Line(), QStringLiteral("停止：变频器已应答"));
        QVERIFY(!b.Drive->Running());
    }

    // The port closed: nothing is queued, and the line says why.
    void portClosed() {
        TPanelBus b;
        QVERIFY(b.start(30));
        b.Port->Close();
        QCOMPARE(b.Commands->Press(TPanelCommands::TCmd::Stop).Why, TCommandQueued::PortClosed);
        QCOMPARE(b.Commands->Line(), QStringLiteral("停止：未发送，串口未打开"));
        QVERIFY(b.Core->Comm.CmdList.empty());
    }
};

QTEST_GUILESS_MAIN(TestPanelCommands)
#include "test_panel_commands.moc"
