#include "TrendRecorder.h"

#include "TrendWriter.h"
#include "common/LangText.h"
#include "desktop/DriveBadge.h"
#include "desktop/labels/MonitorValueNames.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "link/CommLayer.h"
#include "params/ParamDb.h"

#include <QDateTime>
#include <QDir>

namespace {
const QString MessName = QStringLiteral("Trend");
const QString AddressPrefix = QStringLiteral("ModbusAddr=");
} // namespace

QString TrendFolderOf(const QString& settingsFolder, const QString& appDir) {
    const QString folder = settingsFolder.trimmed();
    if (folder.isEmpty()) return appDir + QStringLiteral("Data/Trend");
    return QDir(appDir).absoluteFilePath(folder);
}

TTrendRecorder::TTrendRecorder(TDevList& list, TCommLayer& comm, TParamDb* db, bool english)
    : NowMs([] { return QDateTime::currentMSecsSinceEpoch(); })
    , FList(list)
    , FComm(comm)
    , FDb(db)
    , FEnglish(english) {}

TTrendRecorder::~TTrendRecorder() {
    Stop();
}

bool TTrendRecorder::Start(const QString& folder, int days, int64_t megabytes) {
    Stop();
    FFolder = folder;
    FDays = days;
    FMegaBytes = megabytes;
    FWriter = std::make_unique<TTrendWriter>(folder);
    FWriter->SetRetention(days, megabytes);
    // Fault records already in the log were read before: not recorded again.
    for (const TMess& m : FComm.MessList)
        if (m.bType == ShowFaultRecord)
            FFaultsSeen.insert({m.sName, m.bFault, m.w_Val[6], m.w_Val[7]});
    if (!FWriter->Start(NowMs())) {
        failed(FWriter->LastError());
        return false;
    }
    FRetryAt = -1;
    FKnown.clear();
    FReplies = FList.WatchReplies([this](TDeviceClass* dev, uint16_t reg) { reply(dev, reg); });
    return true;
}

void TTrendRecorder::Stop() {
    FReplies = {};
    if (FWriter) FWriter->Stop(NowMs());
    FWriter.reset();
    FRetryAt = -1;
}

bool TTrendRecorder::Recording() const {
    return FWriter && FWriter->Started();
}

QString TTrendRecorder::Folder() const {
    return FFolder;
}

QString TTrendRecorder::LastError() const {
    return FError;
}

int TTrendRecorder::driveOf(TDeviceClass& dev) {
    TKnown& known = FKnown[dev.Serial];
    TTrendDrive d{static_cast<uint8_t>(dev.DevID()), dev.DevName, dev.sType, {}};
    const QString key = d.Key();
    // The names are looked up again only when the drive or its polling changed.
    if (known.Handle >= 0 && known.Key == key && known.Slices == dev.cmdLst.size())
        return known.Handle;
    if (FDb)
        for (const TMonitorValue& v : NamedMonitorValues(*FDb, dev))
            d.Values.push_back({v.Name, v.Unit, v.Ind, v.Dot});
    if (d.Values.empty())
        for (const TMonitSlice& s : dev.cmdLst)
            for (int k = 0; k < s.Length && s.Start + k < 256; ++k)
                d.Values.push_back(
                    {QStringLiteral("0x%1").arg(s.Register + k, 4, 16, QLatin1Char('0')).toUpper(),
                     QString(), static_cast<uint8_t>(s.Start + k), 0});
    known.Key = key;
    known.Slices = dev.cmdLst.size();
    known.Handle = FWriter->Drive(d);
    return known.Handle;
}

void TTrendRecorder::reply(TDeviceClass* dev, uint16_t reg) {
    if (!Recording() || !dev) return;
    for (const TMonitSlice& s : dev->cmdLst) {
        if (s.Register != reg) continue;
        if (s.Start + s.Length > dev->MonitBuf.size()) return;
        FWriter->AddSample(driveOf(*dev), s.Start, dev->MonitBuf.data() + s.Start, s.Length,
                           NowMs());
        return;
    }
}

void TTrendRecorder::stateEvents(int64_t now) {
    for (const auto& d : FList.FDeviceDatas) {
        TDeviceClass& dev = *d;
        if (!dev.IsEnabled()) continue; // not polled: its silence says nothing
        const TDriveLook look = DriveLookOf(dev, SilentSeconds);
        // A drive of another series than set tells no state of its own.
        if (look == TDriveLook::Waiting || look == TDriveLook::Mismatch) continue;
        const int handle = driveOf(dev);
        TKnown& known = FKnown[dev.Serial];
        if (known.Look == static_cast<int>(look)) continue;
        const bool wasOffline = known.Look == static_cast<int>(TDriveLook::Offline);
        const bool first = known.Look < 0;
        known.Look = static_cast<int>(look);
        if (wasOffline) FWriter->AddEvent(handle, TTrendEventKind::Online, now);
        switch (look) {
        case TDriveLook::Running:
            FWriter->AddEvent(handle, TTrendEventKind::Run, now);
            break;
        case TDriveLook::Stopped:
            // A drive found stopped when recording begins did not just stop.
            if (!first) FWriter->AddEvent(handle, TTrendEventKind::Stop, now);
            break;
        case TDriveLook::Tripped:
            FWriter->AddEvent(handle, TTrendEventKind::Trip, now, dev.Fault,
                              FDb ? FDb->GetFaultStr(dev.Fault, dev.sType, FEnglish) : QString());
            break;
        case TDriveLook::Offline:
            FWriter->AddEvent(handle, TTrendEventKind::Offline, now);
            break;
        case TDriveLook::Waiting:
        case TDriveLook::Mismatch:
            break;
        }
    }
}

void TTrendRecorder::faultRecords(int64_t now) {
    for (const TMess& m : FComm.MessList) {
        if (m.bType != ShowFaultRecord || !m.sName.startsWith(AddressPrefix)) continue;
        if (!FFaultsSeen.insert({m.sName, m.bFault, m.w_Val[6], m.w_Val[7]}).second) continue;
        const uint8_t address = static_cast<uint8_t>(m.sName.mid(AddressPrefix.size()).toInt());
        // The record names the drive as it was when read.
        int handle = -1;
        TDeviceClass* dev = FList.GetDeviceInd(address);
        if (dev && dev->DevName == m.sDevName && dev->sType == m.sSeries)
            handle = driveOf(*dev);
        else
            handle = FWriter->Drive({address, m.sDevName, m.sSeries, {}});
        const int64_t t = m.dTime.isValid() ? m.dTime.toMSecsSinceEpoch() : now;
        FWriter->AddEvent(handle, TTrendEventKind::Fault, t, m.bFault,
                          FDb ? FDb->GetFaultStr(m.bFault, m.sSeries, FEnglish) : QString());
    }
}

void TTrendRecorder::failed(const QString& why) {
    FError = why;
    FReplies = {};
    FRetryAt = NowMs() + RetrySeconds * 1000LL;
    // Polling goes on; the banner says what is not being recorded.
    FComm.AddMess(LangText(FEnglish, "趋势记录已停止：", "trend recording stopped: ") + why,
                  MessName, 0, ShowAlways);
}

void TTrendRecorder::Tick() {
    if (!FWriter) return;
    const int64_t now = NowMs();
    if (!FWriter->Started()) {
        if (FRetryAt < 0 || now < FRetryAt) return;
        if (!FWriter->Start(now)) {
            FError = FWriter->LastError();
            FRetryAt = now + RetrySeconds * 1000LL;
            return;
        }
        FRetryAt = -1;
        FKnown.clear();
        FReplies = FList.WatchReplies([this](TDeviceClass* dev, uint16_t reg) { reply(dev, reg); });
        FComm.AddMess(LangText(FEnglish, "趋势记录继续：", "trend recording goes on: ") + FFolder,
                      MessName, 0, ShowBrief);
    }
    stateEvents(now);
    faultRecords(now);
    const bool ok = FWriter->Commit(now);
    for (const QString& notice : FWriter->TakeNotices())
        FComm.AddMess(LangText(FEnglish, "趋势记录：", "trend recording: ") + notice, MessName, 0,
                      ShowAlways);
    if (!ok) failed(FWriter->LastError());
}
