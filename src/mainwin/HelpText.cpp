/*
 * Finds a help file under the program folder, decodes it and keeps it as lines for the window to
 * show. The last name is kept with them and decides whether a call reads at all.
 */
#include "HelpText.h"

#include <QFile>
#include <QStringDecoder>

THelpText::THelpText(const QString& appDir)
    : FAppDir(appDir) {}

QString THelpText::PictureFile() const {
    // Nothing is put between the two parts, so FAppDir has to end with a separator.
    return FAppDir + QStringLiteral("Lst/help.jpg");
}

bool THelpText::LoadFile(const QString& name) {
    if (name == s_HelpName) return false;
    s_HelpName = name;
    // The program folder, not the current one: a program started from elsewhere still finds
    // its help.
    QFile f(FAppDir + QStringLiteral("Lst/") + name);
    if (!f.open(QIODevice::ReadOnly)) {
        Lines = QStringList{QString::fromLatin1(NotFound)};
        return true;
    }
    QString text = DecodeHelpText(f.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Lines = text.split(QLatin1Char('\n'));
    // "a\nb\n" splits into three parts, the last one empty; dropping it leaves two lines.
    if (!Lines.isEmpty() && Lines.back().isEmpty()) Lines.removeLast();
    return true;
}

QString DecodeHelpText(const QByteArray& bytes) {
    if (const std::optional<QStringConverter::Encoding> bom =
            QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom);
        return decoder.decode(bytes);
    }
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // bytes.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    QStringDecoder chinese("GB18030");
    if (chinese.isValid()) return chinese.decode(bytes);
    return QString::fromLatin1(bytes);
}
