/*
 * Makes damaged versions of good files and checks afterwards what became of them on disk. Each
 * entry of the damage table turns the good bytes into bad ones, and ApplyDamage puts these in
 * place and returns the state to compare with. CheckFileKept then demands that nothing changed,
 * while CheckLinesKept allows for a file that was rewritten with some keys new. RestoreReadable
 * has to follow a round with an unreadable file, because the folder that may stand in its place is
 * not removed by the next ApplyDamage.
 */
#include "DamagedFiles.h"

#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <unistd.h>

namespace {
// Plain numbers, so that the table can join several kinds with |.
constexpr unsigned Ini = unsigned(TFileKind::Ini);
constexpr unsigned Json = unsigned(TFileKind::Json);
constexpr unsigned Sqlite = unsigned(TFileKind::Sqlite);
constexpr unsigned Text = unsigned(TFileKind::Text);
constexpr unsigned Zip = unsigned(TFileKind::Zip);

const QByteArray Megabyte(1 << 20, 'A');

// The fixed seed makes each run cut at the same place. The upper bound is exclusive, so at least
// one byte stays and at least one goes; a file of a single byte comes back whole, since the range
// must not be empty.
QByteArray cut(const QByteArray& good, quint32 seed) {
    QRandomGenerator rng(seed);
    return good.left(rng.bounded(qsizetype(1), std::max<qsizetype>(2, good.size())));
}

// The good content is not used, and the fixed seed gives the same 4096 bytes each time, so a
// failure can be repeated.
QByteArray garbage(const QByteArray&) {
    QRandomGenerator rng(19);
    QByteArray bytes(4096, 0);
    for (char& c : bytes) c = static_cast<char>(rng.bounded(256));
    return bytes;
}

// Text files: a line of a megabyte behind every section header (behind the first line when
// there is none). JSON: the first text value a megabyte long.
QByteArray longLine(const QByteArray& good) {
    if (good.trimmed().startsWith('{')) {
        // The string that follows the first key's colon has its content replaced while its quotes
        // stay. When there is no such string, the megabyte goes behind the whole text.
        const qsizetype key = good.indexOf("\":");
        const qsizetype open = key < 0 ? -1 : good.indexOf('"', key + 2);
        const qsizetype close = open < 0 ? -1 : good.indexOf('"', open + 1);
        if (close < 0) return good + Megabyte;
        return good.left(open + 1) + Megabyte + good.mid(close);
    }
    QByteArray out;
    bool headers = false;
    for (const QByteArray& line : good.split('\n')) {
        out += line + '\n';
        if (line.trimmed().startsWith('[')) {
            // The long line is an entry of its section, with a key name of a megabyte and the
            // value 1.
            out += Megabyte + "=1\n";
            headers = true;
        }
    }
    // Without headers the first line is written, then the megabyte, then the whole text again, so
    // the first line stands twice.
    return headers ? out : good.left(good.indexOf('\n') + 1) + Megabyte + '\n' + good;
}

// The first table of the database dropped, and every other one but the first two.
QByteArray withoutTables(const QByteArray& good) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("db"));
    {
        // SQLite works on a file, so the bytes take a detour over the disk. The block closes the
        // file, which flushes it, before the database is opened.
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(good);
    }
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    // IF EXISTS is needed because sqlite3_exec stops at the first error, and a table that is not
    // there would keep the others from being dropped. VACUUM rebuilds the file without the dropped
    // content.
    sqlite3_exec(db, "DROP TABLE IF EXISTS inf_Grid; DROP TABLE IF EXISTS Invfault; "
                     "DROP TABLE IF EXISTS InvGroup; VACUUM;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Changes the first occurrence only and returns the text as it was when there is none. The table
// can therefore chain two spellings, with and without a space behind the colon.
QByteArray replaced(const QByteArray& good, const char* from, const char* to) {
    QByteArray out = good;
    const qsizetype at = out.indexOf(from);
    if (at >= 0) out.replace(at, qsizetype(qstrlen(from)), to);
    return out;
}

bool root() {
    return ::geteuid() == 0;
}
} // namespace

const std::vector<TDamage>& Damages() {
    static const std::vector<TDamage> damages{
        {"empty", AnyKind, Ini | Json | Sqlite | Text | Zip, 0,
         [](const QByteArray&) { return QByteArray(); }},
        {"cut short early", AnyKind, Json | Zip, 0, [](const QByteArray& g) { return cut(g, 1); }},
        {"cut short", AnyKind, Json | Zip, 0, [](const QByteArray& g) { return cut(g, 2); }},
        {"cut short late", AnyKind, Json | Zip, 0, [](const QByteArray& g) { return cut(g, 3); }},
        {"binary garbage", AnyKind, AnyKind, 0, garbage},
        {"a line of a megabyte", Ini | Json | Text, Ini, Json, longLine},
        {"a list that is an object", Json, Json, 0,
         [](const QByteArray& g) {
             // From the first [ to the last ] the text is wrapped: {"Devs":[1,2]} becomes
             // {"Devs":{"x":[1,2]}}. It is still valid JSON, only of another shape.
             const qsizetype open = g.indexOf('['), close = g.lastIndexOf(']');
             if (open < 0 || close < open) return g;
             return g.left(open) + "{\"x\":" + g.mid(open, close - open + 1) + '}' +
                    g.mid(close + 1);
         }},
        {"a name that is a number", Json, Json, 0,
         [](const QByteArray& g) {
             // "Name": "Drive 1" becomes "Name": 7, "x": "Drive 1". The old text moves to a key of
             // its own, so the file still parses and only the type is wrong.
             return replaced(replaced(g, "\"Name\": \"", "\"Name\": 7, \"x\": \""), "\"Name\":\"",
                             "\"Name\":7,\"x\":\"");
         }},
        {"data that is a list", Json, Json, 0,
         [](const QByteArray& g) {
             return replaced(replaced(g, "\"Data\": \"", "\"Data\": [1], \"x\": \""),
                             "\"Data\":\"", "\"Data\":[1],\"x\":\"");
         }},
        {"tables missing", Sqlite, Sqlite, 0, withoutTables, false, "no such table"},
        {"cannot be read", AnyKind, AnyKind, 0, [](const QByteArray& g) { return g; }, true},
    };
    return damages;
}

TFileState ApplyDamage(const QString& path, const QByteArray& damaged, bool unreadable) {
    // A file left without permissions by an earlier round could not be opened for writing, but it
    // can be removed, which depends on the folder's permissions.
    QFile::remove(path);
    // Permission bits do not stop root from reading, so a folder takes the file's place: it cannot
    // be opened as a file by any user.
    if (unreadable && root()) {
        QDir().mkpath(path);
        return {true, {}};
    }
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(damaged);
    }
    if (unreadable) QFile::setPermissions(path, {});
    return {false, damaged};
}

void RestoreReadable(const QString& path) {
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

QString CheckFileKept(const QString& path, const TFileState& before) {
    const QFileInfo info(path);
    if (before.Folder) return info.isDir() ? QString() : path + QStringLiteral(" was replaced");
    if (!info.isFile()) return path + QStringLiteral(" is gone");
    // An unreadable file has to be opened up before its bytes can be compared, and it stays
    // readable afterwards. An empty answer means that the file was kept.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return path + QStringLiteral(" cannot be read back");
    const QByteArray now = f.readAll();
    if (now == before.Bytes) return {};
    return QStringLiteral("%1 was written over: %2 bytes, was %3")
        .arg(path)
        .arg(now.size())
        .arg(before.Bytes.size());
}

QString CheckLinesKept(const QString& path, const QByteArray& before,
                       const QStringList& writtenKeys) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return path + QStringLiteral(" cannot be read back");
    // The lines are treated as a bag: each one found is taken out, so a line that stood twice must
    // still be there twice. Their order and any added lines do not matter.
    QList<QByteArray> now = f.readAll().split('\n');
    QString section;
    QStringList lost;
    for (const QByteArray& line : before.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(QLatin1Char('[')) && text.indexOf(QLatin1Char(']')) > 0)
            section = text.mid(1, text.indexOf(QLatin1Char(']')) - 1).trimmed();
        // "TimeMs = 80" below [Device] gives "Device/TimeMs", the form writtenKeys must have. Such
        // keys may change, and so may everything in [Labels].
        const QString key = section + QLatin1Char('/') + text.section(QLatin1Char('='), 0, 0).trimmed();
        if (section.compare(QLatin1String("Labels"), Qt::CaseInsensitive) == 0 ||
            writtenKeys.contains(key, Qt::CaseInsensitive))
            continue;
        // Compared byte for byte, with the line's own carriage return, so changed line endings or
        // spacing count as a loss.
        const qsizetype at = now.indexOf(line);
        if (at < 0)
            lost << QString::fromUtf8(line.left(60));
        else
            now.removeAt(at);
    }
    if (lost.isEmpty()) return {};
    return QStringLiteral("%1 lost %2 line(s): %3").arg(path).arg(lost.size()).arg(lost.join(" | "));
}
