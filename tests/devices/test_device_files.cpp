#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "devices/DeviceListFile.h"
#include "link/CommLayer.h"

#include "FakeSerialPort.h"
#include "ModbusFrames.h"

#include "TestFiles.h"
#include <QFile>
#include <QTemporaryDir>

#include <QTest>

namespace {
struct TFixture {
    QTemporaryDir dir;
    TCommLayer comm;
    TFakeSerialPort port;
    TDevList list{comm, port, false};
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};
} // namespace

class TestDeviceFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadsDevicesInOrder() {
        TFixture fx;
        // With a byte-order mark; keys in any order; a short and an odd-length data text.
        WriteFile(fx.path("dJSON.dll"),
                  "\xEF\xBB\xBF{\"Devs\":[{\"Data\":\"0C00000101\",\"Name\":\"Pump\"},"
                  "{\"Name\":\"Fan\",\"Data\":\"030000011F1\"}]}");
        LoadDevFromJSON(fx.list, fx.path("dJSON.dll"));
        QVERIFY(fx.comm.MessList.empty());
        QCOMPARE(fx.list.FDeviceDatas.size(), size_t(2));
        const TDeviceClass& a = *fx.list.FDeviceDatas[0];
        const TDeviceClass& b = *fx.list.FDeviceDatas[1];
        QCOMPARE(a.DevName, QStringLiteral("Pump"));
        QCOMPARE(a.DevID(), 12);
        QCOMPARE(a.DID, 1);
        QCOMPARE(b.DID, 2);
        QCOMPARE(b.DevID(), 3);
        QCOMPARE(b.GetToByte(4), 0x1F);
        QCOMPARE(b.GetToByte(5), 0); // the odd last digit is ignored
        QCOMPARE(b.GetToByte(30), 0);
    }

    // A file that is there but not taken in whole (broken, wrong types, a device without its
    // keys) keeps the devices read before the fault and is never written over, so the devices
    // behind the fault are not lost; a missing file holds nothing and may be written.
    void badFilesKeepWhatWasRead_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("devices");
        QTest::addColumn<QString>("says");
        QTest::newRow("missing file") << QByteArray() << 0 << "";
        QTest::newRow("broken json") << QByteArray("{\"Devs\":[{\"Name\":") << 0 << "object at 17";
        QTest::newRow("no Devs") << QByteArray("{\"Other\":1}") << 0 << "\"Devs\" not found";
        QTest::newRow("Devs no list")
            << QByteArray("{\"Devs\":{\"Name\":\"A\"}}") << 0 << "\"Devs\" is no list";
        QTest::newRow("root a list") << QByteArray("[{\"Devs\":[]}]") << 0 << "not found";
        QTest::newRow("second lacks Data")
            << QByteArray("{\"Devs\":[{\"Name\":\"A\",\"Data\":\"01\"},{\"Name\":\"B\"},{\"Name\":"
                          "\"C\",\"Data\":\"03\"}]}")
            << 1 << "device 2 lacks \"Data\"";
        QTest::newRow("name a number")
            << QByteArray(
                   "{\"Devs\":[{\"Name\":\"A\",\"Data\":\"01\"},{\"Name\":7,\"Data\":\"02\"}]}")
            << 1 << "device 2 has no text in \"Name\"";
        QTest::newRow("data a list") << QByteArray("{\"Devs\":[{\"Name\":\"A\",\"Data\":[1,2]}]}")
                                     << 0 << "device 1 has no text in \"Data\"";
        QTest::newRow("device a number") << QByteArray("{\"Devs\":[5]}") << 0 << "lacks \"Name\"";
    }
    void badFilesKeepWhatWasRead() {
        QFETCH(QByteArray, text);
        QFETCH(int, devices);
        QFETCH(QString, says);
        TFixture fx;
        const QString file = fx.path("dJSON.dll");
        if (!text.isEmpty()) WriteFile(file, text);
        LoadDevFromJSON(fx.list, file);
        QCOMPARE(int(fx.list.FDeviceDatas.size()), devices);
        QCOMPARE(fx.comm.MessList.size(), size_t(1));
        QCOMPARE(fx.comm.MessList[0].sName, QStringLiteral("GetJSON"));
        QCOMPARE(fx.comm.MessList[0].bType, ShowAlways);
        QVERIFY2(fx.comm.MessList[0].sInfo.contains(says), qPrintable(fx.comm.MessList[0].sInfo));

        // Device management added a device; the list is written back at the end.
        fx.list.AddDevice(QStringLiteral("new"), QStringLiteral("09"));
        SaveDevToJSON(fx.list, file);
        if (text.isEmpty()) {
            QVERIFY(ReadFile(file).contains("\"new\""));
            return;
        }
        QCOMPARE(ReadFile(file), text);
        QCOMPARE(fx.comm.MessList.size(), size_t(2));
        QCOMPARE(fx.comm.MessList[1].sName, QStringLiteral("SaveJSON"));
        QVERIFY(fx.comm.MessList[1].sInfo.contains(QStringLiteral("could not be read")));
    }

    void savesUpperCaseHexAndAnEmptyListAsEmpty() {
        TFixture fx;
        const QString file = fx.path("dJSON.dll");
        WriteFile(file, "previous");
        SaveDevToJSON(fx.list, file);
        QCOMPARE(ReadFile(file), QByteArray("{\"Devs\":[]}"));

        fx.list.AddDevice(QStringLiteral("泵 1"), QStringLiteral("0a00000301"));
        QCOMPARE(SaveDevToJSON(fx.list, file), -1);
        const QByteArray saved = ReadFile(file);
        QVERIFY(!saved.contains('\n'));
        QVERIFY(saved.contains("\"Data\":\"0A00000301000000"));
        QVERIFY(saved.contains("8813")); // the maximum frequency a new device gets
        TFixture again;
        LoadDevFromJSON(again.list, file);
        QCOMPARE(again.list.FDeviceDatas.at(0)->DevName, QStringLiteral("泵 1"));
        QCOMPARE(again.list.FDeviceDatas.at(0)->FData, fx.list.FDeviceDatas.at(0)->FData);
    }

    void unwritableFolderIsReportedAndLosesNothing() {
        TFixture fx;
        fx.list.AddDevice(QStringLiteral("A"), QStringLiteral("01"));
        SaveDevToJSON(fx.list, fx.path("missing-folder/dJSON.dll"));
        QCOMPARE(fx.comm.MessList.size(), size_t(1));
        QCOMPARE(fx.comm.MessList[0].sName, QStringLiteral("SaveJSON"));
    }

    void seriesSections_data() {
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("section");
        QTest::newRow("QX530VR") << "QX530VR"
                                 << "QX530";
        QTest::newRow("DW620R") << "DW620R"
                                << "QX530";
        QTest::newRow("KM470R") << "KM470R"
                                << "KM410";
        QTest::newRow("KM410") << "KM410"
                               << "KM410";
        QTest::newRow("KM52J") << "KM52J"
                               << "KM52J";
        QTest::newRow("FB350") << "FB350"
                               << "FB350";
        QTest::newRow("other") << "ZX100"
                               << "ZX100";
    }
    void seriesSections() {
        QFETCH(QString, series);
        QFETCH(QString, section);
        QCOMPARE(SeriesSection(series), section);
    }

    void startUpGivesSeriesAndQueuesEnabledDevices() {
        TFixture fx;
        WriteFile(fx.path("serials.dll"),
                  "[KM410]\n037000=000A5A\n033000=000166\n[QX530]\n030000=000C5A\n");
        fx.list.AddDevice(QStringLiteral("hex"),
                          QStringLiteral("010000000101")); // index 1, enabled
        fx.list.AddDevice(QStringLiteral("dec off"),
                          QStringLiteral("020000000002")); // index 2, disabled
        fx.list.AddDevice(QStringLiteral("dec"),
                          QStringLiteral("030000000102")); // index 2, enabled
        fx.list.AddDevice(QStringLiteral("far"), QStringLiteral("040000000107")); // index 7
        const QStringList types{QStringLiteral("KM410"), QStringLiteral("KM470R"),
                                QStringLiteral("QX530VR")};
        SetupDevices(fx.list, &types, fx.path("serials.dll"));
        QCOMPARE(fx.list.FDeviceDatas[0]->sType, QStringLiteral("KM470R"));
        QCOMPARE(fx.list.FDeviceDatas[1]->sType, QStringLiteral("QX530VR"));
        QCOMPARE(fx.list.FDeviceDatas[3]->sType, QStringLiteral("KM410"));
        const std::vector<TCmdEntry> expected{{1, 3, 0x70, 0x00, 0x00, 0x0A, 90},
                                              {1, 3, 0x30, 0x00, 0x00, 0x01, 102},
                                              {3, 3, 0x00, 0x00, 0x00, 0x0C, 90}};
        QCOMPARE(fx.comm.IdleCmdList, expected);
        QVERIFY(fx.comm.MessList.empty());
    }

    // Entries no drive can answer at are named and left alone: address 0 would reach every
    // drive, 248..255 none, and a second entry at an address would share the first's answers
    // and send its commands to the first. The file keeps them as they are.
    void entriesThatCannotBePolled() {
        TFixture fx;
        WriteFile(fx.path("serials.dll"), "[KM410]\n037000=000A5A\n");
        const QByteArray list = "{\"Devs\":[{\"Name\":\"zero\",\"Data\":\"0000000001\"},"
                                "{\"Name\":\"Fan\",\"Data\":\"0500000001\"},"
                                "{\"Name\":\"reserved\",\"Data\":\"F800000001\"},"
                                "{\"Name\":\"twin\",\"Data\":\"0500000001\"}]}";
        WriteFile(fx.path("dJSON.dll"), list);
        LoadDevFromJSON(fx.list, fx.path("dJSON.dll"));
        const QStringList types{QStringLiteral("KM410")};
        SetupDevices(fx.list, &types, fx.path("serials.dll"));
        const std::vector<TCmdEntry> polled{{5, 3, 0x70, 0x00, 0x00, 0x0A, 90}};
        QCOMPARE(fx.comm.IdleCmdList, polled);
        QStringList said;
        for (const TMess& m : fx.comm.MessList) said << m.sInfo;
        QCOMPARE(said.size(), 3);
        QVERIFY2(said[0].endsWith(QStringLiteral(
                     "entry 1 \"zero\": address 0 is every drive's (broadcast); not polled")),
                 qPrintable(said[0]));
        QVERIFY(said[1].contains(QStringLiteral("entry 3 \"reserved\": address 248 is reserved")));
        QVERIFY(
            said[2].contains(QStringLiteral("entry 4 \"twin\": address 5 is \"Fan\"'s already")));
        for (int i : {0, 2, 3}) {
            TDeviceClass& d = *fx.list.FDeviceDatas[static_cast<size_t>(i)];
            QCOMPARE(d.sType, QStringLiteral("KM410"));
            QCOMPARE(d.Stop().Why, TCommandQueued::BadEntry);
        }
        QVERIFY(fx.list.FDeviceDatas[1]->Stop());
        QCOMPARE(ReadFile(fx.path("dJSON.dll")), list);
    }

    // Lines of a series section that are no request (no hex text, too short, a function other
    // than a read or a write) are not queued, so a damaged file puts nothing on the bus that
    // nobody wrote; the good lines are polled, and one message names the section.
    void seriesLinesThatAreNoRequest() {
        TFixture fx;
        WriteFile(fx.path("serials.dll"), "[KM410]\n037000=000A5A\nzz7000=00205A\n037000=0020\n"
                                          "102000=00015A\n03 7000=00205A\n\x01\xFE\x80=\xFF\n"
                                          "062000=00015A\n");
        fx.list.AddDevice(QStringLiteral("a"), QStringLiteral("010000000100"));
        fx.list.AddDevice(QStringLiteral("b"), QStringLiteral("020000000100"));
        const QStringList types{QStringLiteral("KM410")};
        SetupDevices(fx.list, &types, fx.path("serials.dll"));
        const std::vector<TCmdEntry> expected{{1, 3, 0x70, 0x00, 0x00, 0x0A, 90},
                                              {1, 6, 0x20, 0x00, 0x00, 0x01, 90},
                                              {2, 3, 0x70, 0x00, 0x00, 0x0A, 90},
                                              {2, 6, 0x20, 0x00, 0x00, 0x01, 90}};
        QCOMPARE(fx.comm.IdleCmdList, expected);
        QVERIFY(fx.comm.CmdList.empty());
        // The file named for its damaged bytes, and the section for its lines.
        QCOMPARE(fx.comm.MessList.size(), size_t(2));
        QCOMPARE(fx.comm.MessList[0].sInfo,
                 fx.path("serials.dll") +
                     QStringLiteral(": some bytes are not UTF-8 text; the program keeps its "
                                    "files in UTF-8"));
        QVERIFY2(fx.comm.MessList[1].sInfo.startsWith(
                     QStringLiteral("serials [KM410]: 5 line(s) are no request, not polled: "
                                    "'zz7000=00205A'")),
                 qPrintable(fx.comm.MessList[1].sInfo));
    }

    // Device management deleted every drive: they do not come back at the next start.
    void deletingEveryDeviceEmptiesTheFile() {
        TFixture fx;
        const QByteArray text = "{\"Devs\":[{\"Name\":\"A\",\"Data\":\"01\"},"
                                "{\"Name\":\"B\",\"Data\":\"02\"}]}";
        WriteFile(fx.path("dJSON.dll"), text);
        {
            TDevList list(fx.comm, fx.port, false);
            LoadDevFromJSON(list, fx.path("dJSON.dll"));
            QVERIFY(list.DeleDeviceInd(1) && list.DeleDeviceInd(2));
            list.SaveData = true;
        }
        QCOMPARE(ReadFile(fx.path("dJSON.dll")), QByteArray("{\"Devs\":[]}"));
        TDevList again(fx.comm, fx.port, false);
        LoadDevFromJSON(again, fx.path("dJSON.dll"));
        QVERIFY(again.FDeviceDatas.empty());
    }

    // A drive's monitor slices follow its series' cyclic list from the start, so a lost first
    // reply (the monitor block unanswered, the state pair first) moves nothing: each block
    // fills its own place, the state pair its own even though the monitor block covers it.
    void monitorSlicesFollowTheSeriesList() {
        TFixture fx;
        WriteFile(fx.path("serials.dll"), "[QX530]\n030000=00205A\n03001B=00026E\n");
        fx.list.AddDevice(QStringLiteral("dec"), QStringLiteral("0100000001"));
        const QStringList types{QStringLiteral("QX530R")};
        SetupDevices(fx.list, &types, fx.path("serials.dll"));
        TDeviceClass& dev = *fx.list.FDeviceDatas[0];
        const auto slices = [&dev] {
            QStringList out;
            for (const TMonitSlice& s : dev.cmdLst)
                out << QStringLiteral("%1/%2@%3").arg(s.Register).arg(s.Length).arg(s.Start);
            return out.join(QLatin1Char(' '));
        };
        QCOMPARE(slices(), QStringLiteral("0/32@0 27/2@32"));
        QCOMPARE(dev.MonitBuf.size(), size_t(34));
        fx.port.Open();
        fx.list.IdleCount = 10; // the pair is polled in every tenth cycle: this one
        // Each answer goes to the next request written.
        const auto next = [&fx] {
            const auto before = fx.port.Written.size();
            for (int i = 0; i < 100 && fx.port.Written.size() == before; ++i)
                fx.list.TimerIntTimer();
        };
        next();                                // the block: lost
        next();                                // the pair, written at the block's timeout
        fx.port.Receive(ReadReply(1, {5, 1})); // fault 5, state 1: the first reply
        next();                                // the block again
        fx.port.Receive(ReadReply(1, QList<uint16_t>(32, 2500)));
        QCOMPARE(slices(), QStringLiteral("0/32@0 27/2@32"));
        QCOMPARE(dev.MonitBuf[0], 2500);
        QCOMPARE(dev.MonitBuf[32], 5);
        QCOMPARE(dev.MonitBuf[33], 1);
        QCOMPARE(dev.GetMonit().at(32), QStringLiteral("32,0x1B=5"));
    }

    void noTypeListOrNoSection() {
        TFixture fx;
        fx.list.AddDevice(QStringLiteral("hex"), QStringLiteral("010000000101"));
        SetupDevices(fx.list, nullptr, fx.path("serials.dll"));
        QVERIFY(fx.comm.IdleCmdList.empty());
        QVERIFY(fx.comm.MessList.empty());
        const QStringList types{QStringLiteral("KM410"), QStringLiteral("VX9")};
        SetupDevices(fx.list, &types, fx.path("serials.dll"));
        QCOMPARE(fx.comm.MessList.size(), size_t(1));
        QCOMPARE(fx.comm.MessList[0].sInfo,
                 fx.path("serials.dll") + QStringLiteral(": no such file; no drive is polled"));
        QVERIFY(fx.comm.MessList[0].sName.isEmpty());
    }

    // A series file that cannot serve a drive says which file and why: no section for its
    // series, or a file in another encoding (named), which is then left as it is.
    void seriesFileThatCannotServe_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("polled");
        QTest::addColumn<QString>("said");
        QTest::newRow("no section")
            << QByteArray("[QX530]\n030000=000C5A\n") << false
            << "serials Count = 0: %1 has no requests in [KM410] (KM410 not polled)";
        // Read in its own encoding: its requests are polled, and the file named.
        QTest::newRow("UTF-16") << QString("[KM410]\n037000=000A5A\n").toUtf8().prepend("") << true
                                << "%1: UTF-16 text; the program keeps its files in UTF-8";
        QTest::newRow("GBK") << QByteArray("; \xC9\xE8\xB1\xB8\n[KM410]\n037000=000A5A\n") << true
                             << "%1: GBK (GB18030) text; the program keeps its files in UTF-8";
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) << false
                                << "%1: binary data, not text; no drive is polled";
    }
    void seriesFileThatCannotServe() {
        QFETCH(QByteArray, content);
        QFETCH(bool, polled);
        QFETCH(QString, said);
        if (QByteArray(QTest::currentDataTag()) == "UTF-16") {
            const QString text = QString::fromUtf8(content);
            content = QByteArray("\xFF\xFE") +
                      QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        }
        TFixture fx;
        WriteFile(fx.path("serials.dll"), content);
        fx.list.AddDevice(QStringLiteral("hex"), QStringLiteral("010000000100"));
        const QStringList types{QStringLiteral("KM410")};
        SetupDevices(fx.list, &types, fx.path("serials.dll"));
        QCOMPARE(fx.comm.IdleCmdList.size(), size_t(polled ? 1 : 0));
        QCOMPARE(fx.comm.MessList.size(), size_t(1));
        QCOMPARE(fx.comm.MessList[0].sInfo, said.arg(fx.path("serials.dll")));
        QCOMPARE(ReadFile(fx.path("serials.dll")), content);
    }
};

QTEST_GUILESS_MAIN(TestDeviceFiles)
#include "test_device_files.moc"
