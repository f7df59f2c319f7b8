/*
 * Tests how the first sheet of an .xlsx workbook is read and how a template workbook is filled
 * with rows. Most inputs are built in memory: sheetXml wraps row markup, makeBook packs it with
 * the other workbook parts into a zip, and readBytes hands the bytes to the reader. The fill tests
 * check the written workbook twice, with ReadFirstSheet and with WorkbookReport, so an error
 * shared by writer and reader does not go unnoticed. One fill test also looks at the raw sheet
 * XML, because prefixes and cell formats do not show in the cell texts.
 */
#include "params/Xlsx.h"
#include "params/ZipPackage.h"

#include "SamplePaths.h"
#include "TestFiles.h"
#include "WorkbookReport.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

namespace {
const char* const Main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves twice: as the namespace behind the r: prefix and as the stem of each relationship type,
// so "worksheet" becomes this text, a slash and "worksheet".
const char* const Rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Each tuple is id, last part of the type, target. The values go into the markup unescaped, so
// they must not hold quotes, ampersands or angle brackets.
QString relsXml(const QList<std::tuple<QString, QString, QString>>& rels) {
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                                 "xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                 "relationships\">");
    for (const auto& [id, type, target] : rels)
        out += QStringLiteral("<Relationship Id=\"%1\" Type=\"%2/%3\" Target=\"%4\"/>")
                   .arg(id, QLatin1String(Rel), type, target);
    return out + QStringLiteral("</Relationships>");
}

// A workbook whose sheets are the given sheet parts, listed in the workbook in the given
// order; shared strings and styles when given.
QByteArray makeBook(const QStringList& sheets, const QList<int>& order, const QString& shared = {},
                    const QString& styles = {}) {
    QList<std::tuple<QString, QString, QString>> rels;
    QString list;
    // Ids follow the position of the part, not the listing: sheets[0] is rId1 and sheet1.xml,
    // whatever order says.
    for (int i = 0; i < sheets.size(); ++i)
        rels.append({QStringLiteral("rId%1").arg(i + 1), QStringLiteral("worksheet"),
                     QStringLiteral("worksheets/sheet%1.xml").arg(i + 1)});
    // The indexes count from 0 into sheets. With {1, 0} the workbook lists S2 with rId2 and then
    // S1 with rId1, so listing order and part numbers differ. An empty order gives a workbook
    // without sheets.
    for (int i : order)
        list += QStringLiteral("<sheet name=\"S%1\" sheetId=\"%1\" r:id=\"rId%1\"/>").arg(i + 1);
    if (!shared.isEmpty())
        rels.append({QStringLiteral("rIdS"), QStringLiteral("sharedStrings"),
                     QStringLiteral("sharedStrings.xml")});
    if (!styles.isEmpty())
        rels.append(
            {QStringLiteral("rIdT"), QStringLiteral("styles"), QStringLiteral("styles.xml")});
    // The parts form a chain: _rels/.rels names xl/workbook.xml, and that part's own relationships
    // name the sheets, shared strings and styles.
    std::vector<TZipEntry> entries{
        {QStringLiteral("[Content_Types].xml"),
         "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
         "content-types\"><Default Extension=\"rels\" ContentType=\"application/"
         "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
         "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+"
         "xml\"/><Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
         "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>"},
        {QStringLiteral("_rels/.rels"),
         relsXml({{"rId1", "officeDocument", "xl/workbook.xml"}}).toUtf8()},
        {QStringLiteral("xl/workbook.xml"),
         QStringLiteral("<?xml version=\"1.0\"?><workbook xmlns=\"%1\" xmlns:r=\"%2\"><sheets>%3"
                        "</sheets></workbook>")
             .arg(QLatin1String(Main), QLatin1String(Rel), list)
             .toUtf8()},
        {QStringLiteral("xl/_rels/workbook.xml.rels"), relsXml(rels).toUtf8()},
    };
    // Relationship targets are relative to the workbook's folder, so the entry names are the
    // targets from above with xl/ in front. Both must change together.
    for (int i = 0; i < sheets.size(); ++i)
        entries.push_back(
            {QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), sheets[i].toUtf8()});
    if (!shared.isEmpty())
        entries.push_back({QStringLiteral("xl/sharedStrings.xml"), shared.toUtf8()});
    if (!styles.isEmpty()) entries.push_back({QStringLiteral("xl/styles.xml"), styles.toUtf8()});
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // QVERIFY can only be used in a function returning void, so a failed write is just printed
    // here and the buffer is returned as it is.
    if (const TResult written = WriteZip(buffer, entries); !written)
        qWarning() << written.Message();
    return buffer.data();
}

// The data is raw markup placed inside sheetData without escaping. An empty string gives a
// well-formed sheet with no rows.
QString sheetXml(const QString& data, const QString& before = {}) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"%1\" "
                          "xmlns:r=\"%2\">%3<sheetData>%4</sheetData></worksheet>")
        .arg(QLatin1String(Main), QLatin1String(Rel), before, data);
}

TResult readBytes(const QByteArray& bytes, TXlsxSheet& sheet) {
    QBuffer b;
    // QBuffer ignores setData while it is open, so the bytes go in before open.
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    return ReadFirstSheet(b, sheet);
}

// Takes the row number as the sheet counts it, from 1, so row 4 is element 3 of the array. The row
// must exist in the report; a value that is not a JSON string comes out as an empty text.
QStringList reportRow(const QJsonObject& report, int row) {
    QStringList out;
    for (const QJsonValue& v : report[QStringLiteral("rows")].toArray()[row - 1].toArray())
        out << v.toString();
    return out;
}
} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. The temporary folder is shared by the tests, so their output files need
// different names.
class TestXlsx : public QObject {
    Q_OBJECT
    QTemporaryDir FDir;

    QString path(const QString& name) const { return FDir.filePath(name); }

private Q_SLOTS:
    void cellReferences() {
        QCOMPARE(RefColumn(u"B4"), 2);
        QCOMPARE(RefRow(u"B4"), 4);
        // Column letters count in base 26 with A as 1: AA is 1*26 + 1 = 27, and XFD is 24*676 +
        // 6*26 + 4 = 16384, the last column of the format.
        QCOMPARE(RefColumn(u"AA10"), 27);
        QCOMPARE(RefColumn(u"XFD1048576"), 16384);
        // The row comes first, then the column: 28 is 26 + 2, which gives AB.
        QCOMPARE(CellRef(12, 28), QStringLiteral("AB12"));
        // Column 0 means no valid reference. The cases are a missing part, row 0, a column or row
        // one past the limit, trailing text and four letters; a bad row also makes the column 0.
        for (const char16_t* bad : {u"", u"B", u"4", u"B0", u"XFE1", u"B4x", u"ABCD1", u"B1048577"})
            QCOMPARE(RefColumn(bad), 0);
    }

    // Cell texts as a spreadsheet program shows them: shared strings (with rich text runs,
    // without phonetic hints), inline strings, numbers in their cell format.
    void readsTheTextOfTheFirstSheet() {
        // Index 0 is a plain text. Index 1 joins its runs "Ac" and "cel " to "Accel " with the
        // blank at the end kept, and the "x" inside rPh must not appear.
        const QString shared =
            QStringLiteral(
                "<sst xmlns=\"%1\"><si><t>名称</t></si><si><r><rPr><b/></rPr><t>Ac"
                "</t></r><r><t xml:space=\"preserve\">cel </t></r><rPh sb=\"0\" eb=\"1\">"
                "<t>x</t></rPh></si></sst>")
                .arg(QLatin1String(Main));
        // A cell's s attribute is an index from 0 into cellXfs: s=1 is format 164, so 12 shows as
        // 12.0, and s=2 is the built-in format 2, so 3 shows as 3.00. The xf under cellStyleXfs
        // must not be counted, or each index would be off by one and 12 would lose its decimal.
        const QString styles =
            QStringLiteral("<styleSheet xmlns=\"%1\"><numFmts><numFmt numFmtId=\"164\" "
                           "formatCode=\"0.0;[Red]\\-0.0\"/></numFmts><cellStyleXfs><xf "
                           "numFmtId=\"2\"/></cellStyleXfs><cellXfs><xf numFmtId=\"0\"/><xf "
                           "numFmtId=\"164\"/><xf numFmtId=\"2\"/><xf numFmtId=\"49\"/></cellXfs>"
                           "</styleSheet>")
                .arg(QLatin1String(Main));
        // The second row and its cells carry no r attribute, so their places follow from order:
        // row 5 after row 4, columns 1 to 3. The empty cell still takes up column 2, which puts
        // "ab" in column 3. H4 has a format but no value.
        const QString first = sheetXml(QStringLiteral(
            "<row r=\"4\"><c r=\"B4\" t=\"s\"><v>0</v></c><c r=\"C4\" s=\"1\"><v>12</v></c>"
            "<c r=\"D4\"><v>12.5</v></c><c r=\"E4\" s=\"2\"><v>3</v></c><c r=\"F4\" "
            "t=\"b\"><v>1</v>"
            "</c><c r=\"G4\" t=\"inlineStr\"><is><t>F00A</t></is></c><c r=\"H4\" s=\"1\"/></row>"
            "<row><c t=\"s\"><v>1</v></c><c/><c t=\"str\"><f>A1</f><v>ab</v></c></row>"));
        const QString other =
            sheetXml(QStringLiteral("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
        TXlsxSheet sheet;
        // The workbook lists sheet 2 first: that is the first sheet.
        QVERIFY(readBytes(makeBook({other, first}, {1, 0}, shared, styles), sheet).Ok());
        QCOMPARE(sheet.LastRow(), 5);
        QCOMPARE(sheet.Text(4, 2), QStringLiteral("名称"));
        QCOMPARE(sheet.Text(4, 3), QStringLiteral("12.0"));
        // The formatted text does not hide that the cell held a number; callers can still tell it
        // from a typed text such as F00A.
        QVERIFY(sheet.Cell(4, 3)->Number);
        QCOMPARE(sheet.Text(4, 4), QStringLiteral("12.5"));
        QCOMPARE(sheet.Text(4, 5), QStringLiteral("3.00"));
        QCOMPARE(sheet.Text(4, 6), QStringLiteral("TRUE"));
        QCOMPARE(sheet.Text(4, 7), QStringLiteral("F00A"));
        QVERIFY(!sheet.Cell(4, 7)->Number);
        // A cell with only a format counts as no cell.
        QVERIFY(!sheet.Cell(4, 8));
        QCOMPARE(sheet.Text(5, 1), QStringLiteral("Accel "));
        QCOMPARE(sheet.Text(5, 3), QStringLiteral("ab"));
        // Only the other sheet has a value in A1, so this fails if the reader goes by part number
        // instead of the workbook's list. It also shows that the text of an absent cell is empty.
        QVERIFY(sheet.Text(1, 1).isEmpty());
    }

    void refusesWhatIsNoReadableWorkbook_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QString ok = sheetXml(QStringLiteral("<row r=\"4\"><c r=\"B4\"><v>1</v></c></row>"));
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("text file") << QByteArray("Accel time=06F00A0064\n");
        // A zip's directory stands at its end, so cutting the archive to its first bytes loses it.
        QTest::newRow("truncated") << makeBook({ok}, {0}).left(200);
        QTest::newRow("no sheet listed") << makeBook({}, {});
        QTest::newRow("broken sheet xml")
            << makeBook({QStringLiteral("<worksheet><sheetData><row>")}, {0});
        // The table holds one string, index 0, while the cell asks for index 7.
        QTest::newRow("shared string missing") << makeBook(
            {sheetXml(QStringLiteral("<row r=\"4\"><c r=\"B4\" t=\"s\"><v>7</v></c></row>"))}, {0},
            QStringLiteral("<sst xmlns=\"%1\"><si><t>a</t></si></sst>").arg(QLatin1String(Main)));
        QTest::newRow("cell outside its row") << makeBook(
            {sheetXml(QStringLiteral("<row r=\"4\"><c r=\"B5\"><v>1</v></c></row>"))}, {0});
        // The cell has no reference of its own, so the row number is the only thing that can be
        // refused.
        QTest::newRow("row number out of range")
            << makeBook({sheetXml(QStringLiteral("<row r=\"0\"><c><v>1</v></c></row>"))}, {0});
    }
    void refusesWhatIsNoReadableWorkbook() {
        QFETCH(QByteArray, bytes);
        TXlsxSheet sheet;
        const TResult r = readBytes(bytes, sheet);
        QVERIFY(!r.Ok());
        QVERIFY(!r.Message().isEmpty());
        // A failed read must leave no rows behind, even where the fault shows only after a row has
        // begun.
        QCOMPARE(sheet.LastRow(), 0);
    }

    // The sample template filled from row 4: an independent reader finds the template's rows
    // 1 to 3 with their look, merged cells, widths and frozen panes as they were, and the
    // written rows as text below them.
    void fillingKeepsTheTemplate() {
        const QString templ = SampleLst(QStringLiteral("parametersStyle.xlsx"));
        const QString out = path(QStringLiteral("filled.xlsx"));
        // The texts probe what a writer can lose: markup characters that need escaping, blanks at
        // both ends, an empty text in column 5 and characters outside ASCII. For i = 10 the first
        // text is P0.10 and the last F00A.
        std::vector<QStringList> rows;
        for (int i = 0; i < 25; ++i)
            rows.push_back({QStringLiteral("P0.%1").arg(i, 2, 10, QLatin1Char('0')),
                            QStringLiteral("名称 <%1> & \"x\"").arg(i), QStringLiteral("10.0"),
                            QStringLiteral(" 20.0 "), QString(), QStringLiteral("50.00"),
                            QStringLiteral("-10.0"), QStringLiteral("☆"),
                            QStringLiteral("F0%1").arg(i, 2, 16, QLatin1Char('0')).toUpper()});
        QList<int> progress;
        // The callback gets sheet row numbers, one call for each row: 25 rows from row 4 end at 4
        // + 25 - 1 = 28.
        QVERIFY(FillTemplateFile(templ, out, 4, rows, [&](int row) { progress << row; }).Ok());
        QCOMPARE(progress.size(), 25);
        QCOMPARE(progress.front(), 4);
        QCOMPARE(progress.back(), 28);

        const QJsonObject before = WorkbookReport(templ);
        const QJsonObject after = WorkbookReport(out);
        // Comes before the comparisons so that a workbook the reader rejects fails with the
        // reader's own message.
        QVERIFY2(!after.contains(QStringLiteral("error")),
                 qPrintable(after[QStringLiteral("error")].toString()));
        for (const char* key : {"merged", "widths", "freeze", "looks"})
            QCOMPARE(after[QLatin1String(key)], before[QLatin1String(key)]);
        for (int r = 1; r <= 3; ++r) QCOMPARE(reportRow(after, r), reportRow(before, r));
        // Exactly 28 rows also means that nothing is left below the last written one.
        QCOMPARE(after[QStringLiteral("rows")].toArray().size(), 28);
        QCOMPARE(reportRow(after, 4), rows[0]);
        QCOMPARE(reportRow(after, 28), rows[24]);

        TXlsxSheet sheet;
        QVERIFY(ReadFirstSheet(out, sheet).Ok());
        QCOMPARE(sheet.LastRow(), 28);
        QCOMPARE(sheet.Text(5, 2), QStringLiteral("名称 <1> & \"x\""));
        QCOMPARE(sheet.Text(5, 4), QStringLiteral(" 20.0 "));
        // An empty text is written as no cell at all, not as a cell holding an empty string.
        QVERIFY(!sheet.Cell(5, 5));
        QCOMPARE(sheet.Text(3, 9), QStringLiteral("地址"));
    }

    // Rows the template has from row 4 on are written into, not replaced: each written cell
    // keeps its format, the row's other cells stay, a later row stays; a column's format goes
    // to new cells; elements with a namespace prefix get the same prefix.
    void fillingWritesIntoTheTemplatesOwnRows() {
        // Rows 4 and 9 exist and 5 to 8 do not, so the fill has to merge into row 4 and put new
        // rows 5 and 6 ahead of row 9. Only the x prefix is bound to the namespace.
        const QString sheet =
            QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><x:worksheet xmlns:x=\"%1\">"
                "<x:dimension ref=\"A1:E9\"/><x:cols><x:col min=\"3\" max=\"3\" width=\"9\" "
                "style=\"2\"/></x:cols><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\">"
                "<x:is><x:t>Title</x:t></x:is></x:c></x:row><x:row r=\"4\" ht=\"20\" "
                "customHeight=\"1\"><x:c r=\"B4\" s=\"1\"><x:v>5</x:v></x:c><x:c r=\"E4\" "
                "t=\"inlineStr\"><x:is><x:t>keep</x:t></x:is></x:c></x:row><x:row r=\"9\"><x:c "
                "r=\"A9\" t=\"inlineStr\"><x:is><x:t>footer</x:t></x:is></x:c></x:row>"
                "</x:sheetData><x:mergeCells count=\"1\"><x:mergeCell "
                "ref=\"A1:C1\"/></x:mergeCells>"
                "</x:worksheet>")
                .arg(QLatin1String(Main));
        const QString styles =
            QStringLiteral(
                "<styleSheet xmlns=\"%1\"><fonts count=\"1\"><font/></fonts><fills "
                "count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills><borders "
                "count=\"1\"><border/></borders>"
                "<cellXfs><xf/><xf numFmtId=\"2\"/><xf numFmtId=\"49\"/></cellXfs>"
                "</styleSheet>")
                .arg(QLatin1String(Main));
        const QByteArray book = makeBook({sheet}, {0}, {}, styles);
        QBuffer templ;
        templ.setData(book);
        templ.open(QIODevice::ReadOnly);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        // The rows differ in length: the first stops at C, so E4 is not touched, and the third
        // runs to F, past the template's last column.
        QVERIFY(FillTemplate(
                    templ, out, 4,
                    {{"a4", "b4", "c4"}, {"a5", "", "c5"}, {"a6", "b6", "c6", "d6", "e6", "f6"}})
                    .Ok());

        TXlsxSheet read;
        QVERIFY(readBytes(out.data(), read).Ok());
        QCOMPARE(read.Text(1, 1), QStringLiteral("Title"));
        QCOMPARE(read.Text(4, 2), QStringLiteral("b4"));
        QCOMPARE(read.Text(4, 5), QStringLiteral("keep"));
        QVERIFY(!read.Cell(5, 2));
        QCOMPARE(read.Text(6, 6), QStringLiteral("f6"));
        QCOMPARE(read.Text(9, 1), QStringLiteral("footer"));

        QBuffer packed;
        packed.setData(out.data());
        packed.open(QIODevice::ReadOnly);
        // The reader gives only texts and number flags, so formats, prefixes and the order of
        // cells are checked in the packed XML itself.
        TZipReader zip(packed);
        QByteArray xml;
        QVERIFY(zip.Read(QStringLiteral("xl/worksheets/sheet1.xml"), xml, 1 << 20));
        // The template said A1:E9. The text in F6 widens it to column F, and the footer keeps the
        // last row at 9.
        QVERIFY(xml.contains("<x:dimension ref=\"A1:F9\"/>"));
        // The new A4 goes in front of the existing B4, since cells in a row must stand in column
        // order, and the row keeps its height attributes.
        QVERIFY(xml.contains(
            "<x:row r=\"4\" ht=\"20\" customHeight=\"1\"><x:c r=\"A4\" t=\"inlineStr\">"));
        // The old number 5 is gone and the cell is now an inline string, while its format s="1"
        // stays.
        QVERIFY(
            xml.contains("<x:c r=\"B4\" s=\"1\" t=\"inlineStr\"><x:is><x:t>b4</x:t></x:is></x:c>"));
        // C5 is new and takes style 2 from the column definition for column 3.
        QVERIFY(xml.contains("<x:c r=\"C5\" s=\"2\" t=\"inlineStr\">"));
        QVERIFY(xml.contains("<x:mergeCell ref=\"A1:C1\"/>"));
        // An element without the prefix would belong to no namespace here, so a reader would not
        // recognise it as a row or cell.
        QVERIFY(!xml.contains("<row") && !xml.contains("<c "));

        // An independent reader takes it too.
        const QString file = path(QStringLiteral("prefixed.xlsx"));
        WriteFile(file, out.data());
        const QJsonObject report = WorkbookReport(file, 1);
        QVERIFY2(!report.contains(QStringLiteral("error")),
                 qPrintable(report[QStringLiteral("error")].toString()));
        // The row has six texts because row 6 reaches column F; the absent D4 and F4 come out
        // empty.
        QCOMPARE(reportRow(report, 4), (QStringList{"a4", "b4", "c4", "", "keep", ""}));
    }

    // A missing or broken template, or a target that cannot be written, fails without
    // leaving a half-written target; an existing target stays as it was.
    void aFailedFillLeavesTheTargetAlone() {
        // A folder of its own, because the last check counts the files in it.
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("kept.xlsx"));
        WriteFile(target, "previous export");
        const QString broken = dir.filePath(QStringLiteral("broken.xlsx"));
        WriteFile(broken, "not a zip");
        // A workbook whose shared strings part is damaged: filling it would give an export
        // that cannot be read back.
        const QString damaged = dir.filePath(QStringLiteral("damaged.xlsx"));
        // The sheet itself is well formed and merely empty, so the broken shared strings are the
        // only cause to fail.
        WriteFile(damaged, makeBook({sheetXml(QString())}, {0}, QStringLiteral("<sst><si>")));
        for (const QString& templ :
             {dir.filePath(QStringLiteral("missing.xlsx")), broken, damaged}) {
            const TResult r = FillTemplateFile(templ, target, 4, {{"a"}});
            QVERIFY(!r.Ok());
            QVERIFY(!r.Message().isEmpty());
            QCOMPARE(ReadFile(target), QByteArray("previous export"));
        }
        // The template is good this time. The target lies below kept.xlsx, which is a file and not
        // a folder, so nothing can be created there.
        const TResult blocked = FillTemplateFile(SampleLst(QStringLiteral("parametersStyle.xlsx")),
                                                 target + QStringLiteral("/x.xlsx"), 4, {{"a"}});
        QVERIFY(!blocked.Ok());
        // Only kept, broken and damaged remain; a leftover temporary file would raise the count.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
    }
};

// Runs without a GUI application, so no display is needed. The moc output is included after the
// class because Q_OBJECT is used in a source file, not a header.
QTEST_GUILESS_MAIN(TestXlsx)
#include "test_xlsx.moc"
