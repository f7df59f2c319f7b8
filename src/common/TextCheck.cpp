/*
 * Finds the encoding of a file's bytes by trying decoders one after another and taking the first
 * that decodes without an error. The order carries the result: UTF-16 first, then zero bytes rule
 * out text, then UTF-8, then GB18030. When all of them fail, the share of unreadable characters
 * separates a damaged text from binary data.
 */
#include "TextCheck.h"

#include <QStringDecoder>

namespace {
// The decoding is lazy: it runs when its result is taken.
bool Decodes(QStringDecoder& decoder, const QByteArray& bytes, QString* text = nullptr) {
    if (!decoder.isValid()) return false;
    const QString decoded = decoder.decode(bytes);
    if (text) *text = decoded;
    return !decoder.hasError();
}
} // namespace

QString TTextEncoding::Description() const {
    switch (Kind) {
    case Utf8:
        return {};
    case Utf16:
        return QStringLiteral("UTF-16 text");
    case Gbk:
        return QStringLiteral("GBK (GB18030) text");
    case Damaged:
        return QStringLiteral("some bytes are not UTF-8 text");
    case Binary:
        return QStringLiteral("binary data, not text");
    }
    return {};
}

TTextEncoding DetectTextEncoding(const QByteArray& bytes) {
    TTextEncoding e;
    e.Utf8Text = bytes;
    const qsizetype zeros = bytes.count('\0');
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") ||
                       (zeros > 0 && zeros * 3 >= bytes.size());
    if (utf16) {
        QStringDecoder decoder(QStringDecoder::Utf16);
        QString text;
        if (Decodes(decoder, bytes, &text)) {
            e.Kind = TTextEncoding::Utf16;
            if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
            e.Utf8Text = text.toUtf8();
            return e;
        }
    }
    if (zeros > 0) {
        e.Kind = TTextEncoding::Binary;
        return e;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text;
    if (Decodes(utf8, bytes, &text)) return e;
    // Tried only after UTF-8 has failed: much UTF-8 Chinese also decodes as GB18030 without an
    // error, to the wrong characters.
    QStringDecoder gbk("GB18030");
    QString chinese;
    if (Decodes(gbk, bytes, &chinese)) {
        e.Kind = TTextEncoding::Gbk;
        e.Utf8Text = chinese.toUtf8();
        return e;
    }
    // A line or two damaged leaves the rest readable; more than a tenth is no text.
    const qsizetype bad = text.count(QChar(QChar::ReplacementCharacter));
    // Counts in the failed UTF-8 decoding: of 100 characters, 10 replaced give 100 > 100, false,
    // so Damaged; 11 give Binary.
    e.Kind = bad * 10 > text.size() ? TTextEncoding::Binary : TTextEncoding::Damaged;
    return e;
}
