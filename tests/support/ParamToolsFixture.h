#pragma once
// A core with two drives, one of each series family, on an in-memory port, over a small
// parameter database: what the tests of the parameter windows start from.

#include "BusAnswer.h"
#include "FakeSerialPort.h"
#include "ModbusFrames.h"
#include "ParamDbFixture.h"
#include "app/MainCore.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "params/ParamDb.h"

#include <QTemporaryDir>
#include <memory>

// KM410 (hex family): group P0 at 0xF000 with five parameters, P1 at 0xF100 with two, a hidden
// group P9. QX530R (decimal family): group P0 from register 0, P1 at 100.
inline const char* const ParamToolsSql = R"(
INSERT INTO KM410 VALUES ('P0.00', 61440, ' 控制方式 ', 0, '2', '0', 0, 0, '0：SVC
1：FVC', '', 1, 'KM410');
INSERT INTO KM410 VALUES ('P0.01', 61441, '上限频率', 5000, '500.00', '0.00', 2, 0, '最高输出频率', 'Hz', 0, 'KM410');
INSERT INTO KM410 VALUES ('P0.02', 61442, '频率偏置', 0, '10.0', '-10.0', 1, 0, '', '%', 0, 'KM410');
INSERT INTO KM410 VALUES ('P0.03', 61443, '输出电流', 0, '655.35', '0.00', 2, 0, '', 'A', 2, 'KM410');
INSERT INTO KM410 VALUES ('P0.04', 61444, '机型', 17777, '9', '0', 0, 0, '', '', 3, 'KM410');
INSERT INTO KM410 VALUES ('P1.00', 61696, '额定功率', 17777, '1000.0', '0.1', 1, 0, '', 'KW', 1, 'KM410');
INSERT INTO KM410 VALUES ('P1.01', 61697, '额定电压', 380, '2000', '1', 0, 0, '', 'V', 4, 'KM410');
INSERT INTO InvGroup VALUES ('P0', '基本功能', 'KM410', 1);
INSERT INTO InvGroup VALUES ('P1', '电机参数', 'KM410', 1);
INSERT INTO InvGroup VALUES ('P9', '厂家参数', 'KM410', 0);
INSERT INTO KM410 VALUES ('P0.00', 0, '运行频率', 0, '500.00', '0.00', 2, 0, '', 'Hz', 2, 'QX530R');
INSERT INTO KM410 VALUES ('P0.01', 1, '母线电压', 0, '1000.0', '0.0', 1, 0, '', 'V', 2, 'QX530R');
INSERT INTO KM410 VALUES ('P1.00', 100, '频率源', 0, '9', '0', 0, 0, '', '', 0, 'QX530R');
INSERT INTO InvGroup VALUES ('P0', '监视参数', 'QX530R', 1);
INSERT INTO InvGroup VALUES ('P1', '基本运行', 'QX530R', 1);
)";

class TParamToolsBench {
public:
    explicit TParamToolsBench(const char* sql = ParamToolsSql) {
        const QString appDir = Dir.path() + QLatin1Char('/');
        Ok = MakeParamDb(appDir + QStringLiteral("Lst/InverterD.jpg"), sql);
        auto port = std::make_unique<TFakeSerialPort>();
        Port = port.get();
        Core = std::make_unique<TMainCore>(appDir, std::move(port), false);
        Port->Open();
        Hex = Core->DevList->AddDevice(QStringLiteral("Fan"), QStringLiteral("01"));
        Dec = Core->DevList->AddDevice(QStringLiteral("Belt"), QStringLiteral("03"));
        Dec->sType = QStringLiteral("QX530R");
        Ok = Ok && Core->Db->ISConnect();
    }

    // Hands the device list a drive's reply to a request of register sendAdd.
    void Answer(uint16_t sendAdd, const QByteArray& frame) {
        AnswerRequest(*Core->DevList, Core->Comm, *Port, sendAdd, frame);
    }

    QTemporaryDir Dir;
    bool Ok = false;
    TFakeSerialPort* Port = nullptr;
    std::unique_ptr<TMainCore> Core;
    TDeviceClass* Hex = nullptr;
    TDeviceClass* Dec = nullptr;
};
