#pragma once
// The program's text files are UTF-8. One saved in another encoding (a Chinese Windows
// editor's GBK, a "Unicode" save as UTF-16) is read in its own encoding and named, so that
// its names do not show garbled; one damaged into binary data is named and not read.

#include <QByteArray>
#include <QString>

struct TTextEncoding {
    enum TKind {
        Utf8,    // as the program writes it (a byte-order mark allowed)
        Utf16,   // a byte-order mark of UTF-16, or the zero bytes of Latin text in it
        Gbk,     // no UTF-8, but GB18030 (GBK) throughout
        Damaged, // UTF-8 with a few bytes that are not: a line or two damaged
        Binary,  // no text at all
    };
    TKind Kind = Utf8;
    // The text in UTF-8 for Utf16 and Gbk; the bytes as they are otherwise.
    QByteArray Utf8Text;
    // "UTF-16 text", "GBK (GB18030) text", "some bytes are not UTF-8 text", "binary data, not
    // text"; empty for Utf8.
    QString Description() const;
};

TTextEncoding DetectTextEncoding(const QByteArray& bytes);
