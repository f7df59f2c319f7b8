#pragma once
// The main window on a temporary installation with the small parameter database of
// ParamToolsFixture.h and an in-memory port, for the tests of the parameter windows.

#include "BusAnswer.h"
#include "FakeSerialPort.h"
#include "MouseEvents.h"
#include "ParamToolsFixture.h"
#include "RecordingPrompt.h"
#include "TestFiles.h"
#include "mainwin/MainF.h"

#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <memory>

// Two drives: Fan (KM410, address 1) and Belt (QX530R, address 3).
inline const QByteArray ParamWindowDevices =
    "{\"Devs\":[{\"Name\":\"Fan\",\"Data\":\"0100000001\"},"
    "{\"Name\":\"Belt\",\"Data\":\"030000000101\"}]}";

// Settings with the tree shown, the two device types and the given LayOut keys.
inline QByteArray settings(bool english, const QByteArray& layout = {}) {
    return "[SYS]\nShowTree=1\nEnglish=" + QByteArray(english ? "1" : "0") +
           "\n[DevType]\nModel A=KM410\nModel B=QX530R\n[LayOut]\n" + layout;
}

// The main window on a temporary installation with the small database and an in-memory port.
struct TWindow {
    QTemporaryDir dir;
    TFakeSerialPort* port = nullptr;
    TRecordingPrompt prompt;
    std::unique_ptr<TMainF> w;

    QString appDir() const { return dir.path() + QLatin1Char('/'); }
    void open(const QByteArray& settingsText, bool withDatabase = true,
              const char* sql = ParamToolsSql) {
        WriteFile(appDir() + "Lst/SysSet.dll", settingsText);
        WriteFile(appDir() + "Lst/dJSON.dll", ParamWindowDevices);
        if (withDatabase) QVERIFY(MakeParamDb(appDir() + "Lst/InverterD.jpg", sql));
        auto p = std::make_unique<TFakeSerialPort>();
        port = p.get();
        w = std::make_unique<TMainF>(appDir(), prompt, std::move(p), false);
    }
    // Double-clicks a child of the device at the tree position.
    void openFromTree(int device, int child) {
        w->Tree1->setCurrentItem(w->Tree1->topLevelItem(device)->child(child));
        w->Tree1DblClick();
    }
    // A drive's reply to a request of register sendAdd.
    void answer(uint16_t sendAdd, const QByteArray& frame) {
        AnswerRequest(*w->Core.DevList, w->Core.Comm, *port, sendAdd, frame);
    }
};
