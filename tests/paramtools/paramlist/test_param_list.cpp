#include "ParamToolsFixture.h"
#include "QueueText.h"
#include "devices/ModbusSendClass.h"
#include "paramtools/paramlist/ParamList.h"

#include <QTest>

namespace {
QStringList column(const TParamList& list, int col) {
    QStringList out;
    for (int r = 1; r < list.RowCount(); ++r) out << list.Cell(r, col);
    return out;
}
} // namespace

class TestParamList : public QObject {
    Q_OBJECT
    std::unique_ptr<TParamToolsBench> B;
    std::unique_ptr<TParamList> L;

    TCommLayer& comm() { return B->Core->Comm; }

private Q_SLOTS:
    void init() {
        B = std::make_unique<TParamToolsBench>();
        QVERIFY(B->Ok);
        L = std::make_unique<TParamList>(*B->Core);
    }
    void cleanup() {
        L.reset();
        B.reset();
    }

    // The first show builds the series' group table, lists the visible groups and the chosen
    // group's records with their database texts, and reads the values while active.
    void listsAGroupAndReadsItsValues() {
        QVERIFY(L->FormShow(B->Hex));
        QVERIFY(B->Hex->SendClass());
        QVERIFY(B->Hex->w_Value.Empty());
        QCOMPARE(L->Groups, (QStringList{"P0 基本功能", "P1 电机参数"}));
        QCOMPARE(L->GroupIndex, 0);
        QCOMPARE(L->RowCount(), 6);
        QCOMPARE(column(*L, TParamList::ColCode),
                 (QStringList{"P0.00", "P0.01", "P0.02", "P0.03", "P0.04"}));
        QCOMPARE(L->Cell(1, TParamList::ColName), QStringLiteral("控制方式")); // trimmed
        QCOMPARE(column(*L, TParamList::ColDefault),
                 (QStringList{"0", "50.00", "0.0", "0.00", "机型确定"}));
        QCOMPARE(column(*L, TParamList::ColMark), (QStringList{"★", "☆", "☆", "●", "█"}));
        QCOMPARE(L->Cell(2, TParamList::ColUnit), QStringLiteral("Hz"));
        QCOMPARE(column(*L, TParamList::ColValue), QStringList(5, QString()));
        // Not the active window: nothing is read.
        QCOMPARE(QueuedText(comm()), QString());

        L->SetActive(true);
        QCOMPARE(QueuedText(comm()), QStringLiteral("1:3:F000=5/0"));
        // Queued again only once the group's values are older than two seconds.
        B->Answer(0xF000, ReadReply(1, {1, 5000, 65526, 250, 3}));
        QCOMPARE(QueuedText(comm()), QString());
        QCOMPARE(column(*L, TParamList::ColValue),
                 (QStringList{"1", "50.00", "-1.0", "2.50", "3"}));
        for (int s = 0; s < 2; ++s) {
            comm().SysSeconds++;
            L->Timer1Timer();
        }
        QCOMPARE(QueuedText(comm()), QString());
        comm().SysSeconds++;
        L->Timer1Timer();
        QCOMPARE(QueuedText(comm()), QStringLiteral("1:3:F000=5/0"));

        L->SetActive(false);
        comm().CmdList.clear();
        L->Timer1Timer();
        QCOMPARE(QueuedText(comm()), QString());
    }

    // The decimals come from the minimum's text, the sign from its leading '-'.
    void valueTexts_data() {
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("shown");
        QTest::newRow("signed negative") << "-10.0" << 65526 << "-1.0";
        QTest::newRow("signed positive") << "-10.0" << 25 << "2.5";
        QTest::newRow("unsigned") << "0.0" << 65526 << "6552.6";
        QTest::newRow("one character") << "0" << 65526 << "65526";
        QTest::newRow("one character sign") << "-" << 65535 << "65535";
        QTest::newRow("three decimals") << "-1.000" << 32768 << "-32.768";
    }
    void valueTexts() {
        QFETCH(QString, minimum);
        QFETCH(int, raw);
        QFETCH(QString, shown);
        QVERIFY(L->FormShow(B->Hex));
        L->Rows[0][TParamList::ColMin] = minimum;
        B->Hex->w_Value.Set(0xF000, static_cast<uint16_t>(raw));
        L->ShowValues();
        QCOMPARE(L->Cell(1, TParamList::ColValue), shown);
    }

    // Only the answers to the list's own reads change its values: a frame nobody asked for,
    // another window's read, never does.
    void repliesThatDoNotBelong() {
        QVERIFY(L->FormShow(B->Hex));
        const QList<uint16_t> five{7, 7, 7, 7, 7};
        B->Answer(0xF000, ReadReply(1, five)); // nobody asked
        TReplyOwner other = B->Core->DevList->NewReplyOwner({});
        other.Send(1, 3, 0xF000, 5);
        B->Answer(0xF000, ReadReply(1, five)); // another window asked
        QCOMPARE(column(*L, TParamList::ColValue), QStringList(5, QString()));
        QVERIFY(B->Hex->w_Value.Empty());

        // The list asked: each value under its register, nothing beyond what came.
        L->SetActive(true);
        B->Answer(0xF000, ReadReply(1, {1, 2, 3, 4, 5}));
        QCOMPARE(column(*L, TParamList::ColValue), (QStringList{"1", "0.02", "0.3", "0.04", "5"}));
        QCOMPARE(B->Hex->w_Value.At(0xF004), uint16_t(5));
        QVERIFY(!B->Hex->w_Value.IsRead(0xF005));
    }

    // A record added or deleted in the database editor while the list shows a group: every
    // value stays on the parameter it was read for, and the rows follow the records once the
    // list is in front again.
    void recordsChangedKeepValuesOnTheirRegisters() {
        QVERIFY(L->FormShow(B->Hex));
        L->SetActive(true);
        B->Answer(0xF000, ReadReply(1, {1, 5000, 65526, 250, 3}));
        QCOMPARE(L->Cell(2, TParamList::ColValue), QStringLiteral("50.00"));
        // Another window deletes P0.01 and adds a parameter before it.
        TResultSet& q = B->Core->Db->QF1;
        QVERIFY(q.ExecSQL(QStringLiteral("DELETE FROM KM410 WHERE ID = 61441"), {}));
        QVERIFY(q.ExecSQL(QStringLiteral("INSERT INTO KM410 VALUES ('P0.05', 61445, '新参数', 0, "
                                         "'9', '0', 0, 0, '', '', 0, 'KM410')"),
                          {}));
        B->Core->Db->RecordsChanged();
        L->SetActive(false);
        L->SetActive(true);
        QCOMPARE(column(*L, TParamList::ColCode),
                 (QStringList{"P0.00", "P0.02", "P0.03", "P0.04", "P0.05"}));
        // P0.02 keeps its own value; the new one has none until it is read.
        QCOMPARE(column(*L, TParamList::ColValue), (QStringList{"1", "-1.0", "2.50", "3", ""}));
    }

    // A value that differs from a numeric default is red, except for monitor values.
    void redRows_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("def");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<bool>("red");
        QTest::newRow("differs") << "40.00"
                                 << "50.00"
                                 << "☆" << true;
        QTest::newRow("same") << "50.00"
                              << "50.00"
                              << "☆" << false;
        QTest::newRow("not read") << ""
                                  << "50.00"
                                  << "☆" << false;
        QTest::newRow("monitor value") << "40.00"
                                       << "50.00"
                                       << "●" << false;
        QTest::newRow("special default") << "3"
                                         << "机型确定"
                                         << "█" << false;
        QTest::newRow("decimals differ") << "50.0"
                                         << "50.00"
                                         << "★" << true;
    }
    void redRows() {
        QFETCH(QString, value);
        QFETCH(QString, def);
        QFETCH(QString, mark);
        QFETCH(bool, red);
        L->Rows.assign(1, TParamList::TRow{});
        L->Rows[0][TParamList::ColValue] = value;
        L->Rows[0][TParamList::ColDefault] = def;
        L->Rows[0][TParamList::ColMark] = mark;
        QCOMPARE(L->IsRedRow(1), red);
    }

    void steppingWrapsRound() {
        QVERIFY(L->FormShow(B->Hex));
        L->PriorGroup();
        QCOMPARE(L->GroupIndex, 1);
        QCOMPARE(L->Cell(1, TParamList::ColCode), QStringLiteral("P1.00"));
        QCOMPARE(L->RowCount(), 3);
        L->NextGroup();
        QCOMPARE(L->GroupIndex, 0);
        QCOMPARE(L->Cell(1, TParamList::ColCode), QStringLiteral("P0.00"));
        L->GroupChosen(1);
        QCOMPARE(L->Cell(2, TParamList::ColName), QStringLiteral("额定电压"));
        // Attribute 4: no mark.
        QCOMPARE(L->Cell(2, TParamList::ColMark), QString());
    }

    // The stored selector position picks the group; one beyond the list falls back to the
    // first group rather than to none.
    void storedGroupPosition() {
        L->SelectorTag = 1;
        QVERIFY(L->FormShow(B->Hex));
        QCOMPARE(L->Cell(1, TParamList::ColCode), QStringLiteral("P1.00"));
        TParamList other(*B->Core);
        other.SelectorTag = 2;
        QVERIFY(other.FormShow(B->Hex));
        QCOMPARE(other.GroupIndex, 0);
        QCOMPARE(other.Cell(1, TParamList::ColCode), QStringLiteral("P0.00"));
    }

    // The decimal family's group P0 starts at register 0 and still shows its values.
    void groupAtRegisterZero() {
        QVERIFY(L->FormShow(B->Dec));
        L->SetActive(true);
        QCOMPARE(L->w_Addr, uint16_t(0));
        QCOMPARE(QueuedText(comm()), QStringLiteral("3:3:0=2/0"));
        B->Answer(0, ReadReply(3, {1500, 5400}));
        QCOMPARE(column(*L, TParamList::ColValue), (QStringList{"15.00", "540.0"}));
    }

    // Another drive of the same series keeps the rows and shows its own values; a drive of
    // another series lists its own groups at once.
    void showForAnotherDrive() {
        TDeviceClass* hex2 =
            B->Core->DevList->AddDevice(QStringLiteral("Fan 2"), QStringLiteral("02"));
        L->SetActive(true);
        QVERIFY(L->FormShow(B->Hex));
        L->NextGroup();
        comm().CmdList.clear();
        L->Timer1Timer();
        B->Answer(0xF100, ReadReply(1, {15, 400}));
        QCOMPARE(column(*L, TParamList::ColValue), (QStringList{"1.5", "400"}));
        // The second drive has not answered: nothing of the first one's stays on show.
        QVERIFY(L->FormShow(hex2));
        QCOMPARE(hex2->SendClass(), B->Hex->SendClass());
        QCOMPARE(L->Cell(1, TParamList::ColCode), QStringLiteral("P1.00"));
        QCOMPARE(column(*L, TParamList::ColValue), (QStringList{"", ""}));
        QCOMPARE(QueuedText(comm()), QStringLiteral("2:3:F100=2/0"));
        B->Answer(0xF100, ReadReply(2, {22, 410}));
        QCOMPARE(column(*L, TParamList::ColValue), (QStringList{"2.2", "410"}));

        QVERIFY(L->FormShow(B->Dec));
        QCOMPARE(L->Groups, (QStringList{"P0 监视参数", "P1 基本运行"}));
        QCOMPARE(column(*L, TParamList::ColCode), (QStringList{"P0.00", "P0.01"}));
    }

    // Records whose first address starts no poll group (it began at a record of another
    // group) are listed without values and never read; a series without records gives an
    // empty list; a key the series does not know keeps the rows.
    void listsWithoutValues() {
        TParamToolsBench odd(R"(
INSERT INTO KM410 VALUES ('A0.00', 61439, 'a', 0, '9', '0', 0, 0, '', '', 0, 'KM410');
INSERT INTO KM410 VALUES ('P0.00', 61440, 'b', 0, '9', '0', 0, 0, '', '', 0, 'KM410');
INSERT INTO KM410 VALUES ('P0.01', 61441, 'c', 0, '9', '0', 0, 0, '', '', 0, 'KM410');
INSERT INTO InvGroup VALUES ('P0', 'x', 'KM410', 1);
)");
        QVERIFY(odd.Ok);
        TParamList list(*odd.Core);
        QVERIFY(list.FormShow(odd.Hex));
        list.SetActive(true);
        QCOMPARE(column(list, TParamList::ColCode), (QStringList{"P0.00", "P0.01"}));
        QCOMPARE(QueuedText(odd.Core->Comm), QString());
        list.ShowValues();
        QCOMPARE(column(list, TParamList::ColValue), QStringList(2, QString()));

        QVERIFY(list.FormShow(odd.Dec));
        QCOMPARE(list.Groups, QStringList());
        QCOMPARE(list.RowCount(), 2);
        QCOMPARE(list.Cell(1, TParamList::ColCode), QString());
        list.Timer1Timer();
        QCOMPARE(QueuedText(odd.Core->Comm), QString());

        QVERIFY(L->FormShow(B->Hex));
        L->LoadGroup(QStringLiteral("XY"));
        QCOMPARE(L->Cell(1, TParamList::ColCode), QStringLiteral("P0.00"));
    }

    // Without the database the group table is built empty, the caller says "Connect fail!",
    // and the list stays empty.
    void withoutDatabase() {
        TParamToolsBench broken;
        QVERIFY(QFile::remove(broken.Dir.path() + QStringLiteral("/Lst/InverterD.jpg")));
        TMainCore core(broken.Dir.path() + QLatin1Char('/'), std::make_unique<TFakeSerialPort>(),
                       false);
        TDeviceClass* dev = core.DevList->AddDevice(QStringLiteral("x"), QStringLiteral("01"));
        TParamList list(core);
        QVERIFY(!list.FormShow(dev));
        QCOMPARE(list.Groups, QStringList());
        QCOMPARE(list.RowCount(), 2);
    }
};

QTEST_GUILESS_MAIN(TestParamList)
#include "test_param_list.moc"
