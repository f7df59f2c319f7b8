#pragma once
// Workbooks for the spreadsheet fuzz targets. Mutated zip bytes rarely get past the archive's
// checksums, so an input whose first byte is 'X' is taken as the workbook's own texts instead:
// the sheet, shared strings and styles parts, separated by NUL bytes, packed into a sound
// archive with the usual workbook parts around them. Any other input is the file's bytes.

#include "params/ZipPackage.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>

inline QByteArray FuzzBook(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (!input.startsWith('X')) return input;
    const QList<QByteArray> parts = input.mid(1).split('\0');
    const auto part = [&parts](int i) { return i < parts.size() ? parts[i] : QByteArray(); };
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::vector<TZipEntry> entries{
        {QStringLiteral("_rels/.rels"),
         "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
             "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {QStringLiteral("xl/workbook.xml"),
         "<workbook xmlns:r=\"" + rel + "\"><sheets><sheet r:id=\"rId1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
             "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
             rel +
             "/sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" "
             "Type=\"" +
             rel + "/styles\" Target=\"styles.xml\"/></Relationships>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"), part(0)},
        {QStringLiteral("xl/sharedStrings.xml"), part(1)},
        {QStringLiteral("xl/styles.xml"), part(2)},
    };
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // A book that could not be written is an empty input, which the readers refuse.
    (void)WriteZip(out, entries);
    return out.data();
}
