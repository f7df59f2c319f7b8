#pragma once
// A drive's part of a file name the program proposes: its name and address, so that a file
// says whose it is. A name is free text; characters that would make another path of the
// name (separators, "..") or that file systems refuse become '_'.

#include <QString>

inline QString FileNamePart(const QString& text) {
    QString part;
    part.reserve(text.size());
    for (const QChar c : text) {
        const bool bad = c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c);
        part += bad ? QLatin1Char('_') : c;
    }
    part = part.trimmed();
    while (part.startsWith(QLatin1Char('.'))) part[0] = QLatin1Char('_');
    return part;
}

// "name_address", as the device tree names the drive.
inline QString DeviceFilePart(const QString& devName, int address) {
    return FileNamePart(devName) + QLatin1Char('_') + QString::number(address);
}
