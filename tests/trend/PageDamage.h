#pragma once
// A recording file damaged as a bad sector or a torn write damages it: whole pages
// overwritten, chosen by the table or index they hold (SQLite's dbstat table).

#include <QFile>
#include <QString>
#include <sqlite3.h>
#include <vector>

struct TPage {
    int No = 0;    // page number, from 1
    int Cells = 0; // rows (or index entries) stored in it
};

// The leaf pages of a table or index of the file, in file order.
inline std::vector<TPage> LeafPages(const QString& file, const char* name) {
    std::vector<TPage> pages;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT pageno, ncell FROM dbstat WHERE name = ?1 AND "
                           "pagetype = 'leaf' ORDER BY pageno",
                           -1, &q, nullptr);
        sqlite3_bind_text(q, 1, name, -1, SQLITE_STATIC);
        while (sqlite3_step(q) == SQLITE_ROW)
            pages.push_back({sqlite3_column_int(q, 0), sqlite3_column_int(q, 1)});
        sqlite3_finalize(q);
    }
    sqlite3_close_v2(db);
    return pages;
}

// Overwrites the whole page with bytes no page holds.
inline bool DamagePage(const QString& file, int pageNo, int pageSize = 4096) {
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite)) return false;
    if (!f.seek(qint64(pageNo - 1) * pageSize)) return false;
    return f.write(QByteArray(pageSize, char(0xA5))) == pageSize;
}
