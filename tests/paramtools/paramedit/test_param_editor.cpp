#include "ParamToolsFixture.h"
#include "QueueText.h"
#include "common/HexText.h"
#include "params/ParamStatements.h"
#include "paramtools/paramedit/ParamEditor.h"
#include "paramtools/paramlist/ParamList.h"

#include <QTest>
#include <string>

class TestParamEditor : public QObject {
    Q_OBJECT
    std::unique_ptr<TParamToolsBench> B;
    std::unique_ptr<TParamEditor> E;

    TCommLayer& comm() { return B->Core->Comm; }

    // The editor on code, with the value read from the drive.
    void openOn(const QString& code, uint16_t register_, uint16_t value) {
        E->D2 = B->Hex;
        E->Ed_Input = code;
        E->FormShow();
        QCOMPARE(QueuedText(comm()), QStringLiteral("1:3:%1=1/0").arg(register_, 0, 16).toUpper());
        B->Answer(register_, ReadReply(1, {value}));
        QCOMPARE(QueuedText(comm()), QString());
    }

private Q_SLOTS:
    void init() {
        B = std::make_unique<TParamToolsBench>();
        QVERIFY(B->Ok);
        E = std::make_unique<TParamEditor>(*B->Core);
    }
    void cleanup() {
        E.reset();
        B.reset();
    }

    // Opened from the tree: code P1.00, its record, and one read of its register at once.
    void showsTheRecordAndReadsTheValue() {
        B->Hex->State = 3; // stopped
        E->D2 = B->Hex;
        E->FormShow();
        QCOMPARE(E->Ed_Input, QStringLiteral("P1.00"));
        QCOMPARE(E->NameText, QStringLiteral("额定功率"));
        QCOMPARE(E->DefaultPanelText, QStringLiteral("默认值：机型确定"));
        QCOMPARE(E->Ed_Max, QStringLiteral("1000.0"));
        QCOMPARE(E->Ed_Min, QStringLiteral("0.1"));
        QCOMPARE(E->Lab_Unit, QStringLiteral("KW"));
        QCOMPARE(E->Lab_Read, QStringLiteral("★"));
        QVERIFY(E->ValueEditable);
        QCOMPARE(E->w_CMDA, uint16_t(0xF100));
        QCOMPARE(E->ValueTag, TParamEditor::NoValue);
        QCOMPARE(QueuedText(comm()), QStringLiteral("1:3:F100=1/0"));
        QVERIFY(!E->Timer1On);

        B->Answer(0xF100, ReadReply(1, {75}));
        QCOMPARE(E->Ed_Val, QStringLiteral("7.5"));
        QCOMPARE(E->ValueTag, 75);
        QCOMPARE(E->DecimalsTag, 1);
        QCOMPARE(E->Title(), QStringLiteral("查看修改参数：Fan 类型:  地址=1"));
    }

    // What may be written follows the change right and, for ★, the drive's state.
    void changeRight_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("editable");
        QTest::newRow("☆ running") << "P0.01" << 0 << true;
        QTest::newRow("★ stopped") << "P0.00" << 3 << true;
        QTest::newRow("★ running") << "P0.00" << 0 << false;
        QTest::newRow("★ not read") << "P0.00" << 9 << false;
        QTest::newRow("● stopped") << "P0.03" << 3 << false;
        QTest::newRow("█ stopped") << "P0.04" << 3 << false;
        QTest::newRow("no mark") << "P1.01" << 3 << false;
    }
    void changeRight() {
        QFETCH(QString, code);
        QFETCH(int, state);
        QFETCH(bool, editable);
        B->Hex->State = static_cast<uint8_t>(state);
        E->D2 = B->Hex;
        E->ValueEditable = !editable;
        E->ShowParam(code);
        QCOMPARE(E->ValueEditable, editable);
    }

    // A decimal-family drive is stopped in state 0 or 1.
    void decimalFamilyStopped() {
        B->Dec->State = 1;
        E->D2 = B->Dec;
        E->Ed_Input = QStringLiteral("P1.00");
        E->FormShow();
        QCOMPARE(E->w_CMDA, uint16_t(100));
        QVERIFY(E->ValueEditable);
        QCOMPARE(QueuedText(comm()), QStringLiteral("3:3:64=1/0"));
    }

    // A ★ value may be changed only while the drive is stopped, as its family numbers the
    // state it reports, in either language: a decimal-address drive's 3 is running reverse,
    // its 0 and 1 are stopped.
    void starRightByReportedState_data() {
        QTest::addColumn<bool>("decimal");
        QTest::addColumn<bool>("english");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("editable");
        QTest::newRow("hex stopped") << false << false << 3 << true;
        QTest::newRow("hex stopped, English") << false << true << 3 << true;
        QTest::newRow("hex forward, English") << false << true << 1 << false;
        QTest::newRow("hex reverse") << false << false << 2 << false;
        QTest::newRow("hex tripped, English") << false << true << 8 << false;
        QTest::newRow("hex unknown number") << false << false << 4 << false;
        QTest::newRow("decimal 0, English") << true << true << 0 << true;
        QTest::newRow("decimal 1") << true << false << 1 << true;
        QTest::newRow("decimal forward, English") << true << true << 2 << false;
        QTest::newRow("decimal reverse") << true << false << 3 << false;
        QTest::newRow("decimal tripped, English") << true << true << 8 << false;
    }
    void starRightByReportedState() {
        QFETCH(bool, decimal);
        QFETCH(bool, english);
        QFETCH(int, state);
        QFETCH(bool, editable);
        // A ★ record of the decimal family, which the shared database lacks.
        const std::string sql = std::string(ParamToolsSql) +
                                "INSERT INTO KM410 VALUES ('P1.05', 105, '加速时间', 0, '100', "
                                "'0', 0, 0, '', 's', 1, 'QX530R');\n";
        E.reset();
        B = std::make_unique<TParamToolsBench>(sql.c_str());
        QVERIFY(B->Ok);
        B->Core->English = english;
        E = std::make_unique<TParamEditor>(*B->Core);
        TDeviceClass* dev = decimal ? B->Dec : B->Hex;
        // The state as the drive reports it: its own register, or fault and state at 27.
        const auto code = static_cast<uint16_t>(state);
        if (decimal)
            B->Answer(27, ReadReply(dev->DevID(), {uint16_t(state == 8 ? 2 : 0), code}));
        else
            B->Answer(0x3000, ReadReply(dev->DevID(), {code}));

        E->D2 = dev;
        E->Ed_Input = decimal ? QStringLiteral("P1.05") : QStringLiteral("P0.00");
        E->ValueEditable = !editable;
        E->FormShow();
        QCOMPARE(E->Lab_Read, QStringLiteral("★"));
        QCOMPARE(E->ValueEditable, editable);
    }

    // The write, with the checks that keep a wrong value off the wire.
    void write_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("queued");
        QTest::newRow("new value") << "P0.01"
                                   << "12.50"
                                   << ""
                                   << "1:6:F001=1250/0";
        QTest::newRow("same value") << "P0.01"
                                    << "10.00"
                                    << "Same number, not modified"
                                    << "";
        QTest::newRow("not a number") << "P0.01"
                                      << "abc"
                                      << "输入值非法,不能修改"
                                      << "";
        QTest::newRow("empty") << "P0.01"
                               << ""
                               << "输入值非法,不能修改"
                               << "";
        QTest::newRow("two points") << "P0.01"
                                    << "1.2.3"
                                    << "输入值非法,不能修改"
                                    << "";
        QTest::newRow("above maximum") << "P0.01"
                                       << "500.01"
                                       << "输入值超出范围,不能修改：0.00 ~ 500.00"
                                       << "";
        QTest::newRow("at maximum") << "P0.01"
                                    << "500.00"
                                    << ""
                                    << "1:6:F001=50000/0";
        QTest::newRow("negative unsigned") << "P0.01"
                                           << "-1.00"
                                           << "输入值超出范围,不能修改：0.00 ~ 500.00"
                                           << "";
        QTest::newRow("negative signed") << "P0.02"
                                         << "-5.0"
                                         << ""
                                         << "1:6:F002=65486/0";
        QTest::newRow("below signed minimum") << "P0.02"
                                              << "-10.1"
                                              << "输入值超出范围,不能修改：-10.0 ~ 10.0"
                                              << "";
    }
    void write() {
        QFETCH(QString, code);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, queued);
        const uint16_t reg = code == QLatin1String("P0.01") ? 0xF001 : 0xF002;
        openOn(code, reg, 1000);
        E->ValueEdited(typed);
        QCOMPARE(E->Bt_UpdateClick(), message);
        QCOMPARE(QueuedText(comm()), queued);
    }

    // Typed with fewer decimals than the register has, the value gets them on leaving the box
    // and is written with them.
    void valueGetsTheRegistersDecimals() {
        openOn(QStringLiteral("P0.01"), 0xF001, 1000);
        QCOMPARE(E->Ed_Val, QStringLiteral("10.00"));
        E->StartTimer();
        E->ValueEdited(QStringLiteral("12.5"));
        QVERIFY(!E->Timer1On); // typing stops the read
        QCOMPARE(E->ValueEntered(), QString());
        QCOMPARE(E->Ed_Val, QStringLiteral("12.50"));
        QCOMPARE(E->Bt_UpdateClick(), QString());
        QCOMPARE(QueuedText(comm()), QStringLiteral("1:6:F001=1250/0"));

        E->ValueEdited(QStringLiteral("1-2"));
        QCOMPARE(E->ValueEntered(), QStringLiteral("'1-2' is not a valid floating point value"));
        QCOMPARE(E->Ed_Val, QStringLiteral("1-2"));
        E->ValueEdited(QStringLiteral("x"));
        QCOMPARE(E->ValueEntered(), QString());
        QCOMPARE(E->Ed_Val, QStringLiteral("x"));
    }

    // Before anything was read (a drive that does not answer), the record's dot position
    // gives the decimals: '12' for a register of two decimals is 12.00, not 0.12.
    void decimalsBeforeAnyRead() {
        E->D2 = B->Hex;
        E->Ed_Input = QStringLiteral("P0.00");
        E->FormShow();
        E->StepForward(); // P0.01, two decimals
        E->ValueEdited(QStringLiteral("12"));
        QCOMPARE(E->ValueEntered(), QString());
        QCOMPARE(E->Ed_Val, QStringLiteral("12.00"));
        comm().CmdList.clear();
        QCOMPARE(E->Bt_UpdateClick(), QString());
        QCOMPARE(QueuedText(comm()), QStringLiteral("1:6:F001=1200/0"));
        E->StepBack(); // P0.00, none
        E->ValueEdited(QStringLiteral("1.0"));
        E->ValueEntered();
        QCOMPARE(E->Ed_Val, QStringLiteral("1"));
    }

    // A read the drive refuses (it has no such register) empties the box; any value but raw
    // 57777 is then written.
    void readWithoutValue() {
        openOn(QStringLiteral("P0.01"), 0xF001, 1000);
        E->Timer1Timer();
        QVERIFY(B->Core->DevList->sendCmd());
        B->Port->Receive(WithCrc(QByteArray::fromHex("018302")));
        QCOMPARE(E->Ed_Val, QString());
        QCOMPARE(E->ValueTag, TParamEditor::NoValue);
        E->ValueEdited(QStringLiteral("10.00"));
        QCOMPARE(E->Bt_UpdateClick(), QString());
        QCOMPARE(QueuedText(comm()), QStringLiteral("1:6:F001=1000/0"));
    }

    // The outcome of the editor's own write: the echo is a success; a refusal or no answer a
    // failure naming the frame; a read unanswered is not reported. A frame nobody asked for
    // tells the editor nothing.
    void writeResults() {
        openOn(QStringLiteral("P0.01"), 0xF001, 1000);
        TDevList& list = *B->Core->DevList;
        E->ValueEdited(QStringLiteral("12.50"));
        QCOMPARE(E->Bt_UpdateClick(), QString());
        const QByteArray echo = Request(1, 6, 0xF001, 1250);
        B->Answer(0xF001, echo);
        QCOMPARE(E->ResultText,
                 QStringLiteral("Success ") +
                     BytesToHexText(reinterpret_cast<const uint8_t*>(echo.constData()), 8));
        B->Answer(0xF002, Request(1, 6, 0xF002, 1)); // nobody's
        QVERIFY(E->ResultText.startsWith(QStringLiteral("Success 01 06 F0 01 04 E2 ")));

        E->ValueEdited(QStringLiteral("20.00"));
        QCOMPARE(E->Bt_UpdateClick(), QString());
        QVERIFY(list.sendCmd());
        B->Port->Receive(WithCrc(QByteArray::fromHex("018604")));
        QCOMPARE(E->ResultText, QStringLiteral("Fail 01 06 F0 01 07 D0 E8 A6 (exception 4 device failure)"));

        E->ValueEdited(QStringLiteral("21.00"));
        QCOMPARE(E->Bt_UpdateClick(), QString());
        QVERIFY(list.sendCmd());
        list.outTimePro();
        QVERIFY(E->ResultText.startsWith(QStringLiteral("Fail 01 06 F0 01 08 34 ")));
        E->ResultText.clear();
        E->Timer1Timer();
        QVERIFY(list.sendCmd());
        list.outTimePro();
        QCOMPARE(E->ResultText, QString()); // a read is not reported
        QCOMPARE(E->Ed_Val, QStringLiteral("21.00"));
    }

    // Stepping the code: the new record is shown and read; "<<<" stops at 00, ">>>" runs on
    // past 99, and such a code is never written.
    void steppingTheCode() {
        openOn(QStringLiteral("P0.01"), 0xF001, 1000);
        E->StepBack();
        QCOMPARE(E->Ed_Input, QStringLiteral("P0.00"));
        QCOMPARE(E->NameText, QStringLiteral("控制方式"));
        QCOMPARE(E->DecimalsTag, 0);
        QVERIFY(E->Timer1On);
        QCOMPARE(QueuedText(comm()), QStringLiteral("1:3:F000=1/0"));
        comm().CmdList.clear();
        E->StepBack();
        QCOMPARE(E->Ed_Input, QStringLiteral("P0.00"));
        QCOMPARE(QueuedText(comm()), QString());

        E->StepForward();
        E->StepForward();
        QCOMPARE(E->Ed_Input, QStringLiteral("P0.02"));
        QCOMPARE(E->Lab_Unit, QStringLiteral("%"));

        E->Ed_Input = QStringLiteral("P0.99");
        E->StepForward();
        QCOMPARE(E->Ed_Input, QStringLiteral("P0.100"));
        QCOMPARE(E->NameText, QString()); // no such record
        comm().CmdList.clear();
        E->ValueEdited(QStringLiteral("1"));
        QCOMPARE(E->Bt_UpdateClick(), QStringLiteral("功能码非法,不能修改"));
        QCOMPARE(QueuedText(comm()), QString());
    }

    // Leaving the code box reads the new code's register and shows its record; a code whose
    // group the drive does not have reads nothing and is never written.
    void enteringACode() {
        openOn(QStringLiteral("P0.01"), 0xF001, 1000);
        E->Ed_Input = QStringLiteral("P1.01");
        E->CodeEntered();
        QVERIFY(E->Timer1On);
        QCOMPARE(E->NameText, QStringLiteral("额定电压"));
        QCOMPARE(QueuedText(comm()), QStringLiteral("1:3:F101=1/0"));
        comm().CmdList.clear();

        // A code without a record but of a known group is read and may be written.
        E->Ed_Input = QStringLiteral("P1.07");
        E->CodeEntered();
        QCOMPARE(E->NameText, QString());
        QCOMPARE(QueuedText(comm()), QStringLiteral("1:3:F107=1/0"));
        B->Answer(0xF107, ReadReply(1, {42}));
        QCOMPARE(E->Ed_Val, QStringLiteral("42"));
        comm().CmdList.clear();

        for (const char* bad : {"X1.00", "P1.-1", "P1"}) {
            E->Ed_Input = QLatin1String(bad);
            E->CodeEntered();
            QCOMPARE(QueuedText(comm()), QString());
            E->ValueEdited(QStringLiteral("43"));
            QCOMPARE(E->Bt_UpdateClick(), QStringLiteral("功能码非法,不能修改"));
            QCOMPARE(QueuedText(comm()), QString());
        }
    }

    // The value read is shown with the decimals of the editor's record even when another
    // window has put other records into the shared result set since.
    void decimalsSurviveOtherQueries() {
        openOn(QStringLiteral("P0.01"), 0xF001, 1000);
        QVERIFY(OpenGroupParams(B->Core->Db->Qf, QStringLiteral("KM410"), 0xF100));
        E->Timer1Timer();
        B->Answer(0xF001, ReadReply(1, {1234}));
        QCOMPARE(E->Ed_Val, QStringLiteral("12.34"));
        // Stepping finds its record again.
        E->StepForward();
        QCOMPARE(E->NameText, QStringLiteral("频率偏置"));
    }

    // Opened from the list with a value shown there: that value is the one read, nothing is
    // read at once; a negative value compares by its register value.
    void openedWithAValue() {
        E->D2 = B->Hex;
        E->Ed_Input = QStringLiteral("P0.02");
        E->Ed_Val = QStringLiteral("-1.0");
        E->FormShow();
        QCOMPARE(QueuedText(comm()), QString());
        QCOMPARE(E->ValueTag, 65526);
        QCOMPARE(E->DecimalsTag, 1);
        QCOMPARE(E->Bt_UpdateClick(), QStringLiteral("Same number, not modified"));
    }

    // A signed parameter (its minimum begins with '-') shows a read value signed, as the list
    // and the read-out do; the value shown goes back unchanged and a new one as typed.
    void signedValuesShowSigned() {
        openOn(QStringLiteral("P0.02"), 0xF002, 65281);
        QCOMPARE(E->Ed_Val, QStringLiteral("-25.5"));
        QCOMPARE(E->ValueTag, 65281);
        QCOMPARE(E->DecimalsTag, 1);
        QCOMPARE(E->Bt_UpdateClick(), QStringLiteral("Same number, not modified"));
        E->Timer1Timer();
        B->Answer(0xF002, ReadReply(1, {65526}));
        QCOMPARE(E->Ed_Val, QStringLiteral("-1.0"));
        E->ValueEdited(QStringLiteral("-2"));
        QCOMPARE(E->ValueEntered(), QString());
        QCOMPARE(E->Ed_Val, QStringLiteral("-2.0"));
        QCOMPARE(E->Bt_UpdateClick(), QString());
        QCOMPARE(QueuedText(comm()), QStringLiteral("1:6:F002=65516/0"));
        comm().CmdList.clear();
        // Positive values and an unsigned parameter's high values stay as they are.
        E->Timer1Timer();
        B->Answer(0xF002, ReadReply(1, {25}));
        QCOMPARE(E->Ed_Val, QStringLiteral("2.5"));
        E->Ed_Input = QStringLiteral("P0.01");
        E->CodeEntered();
        B->Answer(0xF001, ReadReply(1, {65281}));
        QCOMPARE(E->Ed_Val, QStringLiteral("652.81"));
    }

    // A series without records: the fields are empty, nothing crashes.
    void seriesWithoutRecords() {
        E->D2 = B->Hex;
        E->FormShow();
        TDeviceClass* other =
            B->Core->DevList->AddDevice(QStringLiteral("x"), QStringLiteral("09"));
        other->sType = QStringLiteral("NONE");
        E->D2 = other;
        E->FormShow();
        QCOMPARE(E->NameText, QString());
        QCOMPARE(E->Ed_Max, QString());
        QCOMPARE(QueuedText(comm()).section(QLatin1Char(' '), -1), QStringLiteral("9:3:F100=1/0"));
    }

    // The list and the editor open together, either in front: each gets the answers to its
    // own reads, and nothing of the other's; a window closed leaves the other's answers alone.
    void listAndEditorEachGetTheirOwnAnswers() {
        TParamList list(*B->Core);
        QVERIFY(list.FormShow(B->Hex));
        list.SetActive(true); // the list reads P0
        E->D2 = B->Hex;
        E->Ed_Input = QStringLiteral("P0.01");
        E->FormShow(); // the editor over it reads P0.01
        QCOMPARE(QueuedText(comm()), QStringLiteral("1:3:F000=5/0 1:3:F001=1/0"));
        B->Answer(0xF000, ReadReply(1, {1, 2, 3, 4, 5}));
        QCOMPARE(list.Cell(2, TParamList::ColValue), QStringLiteral("0.02"));
        QCOMPARE(E->Ed_Val, QString()); // not the editor's read
        B->Answer(0xF001, ReadReply(1, {2500}));
        QCOMPARE(E->Ed_Val, QStringLiteral("25.00"));
        QCOMPARE(list.Cell(2, TParamList::ColValue), QStringLiteral("0.02"));

        // The list closed under the editor: the editor's answers still come.
        list.FormClose();
        list.SetActive(false);
        E->Timer1Timer();
        B->Answer(0xF001, ReadReply(1, {2600}));
        QCOMPARE(E->Ed_Val, QStringLiteral("26.00"));
    }
};

QTEST_GUILESS_MAIN(TestParamEditor)
#include "test_param_editor.moc"
