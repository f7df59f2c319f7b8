// Speed of the parameter tools, printed:
// - the read-out's spreadsheet and text exports of 2000 parameters (median of five);
// - "Read all" of a sample drive on drivesim with wire timing at 115200 baud with fast send,
//   against the wire time of its group reads, and at the default send interval per group;
// - a batch write of every changeable parameter of a sample drive at 115200 baud with a 10 ms
//   interval, against the wire time of the writes, and whether every row was answered.
//
//   bench_param_tools   (the runs against drivesim are made three times each)

#include "app/MainCore.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "devices/ModbusSendClass.h"
#include "link/QtSerialPort.h"
#include "params/ParamTextFile.h"
#include "paramtools/batchwrite/BatchWrite.h"
#include "paramtools/readout/ParamReadout.h"
#include "paramtools/readout/ReadAll.h"

#include "DriveSim.h"
#include "ParamDbFixture.h"
#include "ParamTable.h"
#include "RecordingPrompt.h"
#include "SampleInstallation.h"
#include "SamplePaths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int ExportRows = 2000;
constexpr int Baud = 115200;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds of a frame exchange on the wire as drivesim times it: request, 3.5 characters
// of silence, reply, and 3.5 characters before the line is free again.
double exchangeMs(int requestBytes, int replyBytes) {
    return (requestBytes + 3.5 + replyBytes + 3.5) * 10.0 * 1000.0 / Baud;
}

void exports() {
    QTemporaryDir dir;
    const QString appDir = dir.path() + QLatin1Char('/');
    QByteArray sql;
    for (int i = 0; i < ExportRows; ++i)
        sql += QStringLiteral("INSERT INTO KM410 VALUES ('P%1.%2', %3, 'Parameter %4', 100, "
                              "'6500.0', '-10.0', 1, 0, '', 's', 0, 'KM410');\n")
                   .arg(i / 100)
                   .arg(i % 100, 2, 10, QLatin1Char('0'))
                   .arg(0x1000 + i)
                   .arg(i)
                   .toUtf8();
    if (!MakeParamDb(appDir + QStringLiteral("Lst/InverterD.jpg"), sql.constData()) ||
        !QFile::copy(SampleLst(QStringLiteral("parametersStyle.xlsx")),
                     appDir + QStringLiteral("Lst/parametersStyle.xlsx"))) {
        std::printf("export: cannot lay out the installation\n");
        return;
    }
    TMainCore core(appDir, std::make_unique<TQtSerialPort>(), false);
    TDeviceClass* dev = core.DevList->AddDevice(QStringLiteral("bench"), QStringLiteral("01"));
    for (int i = 0; i < ExportRows; ++i)
        dev->w_Value.Set(static_cast<uint16_t>(0x1000 + i), static_cast<uint16_t>(200 + i));
    TRecordingPrompt prompt;
    TParamReadout out(core, prompt);
    out.D7 = dev;
    std::vector<double> list, text, sheet;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        out.ListParams();
        list.push_back(t.nsecsElapsed() / 1e6);
        prompt.Files = {appDir + QStringLiteral("Data/p%1.txt").arg(run),
                        appDir + QStringLiteral("Data/p%1.xlsx").arg(run)};
        t.restart();
        out.ExportText();
        text.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        out.ExportExcel();
        sheet.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("Export of %zu parameters (median of 5): listing %.1f ms, text file %.1f ms, "
                "spreadsheet %.1f ms%s\n",
                out.Rows.size() - 1, median(list), median(text), median(sheet),
                prompt.Messages.isEmpty() ? "" : " (failed)");
}

// drivesim with the sample drives, wire timing at 115200 baud; DriveDesk's core on it with
// drive 1 alone, no cyclic polling.
struct TBench {
    TSampleInstallation Inst;
    QTemporaryDir SimDir;
    TDriveSim Sim{SimDir.path()};
    std::unique_ptr<TMainCore> Core;
    TDeviceClass* Dev = nullptr;

    bool start(uint16_t sendMs, bool fastSend) {
        if (!Sim.Start({"--drive", "1:KM410", "--db",
                        Inst.path(QStringLiteral("Lst/InverterD.jpg")), "--baud",
                        QString::number(Baud), "--baud-delay"}))
            return false;
        auto port = std::make_unique<TQtSerialPort>();
        port->PortName = Sim.Link;
        port->BaudRate = Baud;
        Core = std::make_unique<TMainCore>(Inst.appDir(), std::move(port), true);
        Core->DevList->SendMs = sendMs;
        Core->DevList->FaseSend = fastSend;
        Dev = Core->DevList->AddDevice(QStringLiteral("bench"), QStringLiteral("01"));
        return Core->Port->Open() && Core->DevList->SetDevSendC(Dev);
    }
};

void readAll(uint16_t sendMs, bool fastSend) {
    TBench b;
    if (!b.start(sendMs, fastSend)) {
        std::printf("read all: drivesim or the port did not start\n");
        return;
    }
    TModbusSendC& table = *b.Dev->SendClass();
    double wire = 0;
    for (int g = 0; g < table.Count(); ++g) wire += exchangeMs(8, 5 + 2 * table.Item(g)->Rec_Leng);
    TReadAllParams reader(*b.Core);
    QEventLoop loop;
    bool ok = false;
    reader.OnFinished = [&](const TResult& r) {
        ok = r.Ok();
        loop.quit();
    };
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { reader.Tick(); });
    tick.start(100);
    QElapsedTimer t;
    t.start();
    if (!reader.Start(b.Dev).Ok()) return;
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    const double ms = t.nsecsElapsed() / 1e6;
    if (fastSend)
        std::printf("Read all at %d baud, fast send: %d groups in %.1f ms, wire time %.1f ms, "
                    "%.2f times the wire time (goal <= 1.10: %s)%s\n",
                    Baud, reader.GroupCount(), ms, wire, ms / wire,
                    ms / wire <= 1.1 ? "met" : "NOT met", ok ? "" : " (failed)");
    else
        std::printf("Read all at %d baud, send interval %d ms: %d groups in %.1f ms, %.1f ms a "
                    "group%s\n",
                    Baud, sendMs, reader.GroupCount(), ms, ms / reader.GroupCount(),
                    ok ? "" : " (failed)");
}

void batchWrite() {
    TBench b;
    // A reply timeout with room for a busy machine: a reply later than the timeout is no
    // answer, and its row stays to be sent.
    if (!b.start(30, true)) {
        std::printf("batch write: drivesim or the port did not start\n");
        return;
    }
    TParamTable params;
    params.Load(b.Inst.path(QStringLiteral("Lst/InverterD.jpg")), QStringLiteral("KM410"));
    TRecordingPrompt prompt;
    TBatchWrite writer(*b.Core, prompt, true);
    b.Core->CurDevice = b.Dev;
    writer.FormShow();
    writer.Rows.resize(1);
    double wire = 0;
    for (const TParamDef& p : params.Params) {
        if (p.Attribute != 0 && p.Attribute != 1) continue;
        writer.Rows.push_back(
            TBatchWrite::TextRow({p.Name, QStringLiteral("06%1%2")
                                              .arg(p.Id, 4, 16, QLatin1Char('0'))
                                              .arg(p.Initial, 4, 16, QLatin1Char('0'))
                                              .toUpper()}));
        wire += exchangeMs(8, 8);
    }
    QEventLoop loop;
    writer.OnRunEnd = [&] { loop.quit(); };
    writer.IntervalText = QStringLiteral("10");
    QElapsedTimer t;
    t.start();
    writer.Execute();
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    const double ms = t.nsecsElapsed() / 1e6;
    int done = 0;
    for (size_t r = 1; r < writer.Rows.size(); ++r)
        done += writer.Rows[r][TBatchWrite::ColState] == TBatchWrite::Done;
    std::printf(
        "Batch write at %d baud, interval 10 ms, fast send, timeout 30 ms: %d of %zu rows OK "
        "in %.1f ms, "
        "wire time %.1f ms, %.2f times the wire time (goal <= 1.10: %s)\n",
        Baud, done, writer.Rows.size() - 1, ms, wire, ms / wire,
        ms / wire <= 1.1 && done == static_cast<int>(writer.Rows.size()) - 1 ? "met" : "NOT met");
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    exports();
    // Timing on a shared machine varies from run to run: three runs each.
    for (int run = 0; run < 3; ++run) readAll(10, true);
    readAll(80, false);
    for (int run = 0; run < 3; ++run) batchWrite();
    return 0;
}
