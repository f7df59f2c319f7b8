// The channel dialog's logic: finding a definition by name, the field checks and what is
// stored (in the field widths), the X window chosen, and the confirmation it reports.

#include "../oscill/ScopeRig.h"

#include "scope/channels/ChannelEdit.h"

#include <QTest>

namespace {
// Positions 0 and 2 share the name "A" with different values, so a lookup shows which of the two
// it took. No entry gives a level; that one is filled in on loading.
const QByteArray Channels =
    "{\"Devs\":[{\"name1\":\"A\",\"unit1\":\"V\",\"dot\":1,\"Addr\":2,\"scale\":10},"
    "{\"name1\":\"B\",\"unit1\":\"Hz\",\"dot\":2,\"Addr\":0,\"scale\":100},"
    "{\"name1\":\"A\",\"unit1\":\"x\",\"dot\":0,\"Addr\":9,\"scale\":1}]}";

// Edit binds to the core and oscilloscope the base builds. Bases are constructed before members,
// so both pointers are set when Edit's initializer dereferences them.
struct TEditRig : TScopeRig {
    TChannelEdit Edit{*Core, *Osc};
    TEditRig()
        : TScopeRig(Channels) {}
};
} // namespace

// Each test, and each data row, builds its own rig, so stored definitions and change flags start
// fresh.
class TestChannelEdit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findsTheFirstOfAName() {
        TEditRig r;
        QVERIFY(r.Edit.Show(QStringLiteral("A")).isEmpty());
        QCOMPARE(r.Edit.Position, 0);
        // Field order is dot, Addr, scale, unit1, level, the same order SaveSet takes.
        QCOMPARE(r.Edit.Fields,
                 (TChannelFields{"1", "2", "10", "V", "2"})); // every loaded level is 2
        QVERIFY(!r.Edit.Confirmed);
        // A name not found: the message; the fields stay, a save stores nothing.
        QCOMPARE(r.Edit.ChannelText(QStringLiteral("C")), QStringLiteral("not find Name"));
        // With -1 no definition is selected: the SaveSet below returns no error, yet the earlier
        // selection, item 0, keeps its scale of 10.
        QCOMPARE(r.Edit.Position, -1);
        QCOMPARE(r.Edit.Fields.unit1, QStringLiteral("V"));
        QVERIFY(r.Edit.SaveSet({"1", "2", "3", "u", "4"}).isEmpty());
        QCOMPARE(r.Osc->OsciChannels.Items[0].scale, uint16_t(10));
        QCOMPARE(r.Core->ChangeFlags & ChangeFlag::OsciChannels, 0);
        // An empty text changes nothing.
        QVERIFY(r.Edit.ChannelText(QString()).isEmpty());
        // The failed search still stands; empty text does not bring back the earlier selection.
        QCOMPARE(r.Edit.Position, -1);
    }

    void saveStoresIntoTheFieldWidths() {
        TEditRig r;
        r.Edit.Show(QStringLiteral("B"));
        // dot and Addr keep only their low byte: 259 - 256 = 3 and 300 - 256 = 44. 65535 is the
        // largest scale 16 bits hold, so it is stored unchanged.
        QVERIFY(r.Edit.SaveSet({"259", "300", "65535", "rpm", "7"}).isEmpty());
        const TOsc_Rec& d = r.Osc->OsciChannels.Items[1];
        QCOMPARE(d.dot, uint8_t(3));
        QCOMPARE(d.Addr, uint8_t(44));
        QCOMPARE(d.scale, uint16_t(65535));
        QCOMPARE(d.unit1, QStringLiteral("rpm"));
        QCOMPARE(d.level, uint8_t(7));
        QVERIFY(r.Core->ChangeFlags & ChangeFlag::OsciChannels);
    }

    void badFieldsAreRefused_data() {
        QTest::addColumn<TChannelFields>("fields");
        QTest::newRow("empty dot") << TChannelFields{"", "1", "1", "", "2"};
        QTest::newRow("signed Addr") << TChannelFields{"1", "-1", "1", "", "2"};
        QTest::newRow("scale with a point") << TChannelFields{"1", "1", "1.5", "", "2"};
        QTest::newRow("letter level") << TChannelFields{"1", "1", "1", "", "x"};
        // 23 digits exceed even a 64-bit integer, so this is refused, whereas a readable 300 is
        // accepted and cut to a byte.
        QTest::newRow("too long to count")
            << TChannelFields{"1", "99999999999999999999999", "1", "", "2"};
    }
    void badFieldsAreRefused() {
        QFETCH(TChannelFields, fields);
        TEditRig r;
        r.Edit.Show(QStringLiteral("A"));
        QCOMPARE(r.Edit.SaveSet(fields), QStringLiteral("Input Error"));
        QCOMPARE(r.Osc->OsciChannels.Items[0].dot, uint8_t(1));
        QCOMPARE(r.Core->ChangeFlags & ChangeFlag::OsciChannels, 0);
        // Save close reports the confirmation all the same.
        QCOMPARE(r.Edit.SaveClose(fields), QStringLiteral("Input Error"));
        QVERIFY(r.Edit.Confirmed);
    }

    // A ratio divides every sample: 0, or one the field would store as another, is refused.
    void ratioOutOfRangeIsRefused() {
        TEditRig r;
        r.Edit.Show(QStringLiteral("A"));
        const uint16_t before = r.Osc->OsciChannels.Items[0].scale;
        // In the 16-bit field 65536 would become 0 and 65537 would become 1, so the range has to
        // be checked before narrowing.
        for (const char* ratio : {"0", "65536", "65537"}) {
            QCOMPARE(r.Edit.SaveSet({"1", "1", ratio, "", "2"}),
                     QStringLiteral("可调变比须为 1..65535。"));
            QCOMPARE(r.Osc->OsciChannels.Items[0].scale, before);
        }
        QCOMPARE(r.Core->ChangeFlags & ChangeFlag::OsciChannels, 0);
    }

    void xWindowLengths() {
        TEditRig r;
        QCOMPARE(TChannelEdit::LengthEntry(1000), QStringLiteral("1000dot"));
        QCOMPARE(TChannelEdit::LengthEntry(10000), QStringLiteral("10000dot"));
        // 1001 matches no entry, so the fallback "500dot" is given.
        QCOMPARE(TChannelEdit::LengthEntry(1001), QStringLiteral("500dot"));
        r.Edit.LengthChosen(QStringLiteral("5000dot"));
        QCOMPARE(r.Osc->Axes.ShowLen_X, 5000);
        QCOMPARE(r.Osc->Axes.Bottom, (TAxisRange{0, 5000, false}));
        // The first cursor lands a third of the way into the new window: 5000 / 3 = 1666 in whole
        // numbers.
        QCOMPARE(r.Osc->Cursors.CurIdx1, 1666);
    }
};

// Runs on a QCoreApplication, so the logic under test must not create widgets.
QTEST_GUILESS_MAIN(TestChannelEdit)
#include "test_channel_edit.moc"
