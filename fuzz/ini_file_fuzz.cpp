// The settings file reader and writer under arbitrary text. Nothing may crash; a file read and
// written back without a change is the same to the byte; what is written reads back.

#include "common/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TIniFile ini{QString()};
    ini.SetText(text);
    if (ini.Text() != text) std::abort();

    (void)ini.ReadSectionValues(QStringLiteral("DevType"));
    (void)ini.ReadSection(QStringLiteral("Labels"));
    (void)ini.ReadInteger(QStringLiteral("SYS"), QStringLiteral("TreeWidth"), 150);
    (void)ini.ReadFloat(QStringLiteral("SYS"), QStringLiteral("Kp"), 186.0);

    ini.EraseSection(QStringLiteral("Labels"));
    ini.AppendString(QStringLiteral("Labels"), QStringLiteral("0100100020"),
                     QStringLiteral("0C0009000102"));
    ini.WriteString(QStringLiteral("SYS"), QStringLiteral("TreeWidth"), QStringLiteral("123"));
    ini.WriteString(QStringLiteral("Device"), QStringLiteral("COM"), QStringLiteral("a\nb"));

    TIniFile again{QString()};
    again.SetText(ini.Text());
    if (again.ReadInteger(QStringLiteral("SYS"), QStringLiteral("TreeWidth"), 0) != 123)
        std::abort();
    if (again.ReadSectionValues(QStringLiteral("Labels")) !=
        QStringList{QStringLiteral("0100100020=0C0009000102")})
        std::abort();
    if (again.ReadString(QStringLiteral("Device"), QStringLiteral("COM"), {}) !=
        QStringLiteral("a b"))
        std::abort();
    return 0;
}
