/*
 * Reads the first sheet of an xlsx workbook into cell texts, and makes a new workbook by putting
 * rows of text into a template's first sheet. Both ways go through findParts, which follows the
 * package relationships to the sheet, shared strings and styles parts. For reading, strings and
 * formats are loaded before the sheet, since its cells refer to both by index. For writing,
 * readLayout notes the character positions of the template's rows and cells, and filledSheet cuts
 * and joins the original text at those positions, so what is not rewritten is carried over as it
 * stands.
 */
#include "Xlsx.h"

#include "ZipPackage.h"
#include "common/SaveFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {
// Parts larger than this are refused rather than unpacked (a sheet of 2000 parameter rows
// is about half a megabyte).
constexpr qint64 MaxPartSize = 256LL * 1024 * 1024;
// The largest column (XFD) and row of an xlsx sheet; references beyond them are rejected, not
// clipped.
constexpr int MaxColumn = 16384;
constexpr int MaxRow = 1048576;

// The sheet's id attribute is looked up by this namespace, so the prefix a workbook gives it does
// not matter.
const QString RelNs =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// ---------------------------------------------------------------- package navigation

struct TRel {
    QString Id;
    QString Type;
    QString Target;
};

QString folderOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash);
}

// A relationship target as a part name: relative to the source part's folder, or from the
// package root when it begins with '/'.
QString resolve(const QString& sourcePart, const QString& target) {
    QString path = target.startsWith(QLatin1Char('/'))
                       ? target.mid(1)
                       : folderOf(sourcePart) + QLatin1Char('/') + target;
    // cleanPath folds '..' steps. 'worksheets/sheet1.xml' from 'xl/workbook.xml' becomes
    // 'xl/worksheets/sheet1.xml'. With an empty source part the joined path starts with '/', which
    // the loop below strips, as part names here carry none.
    path = QDir::cleanPath(path);
    while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
    return path;
}

// The relationships part of a part ("" for the package itself).
QString relsOf(const QString& part) {
    // 'xl/workbook.xml' gives 'xl/_rels/workbook.xml.rels', and the empty name gives
    // '_rels/.rels'.
    const QString folder = folderOf(part);
    const QString name = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("_rels/") +
           name + QStringLiteral(".rels");
}

bool readPart(TZipReader& zip, const QString& part, QByteArray& data, QString& error) {
    if (zip.Read(part, data, MaxPartSize)) return true;
    error = zip.LastError();
    return false;
}

bool parseRels(const QByteArray& xml, std::vector<TRel>& rels, QString& error) {
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"Relationship") {
            const QXmlStreamAttributes a = r.attributes();
            // Entries are appended, so a caller that reuses the vector clears it first, as
            // findParts does.
            rels.push_back({a.value(QLatin1String("Id")).toString(),
                            a.value(QLatin1String("Type")).toString(),
                            a.value(QLatin1String("Target")).toString()});
        }
    }
    if (r.hasError()) {
        error = QStringLiteral("relationships: ") + r.errorString();
        return false;
    }
    return true;
}

std::optional<TRel> relOfType(const std::vector<TRel>& rels, QStringView typeEnd) {
    // Only the end of the type URI is compared, whatever namespace stands before it; the first
    // match wins.
    for (const TRel& rel : rels)
        if (rel.Type.endsWith(typeEnd)) return rel;
    return std::nullopt;
}

// Where a workbook keeps its first sheet, shared strings and styles.
struct TWorkbookParts {
    QString Sheet;
    QString SharedStrings; // empty when the workbook has none
    QString Styles;        // empty when the workbook has none
};

// Goes from the package relationships to the workbook part, from there to the id of its first
// sheet, and through the workbook's own relationships to the part names. Without package
// relationships, or without an entry for the document in them, the usual name xl/workbook.xml is
// tried.
bool findParts(TZipReader& zip, TWorkbookParts& parts, QString& error) {
    QString workbook = QStringLiteral("xl/workbook.xml");
    QByteArray data;
    std::vector<TRel> rels;
    if (zip.Contains(QStringLiteral("_rels/.rels"))) {
        if (!readPart(zip, QStringLiteral("_rels/.rels"), data, error) ||
            !parseRels(data, rels, error))
            return false;
        if (const auto doc = relOfType(rels, u"/officeDocument"))
            workbook = resolve(QString(), doc->Target);
    }
    if (!readPart(zip, workbook, data, error)) return false;
    QString firstSheetId;
    {
        QXmlStreamReader r(data);
        // Stops at the first sheet element, so the order in the workbook decides, not sheet names
        // or part numbers.
        while (!r.atEnd() && firstSheetId.isEmpty()) {
            r.readNext();
            if (r.isStartElement() && r.name() == u"sheet")
                firstSheetId = r.attributes().value(RelNs, QStringLiteral("id")).toString();
        }
        if (r.hasError()) {
            error = workbook + QStringLiteral(": ") + r.errorString();
            return false;
        }
    }
    if (firstSheetId.isEmpty()) {
        error = QStringLiteral("the workbook has no sheet");
        return false;
    }
    // The package's entries must go: their ids are unique only within one relationships part and
    // could equal the sheet's id.
    rels.clear();
    if (!readPart(zip, relsOf(workbook), data, error) || !parseRels(data, rels, error))
        return false;
    for (const TRel& rel : rels) {
        if (rel.Id == firstSheetId) parts.Sheet = resolve(workbook, rel.Target);
        if (rel.Type.endsWith(u"/sharedStrings"))
            parts.SharedStrings = resolve(workbook, rel.Target);
        if (rel.Type.endsWith(u"/styles")) parts.Styles = resolve(workbook, rel.Target);
    }
    if (parts.Sheet.isEmpty()) {
        error = QStringLiteral("the first sheet is not in the workbook");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- reading

// The text of a string item (<si> or <is>): its <t> and the <t> of its runs, not the
// phonetic hints. The reader stands on the item's start tag and ends on its end tag.
QString itemText(QXmlStreamReader& r) {
    // Runs are joined without a separator: a run 'P0' followed by a run '.17' gives 'P0.17'. Each
    // element that is not wanted is skipped whole, which keeps the reader at this item's level.
    QString text;
    while (r.readNextStartElement()) {
        if (r.name() == u"t") {
            text += r.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (r.name() == u"r") {
            while (r.readNextStartElement()) {
                if (r.name() == u"t")
                    text += r.readElementText(QXmlStreamReader::IncludeChildElements);
                else
                    r.skipCurrentElement();
            }
        } else {
            r.skipCurrentElement();
        }
    }
    return text;
}

bool readSharedStrings(const QByteArray& xml, QStringList& strings, QString& error) {
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        // Cells name a string by its position, so an item without text still adds an empty string.
        if (r.isStartElement() && r.name() == u"si") strings << itemText(r);
    }
    if (r.hasError()) {
        error = QStringLiteral("shared strings: ") + r.errorString();
        return false;
    }
    return true;
}

// Decimals a number format shows; -1 for the general format (and formats not understood).
int formatDecimals(const QString& code) {
    // Only the first section, the one for positive numbers, is looked at. The loop drops quoted
    // text, escaped characters and bracketed parts, so that a digit sign or point inside them is
    // not counted: '[Red]0.00' leaves '0.00' and gives 2.
    QString first = code.section(QLatin1Char(';'), 0, 0);
    QString plain;
    bool quoted = false;
    for (qsizetype i = 0; i < first.size(); ++i) {
        const QChar c = first[i];
        if (c == u'"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // the next character is shown or spaced, not a digit place
        } else if (c == u'[') {
            while (i < first.size() && first[i] != u']') ++i;
        } else {
            plain += c;
        }
    }
    // 'General' has no digit place and ends here, as does a date format such as 'yyyy-mm-dd'.
    if (!plain.contains(QLatin1Char('0')) && !plain.contains(QLatin1Char('#'))) return -1;
    const qsizetype dot = plain.indexOf(QLatin1Char('.'));
    if (dot < 0) return 0;
    int n = 0;
    for (qsizetype i = dot + 1; i < plain.size() && (plain[i] == u'0' || plain[i] == u'#'); ++i)
        ++n;
    return n;
}

// Decimals shown by each cell format (index = the cells' s attribute).
bool readStyles(const QByteArray& xml, std::vector<int>& decimals, QString& error) {
    // Decimals by the id of a format the workbook defines itself. The styles part lists these
    // before cellXfs, so the map is filled when the cell formats are read.
    std::map<int, int> custom;
    QXmlStreamReader r(xml);
    bool inCellXfs = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QXmlStreamAttributes a = r.attributes();
            if (r.name() == u"numFmt") {
                custom[a.value(QLatin1String("numFmtId")).toInt()] =
                    formatDecimals(a.value(QLatin1String("formatCode")).toString());
            } else if (r.name() == u"cellXfs") {
                // cellStyleXfs holds xf elements as well; counting those would shift the index
                // that the cells' s attribute uses.
                inCellXfs = true;
            } else if (inCellXfs && r.name() == u"xf") {
                const int id = a.value(QLatin1String("numFmtId")).toInt();
                int d = -1;
                // A workbook's own definition comes first; the built-in ids 1 to 4 need no entry
                // in the part, so their decimals are given here. Other ids stay general.
                if (const auto it = custom.find(id); it != custom.end())
                    d = it->second;
                else if (id == 1 || id == 3)
                    d = 0;
                else if (id == 2 || id == 4)
                    d = 2;
                decimals.push_back(d);
            }
        } else if (r.isEndElement() && r.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    if (r.hasError()) {
        error = QStringLiteral("styles: ") + r.errorString();
        return false;
    }
    return true;
}

// Formats a stored number as the cell shows it: '12.5' with 2 decimals gives '12.50'. Without
// known decimals, 15 significant digits hide the rounding remains of a binary number, so
// '0.30000000000000004' gives '0.3'. Text that is no finite number comes back trimmed.
QString numberText(QStringView value, int decimals) {
    bool ok = false;
    const double v = value.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return value.trimmed().toString();
    if (decimals >= 0) return QString::number(v, 'f', std::min(decimals, 15));
    return QString::number(v, 'g', 15);
}

bool readSheet(const QByteArray& xml, const QStringList& shared, const std::vector<int>& decimals,
               TXlsxSheet& sheet, QString& error) {
    QXmlStreamReader r(xml);
    // Number of the latest row; a row without an r attribute follows it directly. An r that is no
    // number reads as 0 and is refused by the range check.
    int row = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement()) continue;
        if (r.name() == u"row") {
            const QXmlStreamAttributes rowAttributes = r.attributes();
            const QStringView ra = rowAttributes.value(QLatin1String("r"));
            row = ra.isEmpty() ? row + 1 : ra.toInt();
            if (row < 1 || row > MaxRow) {
                error = QStringLiteral("row number %1 is out of range").arg(ra.toString());
                return false;
            }
            int column = 0;
            while (r.readNextStartElement()) {
                if (r.name() != u"c") {
                    r.skipCurrentElement();
                    continue;
                }
                const QXmlStreamAttributes a = r.attributes();
                const QStringView ref = a.value(QLatin1String("r"));
                // A cell without a reference stands right of the one before it. A given reference
                // has to name the current row, or a damaged sheet would put its values in the
                // wrong place.
                column = ref.isEmpty() ? column + 1 : RefColumn(ref);
                if (column < 1 || column > MaxColumn || (!ref.isEmpty() && RefRow(ref) != row)) {
                    error = QStringLiteral("cell reference %1 in row %2 is not valid")
                                .arg(ref.toString())
                                .arg(row);
                    return false;
                }
                const QStringView type = a.value(QLatin1String("t"));
                const int style = a.value(QLatin1String("s")).toInt();
                QString value;
                QString inlineText;
                bool hasValue = false;
                bool hasInline = false;
                // Children are gathered before the type is looked at, so their order does not
                // matter. A formula element is skipped; the result stored beside it in v is used.
                while (r.readNextStartElement()) {
                    if (r.name() == u"v") {
                        value = r.readElementText(QXmlStreamReader::IncludeChildElements);
                        hasValue = true;
                    } else if (r.name() == u"is") {
                        inlineText = itemText(r);
                        hasInline = true;
                    } else {
                        r.skipCurrentElement();
                    }
                }
                TXlsxCell cell;
                if (type == u"s") {
                    bool ok = false;
                    const int index = value.trimmed().toInt(&ok);
                    // The index is checked before it is used. A string cell without a value is no
                    // error and stays empty.
                    if (hasValue && (!ok || index < 0 || index >= shared.size())) {
                        error = QStringLiteral("cell %1 names shared string %2, which is missing")
                                    .arg(CellRef(row, column), value);
                        return false;
                    }
                    if (hasValue) cell.Text = shared[index];
                } else if (type == u"inlineStr") {
                    cell.Text = hasInline ? inlineText : value;
                } else if (type == u"b") {
                    cell.Text =
                        value.trimmed() == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                    if (!hasValue) cell.Text.clear();
                } else if (type.isEmpty() || type == u"n") {
                    if (hasValue) {
                        // A style outside the table, or a workbook without styles, falls back to
                        // the general format.
                        const int d = style >= 0 && style < static_cast<int>(decimals.size())
                                          ? decimals[static_cast<size_t>(style)]
                                          : -1;
                        cell.Text = numberText(value, d);
                        cell.Number = true;
                    }
                } else {
                    cell.Text = value; // formula strings, errors, dates: as stored
                }
                // Blank cells are not stored, so Cell() answers null for them even when the file
                // lists them with a format. A repeated reference with text replaces the earlier
                // one.
                if (!cell.Text.isEmpty()) sheet.Rows[row][column] = std::move(cell);
            }
        }
    }
    if (r.hasError()) {
        error = QStringLiteral("sheet: ") + r.errorString();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- writing

QString escaped(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        default:
            // Control characters other than tab and line breaks cannot stand in XML.
            if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') break;
            // XML 1.0 does not allow these two either; they are dropped without a substitute.
            if (u == 0xFFFE || u == 0xFFFF) break;
            out += c;
        }
    }
    return out;
}

// A half-open stretch of the sheet text, Begin included and End not, counted in characters from
// its start.
struct TSpan {
    qsizetype Begin = 0;
    qsizetype End = 0;
};

struct TTemplateCell {
    int Column = 0;
    TSpan Span;
    QString Style;
};

struct TTemplateRow {
    int Row = 0;
    TSpan Span;
    QString Attributes; // every attribute but r and spans, as written
    std::vector<TTemplateCell> Cells;
};

// One col element: the format for columns Min to Max, both included.
struct TColumnStyle {
    int Min = 0;
    int Max = 0;
    QString Style;
};

// What the rewrite needs to know of the template's sheet.
struct TSheetLayout {
    QString Prefix;           // "x:" when the sheet's elements carry a prefix
    qsizetype DataBegin = -1; // just after <sheetData ...>
    qsizetype DataEnd = -1;   // at </sheetData>
    TSpan EmptyData;          // <sheetData/> when the sheet has no rows
    bool DataWasEmpty = false;
    TSpan Dimension; // the <dimension .../> element, if any
    // Row numbers rise strictly; readLayout refuses other templates, and filledSheet merges on
    // that order.
    std::vector<TTemplateRow> Rows;
    std::vector<TColumnStyle> Columns;
};

// The start of the tag whose text ends before end (attribute values hold no '<').
qsizetype tagBegin(const QString& xml, qsizetype end) {
    return xml.lastIndexOf(QLatin1Char('<'), end - 1);
}

QString attributesText(const QXmlStreamAttributes& attributes,
                       std::initializer_list<QStringView> skip) {
    QString out;
    for (const QXmlStreamAttribute& a : attributes) {
        if (std::find(skip.begin(), skip.end(), a.qualifiedName()) != skip.end()) continue;
        // The reader hands out decoded values, so they are escaped again; qualified names keep
        // their prefixes.
        out += QLatin1Char(' ') + a.qualifiedName().toString() + QStringLiteral("=\"") +
               escaped(a.value().toString()) + QLatin1Char('"');
    }
    return out;
}

// Records positions only and changes nothing. A token's offset is taken as the place just after
// it, so an element's span begins at the '<' found backwards from its start tag and ends at the
// offset of its end tag.
bool readLayout(const QString& xml, TSheetLayout& layout, QString& error) {
    QXmlStreamReader r(xml);
    int row = 0;
    TTemplateRow* current = nullptr;
    int column = 0;
    while (!r.atEnd()) {
        r.readNext();
        const qsizetype at = r.characterOffset();
        if (r.isStartElement()) {
            const QStringView name = r.name();
            const QXmlStreamAttributes a = r.attributes();
            if (name == u"sheetData") {
                layout.Prefix =
                    r.prefix().isEmpty() ? QString() : r.prefix().toString() + QLatin1Char(':');
                // A self-closing element has no inner place to insert at, so its whole span is
                // kept for filledSheet to replace.
                if (xml.mid(at - 2, 2) == u"/>") {
                    layout.DataWasEmpty = true;
                    layout.EmptyData = {tagBegin(xml, at), at};
                }
                layout.DataBegin = at;
            } else if (name == u"dimension") {
                layout.Dimension = {tagBegin(xml, at), at};
            } else if (name == u"col") {
                layout.Columns.push_back({a.value(QLatin1String("min")).toInt(),
                                          a.value(QLatin1String("max")).toInt(),
                                          a.value(QLatin1String("style")).toString()});
            } else if (name == u"row" && layout.DataBegin >= 0) {
                const QStringView ra = a.value(QLatin1String("r"));
                row = ra.isEmpty() ? row + 1 : ra.toInt();
                if (row < 1 || row > MaxRow ||
                    (!layout.Rows.empty() && row <= layout.Rows.back().Row)) {
                    error = QStringLiteral("the template's row numbers are not in order");
                    return false;
                }
                // spans states the columns a row uses and could be wrong once more are filled; it
                // is optional and left out. r is written anew by rowXml. The span's end stays 0
                // until the end tag is reached.
                layout.Rows.push_back(
                    {row, {tagBegin(xml, at), 0}, attributesText(a, {u"r", u"spans"}), {}});
                // The pointer stays good until the next push_back into Rows, which is followed by
                // a new assignment here.
                current = &layout.Rows.back();
                column = 0;
            } else if (name == u"c" && current) {
                const QStringView ref = a.value(QLatin1String("r"));
                column = ref.isEmpty() ? column + 1 : RefColumn(ref);
                if (column < 1 || column > MaxColumn) {
                    error = QStringLiteral("the template has a cell reference that is not valid");
                    return false;
                }
                current->Cells.push_back(
                    {column, {tagBegin(xml, at), 0}, a.value(QLatin1String("s")).toString()});
            }
        } else if (r.isEndElement()) {
            const QStringView name = r.name();
            if (name == u"c" && current && !current->Cells.empty()) {
                current->Cells.back().Span.End = at;
            } else if (name == u"row" && current) {
                current->Span.End = at;
                current = nullptr;
            } else if (name == u"sheetData" && layout.DataEnd < 0) {
                // The end tag of a self-closing element has no text of its own, so searching back
                // for '<' would find the element's start; the offset is used as it is.
                layout.DataEnd = layout.DataWasEmpty ? at : tagBegin(xml, at);
            }
        }
    }
    if (r.hasError()) {
        error = QStringLiteral("template sheet: ") + r.errorString();
        return false;
    }
    if (layout.DataBegin < 0 || layout.DataEnd < 0) {
        error = QStringLiteral("the template's first sheet has no cell data part");
        return false;
    }
    return true;
}

QString columnStyle(const TSheetLayout& layout, int column) {
    for (const TColumnStyle& c : layout.Columns)
        if (column >= c.Min && column <= c.Max) return c.Style;
    return {};
}

// Each text goes in as an inline string, also when it looks like a number, so the shared strings
// part needs no change and a value such as '007' keeps its zeros.
QString cellXml(const QString& prefix, int row, int column, const QString& style,
                const QString& text) {
    QString out = QLatin1Char('<') + prefix + QStringLiteral("c r=\"") + CellRef(row, column) +
                  QLatin1Char('"');
    if (!style.isEmpty()) out += QStringLiteral(" s=\"") + escaped(style) + QLatin1Char('"');
    if (text.isEmpty()) return out + QStringLiteral("/>");
    const bool keepSpaces = text.front().isSpace() || text.back().isSpace();
    out += QStringLiteral(" t=\"inlineStr\"><") + prefix + QStringLiteral("is><") + prefix +
           (keepSpaces ? QStringLiteral("t xml:space=\"preserve\">") : QStringLiteral("t>")) +
           escaped(text) + QStringLiteral("</") + prefix + QStringLiteral("t></") + prefix +
           QStringLiteral("is></") + prefix + QStringLiteral("c>");
    return out;
}

// One written row: the template's row of that number (its attributes, formats and the cells
// outside the written columns) with the texts put in.
QString rowXml(const QString& xml, const TSheetLayout& layout, const TTemplateRow* templ, int row,
               const QStringList& texts) {
    const QString& p = layout.Prefix;
    QString out = QLatin1Char('<') + p + QStringLiteral("row r=\"") + QString::number(row) +
                  QLatin1Char('"') + (templ ? templ->Attributes : QString()) + QLatin1Char('>');
    // k only moves forward through the template's cells. With template cells in A, B and F and
    // three texts, A and B are rewritten in their own format, C takes the column's format and F is
    // copied unchanged by the last loop.
    size_t k = 0;
    const int written = static_cast<int>(texts.size());
    for (int column = 1; column <= written; ++column) {
        const TTemplateCell* own = nullptr;
        for (; templ && k < templ->Cells.size() && templ->Cells[k].Column <= column; ++k) {
            if (templ->Cells[k].Column == column)
                own = &templ->Cells[k];
            else
                out += QStringView(xml).mid(templ->Cells[k].Span.Begin,
                                            templ->Cells[k].Span.End - templ->Cells[k].Span.Begin);
        }
        const QString style = own ? own->Style : columnStyle(layout, column);
        const QString& text = texts[column - 1];
        // An empty text still writes a cell when there is a format, which keeps borders and fills;
        // the template's old value is gone in either case.
        if (!text.isEmpty() || !style.isEmpty()) out += cellXml(p, row, column, style, text);
    }
    for (; templ && k < templ->Cells.size(); ++k)
        out += QStringView(xml).mid(templ->Cells[k].Span.Begin,
                                    templ->Cells[k].Span.End - templ->Cells[k].Span.Begin);
    return out + QStringLiteral("</") + p + QStringLiteral("row>");
}

QString columnLetters(int column) {
    QString letters;
    // There is no zero digit, hence the c - 1: 28 gives B (27 % 26 = 1), then 27 / 26 = 1 gives A,
    // so 'AB'.
    for (int c = column; c > 0; c = (c - 1) / 26) letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters;
}

// The dimension element widened to cover the written rows and columns.
QString dimensionXml(const QString& xml, const TSheetLayout& layout, int lastRow, int lastColumn) {
    static const QRegularExpression refAttribute(QStringLiteral("\\sref\\s*=\\s*\"([^\"]*)\""));
    const QString ref =
        refAttribute
            .match(xml.mid(layout.Dimension.Begin, layout.Dimension.End - layout.Dimension.Begin))
            .captured(1);
    // For a reference to a single cell this is the whole text, and the range is then begun at A1.
    const QString last = ref.section(QLatin1Char(':'), -1);
    const QString first =
        ref.contains(QLatin1Char(':')) ? ref.section(QLatin1Char(':'), 0, 0) : QStringLiteral("A1");
    // The range only grows: 'A1:K20' with last row 35 and column 9 becomes 'A1:K35'. An unreadable
    // corner counts as 0, so the written extent decides.
    const int row = std::max(RefRow(last), lastRow);
    const int column = std::max(RefColumn(last), lastColumn);
    return QLatin1Char('<') + layout.Prefix + QStringLiteral("dimension ref=\"") +
           (RefRow(first) ? first : QStringLiteral("A1")) + QLatin1Char(':') +
           CellRef(row, column) + QStringLiteral("\"/>");
}

QString filledSheet(const QString& xml, const TSheetLayout& layout, int firstRow,
                    const std::vector<QStringList>& rows, const TSheetProgress& progress) {
    QString data;
    data.reserve(static_cast<qsizetype>(rows.size()) * 300 + (layout.DataEnd - layout.DataBegin));
    const int lastWritten = firstRow + static_cast<int>(rows.size()) - 1;
    int lastColumn = 0;
    // Index of the next template row not yet used. With template rows 1, 2, 3 and 7, firstRow 3
    // and two rows of texts, 1 and 2 are copied, 3 lends its format to the first new row, 4 is
    // written without a template row and 7 is copied at the end.
    size_t t = 0;
    const auto keepTemplateRow = [&](const TTemplateRow& row) {
        data += QStringView(xml).mid(row.Span.Begin, row.Span.End - row.Span.Begin);
    };
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const int row = firstRow + i;
        for (; t < layout.Rows.size() && layout.Rows[t].Row < row; ++t)
            keepTemplateRow(layout.Rows[t]);
        // The increment uses the row up, so that it is not copied a second time after its
        // replacement.
        const TTemplateRow* templ =
            t < layout.Rows.size() && layout.Rows[t].Row == row ? &layout.Rows[t++] : nullptr;
        data += rowXml(xml, layout, templ, row, rows[static_cast<size_t>(i)]);
        lastColumn = std::max(lastColumn, static_cast<int>(rows[static_cast<size_t>(i)].size()));
        if (progress) progress(row);
    }
    for (; t < layout.Rows.size(); ++t) keepTemplateRow(layout.Rows[t]);

    QString out;
    out.reserve(xml.size() + data.size() + 64);
    const auto append = [&](qsizetype from, qsizetype to) {
        out += QStringView(xml).mid(from, to - from);
    };
    const bool hasDimension = layout.Dimension.End > layout.Dimension.Begin;
    qsizetype pos = 0;
    // Pieces are joined front to back, so the dimension can be replaced only when it stands before
    // the cell data; otherwise it is copied with the rest.
    if (hasDimension && layout.Dimension.End <= layout.DataBegin) {
        append(0, layout.Dimension.Begin);
        out += rows.empty()
                   ? xml.mid(layout.Dimension.Begin, layout.Dimension.End - layout.Dimension.Begin)
                   : dimensionXml(xml, layout, lastWritten, lastColumn);
        pos = layout.Dimension.End;
    }
    if (layout.DataWasEmpty) {
        append(pos, layout.EmptyData.Begin);
        out += QLatin1Char('<') + layout.Prefix + QStringLiteral("sheetData>") + data +
               QStringLiteral("</") + layout.Prefix + QStringLiteral("sheetData>");
        pos = layout.EmptyData.End;
    } else {
        append(pos, layout.DataBegin);
        out += data;
        pos = layout.DataEnd;
    }
    append(pos, xml.size());
    return out;
}

// The sheet part as text, without a byte-order mark.
QString sheetText(const QByteArray& bytes) {
    QByteArrayView data(bytes);
    if (data.startsWith("\xEF\xBB\xBF")) data = data.sliced(3);
    return QString::fromUtf8(data);
}
} // namespace

int RefColumn(QStringView ref) {
    int column = 0;
    qsizetype i = 0;
    for (; i < ref.size() && i < 3; ++i) {
        const char16_t u = ref[i].toUpper().unicode();
        if (u < 'A' || u > 'Z') break;
        // Letters are digits from 1 to 26: 'AB12' gives 1 * 26 + 2 = 28.
        column = column * 26 + (u - 'A' + 1);
    }
    // A bad row makes the whole reference invalid; this also catches a fourth letter, which the
    // loop does not look at.
    if (i == 0 || column > MaxColumn || RefRow(ref) == 0) return 0;
    return column;
}

int RefRow(QStringView ref) {
    qsizetype i = 0;
    while (i < ref.size() && ref[i].isLetter()) ++i;
    if (i == 0 || i > 3 || i == ref.size()) return 0;
    bool ok = false;
    const int row = ref.mid(i).toInt(&ok);
    // toInt would accept a sign or blanks, so the first character after the letters must be a
    // digit: 'A+5' gives 0.
    return ok && row >= 1 && row <= MaxRow && ref[i].isDigit() ? row : 0;
}

QString CellRef(int row, int column) {
    return columnLetters(column) + QString::number(row);
}

// The pointer leads into the sheet's own map and is valid while that cell stays there.
const TXlsxCell* TXlsxSheet::Cell(int row, int column) const {
    const auto r = Rows.find(row);
    if (r == Rows.end()) return nullptr;
    const auto c = r->second.find(column);
    return c == r->second.end() ? nullptr : &c->second;
}

QString TXlsxSheet::Text(int row, int column) const {
    const TXlsxCell* c = Cell(row, column);
    return c ? c->Text : QString();
}

TResult ReadFirstSheet(QIODevice& device, TXlsxSheet& sheet) {
    sheet = {};
    TZipReader zip(device);
    if (!zip.IsOpen()) return TResult::Failure(QStringLiteral("not a workbook (no zip archive)"));
    QString error;
    TWorkbookParts parts;
    if (!findParts(zip, parts, error)) return TResult::Failure(error);
    QStringList shared;
    std::vector<int> decimals;
    QByteArray data;
    // Shared strings and styles are optional, also when a relationship names them but the archive
    // does not hold them; a cell that then asks for a shared string fails in readSheet.
    if (!parts.SharedStrings.isEmpty() && zip.Contains(parts.SharedStrings) &&
        (!readPart(zip, parts.SharedStrings, data, error) ||
         !readSharedStrings(data, shared, error)))
        return TResult::Failure(error);
    if (!parts.Styles.isEmpty() && zip.Contains(parts.Styles) &&
        (!readPart(zip, parts.Styles, data, error) || !readStyles(data, decimals, error)))
        return TResult::Failure(error);
    if (!readPart(zip, parts.Sheet, data, error) ||
        !readSheet(data, shared, decimals, sheet, error)) {
        // Rows read before the failure are dropped, so a failed call leaves an empty sheet.
        sheet = {};
        return TResult::Failure(error);
    }
    return TResult::Success();
}

TResult ReadFirstSheet(const QString& fileName, TXlsxSheet& sheet) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return TResult::Failure(fileName + QStringLiteral(": ") + f.errorString());
    return ReadFirstSheet(f, sheet);
}

TResult FillTemplate(QIODevice& templ, QIODevice& out, int firstRow,
                     const std::vector<QStringList>& rows, const TSheetProgress& progress) {
    // A template that does not read as a workbook would give an export that does not either:
    // a backup that cannot be put back.
    TXlsxSheet check;
    if (const TResult read = ReadFirstSheet(templ, check); !read)
        return TResult::Failure(QStringLiteral("template: ") + read.Message());
    // The check above has read from the device, so a template has to be seekable; the second
    // reader starts from the beginning.
    if (!templ.seek(0)) return TResult::Failure(QStringLiteral("the template cannot be read"));
    TZipReader zip(templ);
    if (!zip.IsOpen()) return TResult::Failure(QStringLiteral("the template is no workbook"));
    QString error;
    TWorkbookParts parts;
    if (!findParts(zip, parts, error))
        return TResult::Failure(QStringLiteral("template: ") + error);
    std::vector<TZipEntry> entries;
    bool sheetFound = false;
    for (const QString& name : zip.Names()) {
        TZipEntry e{name, {}};
        if (!zip.Read(name, e.Data, MaxPartSize))
            return TResult::Failure(QStringLiteral("template: ") + zip.LastError());
        if (name.compare(parts.Sheet, Qt::CaseInsensitive) == 0) {
            const QString xml = sheetText(e.Data);
            TSheetLayout layout;
            if (!readLayout(xml, layout, error)) return TResult::Failure(error);
            // Only this part changes. Styles and the other parts are passed on, so the format
            // numbers written into the cells keep their meaning.
            e.Data = filledSheet(xml, layout, firstRow, rows, progress).toUtf8();
            sheetFound = true;
        }
        entries.push_back(std::move(e));
    }
    if (!sheetFound)
        return TResult::Failure(QStringLiteral("template: the first sheet is missing"));
    // out is touched only here, after every part has been read and filled.
    return WriteZip(out, entries);
}

TResult FillTemplateFile(const QString& templateFile, const QString& target, int firstRow,
                         const std::vector<QStringList>& rows, const TSheetProgress& progress) {
    QFile templ(templateFile);
    if (!templ.open(QIODevice::ReadOnly))
        return TResult::Failure(templateFile + QStringLiteral(": ") + templ.errorString());
    // Filled in memory (a sheet of parameters is small) and written whole, so that a full
    // disk cannot leave a part of it in place of the old file.
    QByteArray filled;
    QBuffer out(&filled);
    out.open(QIODevice::WriteOnly);
    // target has not been opened at this point, so a failure leaves an existing file alone.
    if (const TResult done = FillTemplate(templ, out, firstRow, rows, progress); !done) return done;
    return SaveWholeFile(target, filled);
}
