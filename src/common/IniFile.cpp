#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <SimpleIni.h>
#include <list>
#include <string>
#include <vector>

class CSimpleIniTemplWrapper : public CSimpleIniA {
public:
    CSimpleIniTemplWrapper()
        : CSimpleIniA(true, false, false) {
        SetSpaces(false);
    }
};

namespace {
QByteArray u8(const QString& s) {
    return s.toUtf8();
}

template <typename Names> Names inLoadOrder(Names names) {
    names.sort(CSimpleIniA::Entry::LoadOrder());
    return names;
}
} // namespace

TIniFile::TIniFile(const QString& fileName)
    : FFileName(fileName)
    , FIni(std::make_unique<CSimpleIniTemplWrapper>()) {
    QFile f(fileName);
    if (!f.exists()) return;
    if (!f.open(QIODevice::ReadOnly)) {
        FLoaded = false;
        return;
    }
    const QByteArray data = f.readAll();
    FLoaded = FIni->LoadData(data.constData(), static_cast<size_t>(data.size())) >= 0;
}

TIniFile::~TIniFile() = default;

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    const char* v = FIni->GetValue(u8(section).constData(), u8(key).constData(), nullptr);
    return v ? QString::fromUtf8(v) : def;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    const QString text = ReadString(section, key, QString()).trimmed();
    bool ok = false;
    int v = text.toInt(&ok, 10);
    if (!ok && text.startsWith(QLatin1Char('$'))) v = text.mid(1).toInt(&ok, 16);
    return ok ? v : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString& section, const QString& key, double def) const {
    bool ok = false;
    const double v = ReadString(section, key, QString()).trimmed().toDouble(&ok);
    return ok ? v : def;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
    return FIni->GetValue(u8(section).constData(), u8(key).constData(), nullptr) != nullptr;
}

QStringList TIniFile::ReadSection(const QString& section) const {
    CSimpleIniA::TNamesDepend keys;
    FIni->GetAllKeys(u8(section).constData(), keys);
    QStringList out;
    for (const auto& k : inLoadOrder(keys)) out << QString::fromUtf8(k.pItem);
    return out;
}

QStringList TIniFile::ReadSectionValues(const QString& section) const {
    QStringList out;
    for (const QString& key : ReadSection(section))
        out << key + QLatin1Char('=') + ReadString(section, key, QString());
    return out;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    FIni->SetValue(u8(section).constData(), u8(key).constData(), u8(value).constData());
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteFloat(const QString& section, const QString& key, double value) {
    WriteString(section, key, QString::number(value, 'g', 7));
}

void TIniFile::EraseSection(const QString& section) {
    // Erased and re-created empty, so the section keeps its place in the file.
    // The key names are copied first: Delete frees a key string that was set during this run
    // and then compares the name it was given with the next key.
    const QByteArray s = u8(section);
    CSimpleIniA::TNamesDepend keys;
    FIni->GetAllKeys(s.constData(), keys);
    std::vector<std::string> names;
    for (const auto& k : keys) names.emplace_back(k.pItem);
    for (const std::string& name : names) FIni->Delete(s.constData(), name.c_str());
    FIni->SetValue(s.constData(), nullptr, nullptr);
}

bool TIniFile::UpdateFile() {
    const auto fail = [this](const QString& why) {
        FLastError = FFileName + QStringLiteral(": ") + why;
        return false;
    };
    std::string text;
    if (FIni->Save(text) < 0) return fail(QStringLiteral("cannot format"));
    // The first write of a new installation creates its folder too.
    QDir().mkpath(QFileInfo(FFileName).absolutePath());
    QSaveFile f(FFileName);
    if (!f.open(QIODevice::WriteOnly)) return fail(f.errorString());
    f.write(text.data(), static_cast<qint64>(text.size()));
    if (!f.commit()) return fail(f.errorString());
    FLastError.clear();
    return true;
}
