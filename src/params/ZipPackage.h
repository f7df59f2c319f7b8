#pragma once
// The zip container of a spreadsheet file, read and written through minizip on a Qt device
// (a file, a save file that is renamed into place on commit, or bytes in memory).

#include "common/Result.h"
#include <QByteArray>
#include <QString>
#include <vector>

class QIODevice;

struct TZipEntry {
    QString Name;
    QByteArray Data;
};

class TZipReader {
public:
    // device must be open for reading and stay open while the reader is used.
    explicit TZipReader(QIODevice& device);
    ~TZipReader();
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;

    // False when the device holds no readable zip archive.
    bool IsOpen() const { return FZip != nullptr; }
    // The entry names in archive order.
    std::vector<QString> Names() const;
    // The uncompressed bytes of the named entry (names compared ignoring case, as package
    // part names are). False with LastError() when it is missing, damaged or larger than
    // maxSize bytes.
    bool Read(const QString& name, QByteArray& data, qint64 maxSize);
    bool Contains(const QString& name) const;
    QString LastError() const { return FLastError; }

private:
    bool fail(const QString& why);

    void* FZip = nullptr;
    QString FLastError;
};

// Writes the entries, compressed, in order, to device (open for writing, seekable); the reason
// when minizip fails.
TResult WriteZip(QIODevice& device, const std::vector<TZipEntry>& entries);
