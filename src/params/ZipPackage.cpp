/*
 * Reads and writes zip archives through minizip, with a Qt device in place of a file on disk. A
 * table of callbacks carries minizip's reads, writes and seeks to the device, which the caller
 * opens and closes. The reader holds one minizip handle with a single current entry; its lookups
 * move that entry, so each call positions itself anew and calls may come in any order. The writer
 * creates an archive in one pass and stops at the first entry that fails.
 */
#include "ZipPackage.h"

#include <QDateTime>
#include <QIODevice>
#include <unzip.h>
#include <zip.h>

namespace {
// minizip's file functions on a Qt device: the device is the stream; opening hands it over
// as it is (the caller opened it).
voidpf ZCALLBACK openDevice(voidpf opaque, const void*, int) {
    return opaque;
}

uLong ZCALLBACK readDevice(voidpf, voidpf stream, void* buf, uLong size) {
    const qint64 n =
        static_cast<QIODevice*>(stream)->read(static_cast<char*>(buf), static_cast<qint64>(size));
    // QIODevice reports an error as -1, which would turn into a huge unsigned count; 0 reaches
    // minizip as a short read instead.
    return n < 0 ? 0 : static_cast<uLong>(n);
}

uLong ZCALLBACK writeDevice(voidpf, voidpf stream, const void* buf, uLong size) {
    const qint64 n = static_cast<QIODevice*>(stream)->write(static_cast<const char*>(buf),
                                                            static_cast<qint64>(size));
    return n < 0 ? 0 : static_cast<uLong>(n);
}

ZPOS64_T ZCALLBACK tellDevice(voidpf, voidpf stream) {
    return static_cast<ZPOS64_T>(static_cast<QIODevice*>(stream)->pos());
}

long ZCALLBACK seekDevice(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* device = static_cast<QIODevice*>(stream);
    qint64 base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = device->pos();
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = device->size();
        break;
    // Seeking from the start keeps base at 0.
    default:
        break;
    }
    // The offset arrives unsigned; the signed cast lets a wrapped negative one step back from
    // base. With size 1000, SEEK_END and offset 0 give 1000.
    const qint64 to = base + static_cast<qint64>(offset);
    if (to < 0 || !device->seek(to)) return -1;
    return 0;
}

int ZCALLBACK closeDevice(voidpf, voidpf) {
    return 0; // the caller closes (or commits) the device
}

// With no error state kept here, minizip learns of a failure from short counts and from
// seekDevice's -1.
int ZCALLBACK errorDevice(voidpf, voidpf) {
    return 0;
}

zlib_filefunc64_def deviceFunctions(QIODevice& device) {
    zlib_filefunc64_def f{};
    f.zopen64_file = openDevice;
    f.zread_file = readDevice;
    f.zwrite_file = writeDevice;
    f.ztell64_file = tellDevice;
    f.zseek64_file = seekDevice;
    f.zclose_file = closeDevice;
    f.zerror_file = errorDevice;
    f.opaque = &device;
    return f;
}

// minizip wants a file name, but openDevice ignores it.
constexpr const char* DeviceName = "device";
} // namespace

TZipReader::TZipReader(QIODevice& device) {
    // The table may be a local because minizip copies it on opening; the device it points to must
    // outlive the handle.
    zlib_filefunc64_def f = deviceFunctions(device);
    FZip = unzOpen2_64(DeviceName, &f);
    if (!FZip) FLastError = QStringLiteral("not a zip archive");
}

TZipReader::~TZipReader() {
    if (FZip) unzClose(FZip);
}

bool TZipReader::fail(const QString& why) {
    FLastError = why;
    return false;
}

// Walks the archive's directory, moving the current entry. If an entry's info can't be read, the
// names found so far are returned.
std::vector<QString> TZipReader::Names() const {
    std::vector<QString> names;
    if (!FZip) return names;
    for (int r = unzGoToFirstFile(FZip); r == UNZ_OK; r = unzGoToNextFile(FZip)) {
        char name[1024];
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(FZip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            break;
        names.push_back(QString::fromUtf8(name));
    }
    return names;
}

bool TZipReader::Contains(const QString& name) const {
    // The 2 tells minizip to ignore case.
    return FZip && unzLocateFile(FZip, name.toUtf8().constData(), 2) == UNZ_OK;
}

// On every failure data is left empty. A later success doesn't clear the error text, so it counts
// only after a false result.
bool TZipReader::Read(const QString& name, QByteArray& data, qint64 maxSize) {
    data.clear();
    if (!FZip) return fail(QStringLiteral("not a zip archive"));
    if (unzLocateFile(FZip, name.toUtf8().constData(), 2) != UNZ_OK)
        return fail(name + QStringLiteral(" is missing"));
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(FZip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return fail(name + QStringLiteral(" cannot be read"));
    // The second test holds whatever maxSize is, and catches a size so large that the signed cast
    // turns it negative.
    if (static_cast<qint64>(info.uncompressed_size) > maxSize ||
        info.uncompressed_size > 0x7FFFFFFF)
        return fail(name + QStringLiteral(" is too large"));
    if (unzOpenCurrentFile(FZip) != UNZ_OK) return fail(name + QStringLiteral(" cannot be opened"));
    data.reserve(static_cast<qsizetype>(info.uncompressed_size));
    char buf[16384];
    int n = 0;
    // The stated size is not trusted: reading stops at maxSize whatever the header says.
    while ((n = unzReadCurrentFile(FZip, buf, sizeof buf)) > 0) {
        // Exactly maxSize bytes pass. With maxSize 20000, a first chunk of 16384 fits, and a
        // second full one would make 32768 and is refused.
        if (data.size() + n > maxSize) {
            unzCloseCurrentFile(FZip);
            data.clear();
            return fail(name + QStringLiteral(" is too large"));
        }
        data.append(buf, n);
    }
    // minizip compares the checksum on closing, once the entry is read to its end, so damage may
    // show only here.
    const int closed = unzCloseCurrentFile(FZip);
    if (n < 0 || closed != UNZ_OK) {
        data.clear();
        return fail(name + QStringLiteral(" is damaged"));
    }
    return true;
}

TResult WriteZip(QIODevice& device, const std::vector<TZipEntry>& entries) {
    zlib_filefunc64_def f = deviceFunctions(device);
    zipFile zip = zipOpen2_64(DeviceName, APPEND_STATUS_CREATE, nullptr, &f);
    if (!zip) return TResult::Failure(QStringLiteral("cannot start the zip archive"));
    QString error;
    const QDateTime now = QDateTime::currentDateTime();
    zip_fileinfo info{};
    info.tmz_date.tm_sec = static_cast<uInt>(now.time().second());
    info.tmz_date.tm_min = static_cast<uInt>(now.time().minute());
    info.tmz_date.tm_hour = static_cast<uInt>(now.time().hour());
    info.tmz_date.tm_mday = static_cast<uInt>(now.date().day());
    // Qt counts months from 1, minizip from 0: March is 3 there and 2 here.
    info.tmz_date.tm_mon = static_cast<uInt>(now.date().month() - 1);
    info.tmz_date.tm_year = static_cast<uInt>(now.date().year());
    bool ok = true;
    for (const TZipEntry& e : entries) {
        const QByteArray name = e.Name.toUtf8();
        // Negative window bits give raw deflate without a zlib header, as the zip format needs.
        ok = zipOpenNewFileInZip3_64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                     Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS,
                                     DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zip, e.Data.constData(),
                                       static_cast<unsigned>(e.Data.size())) == ZIP_OK;
        // The close stands before ok so that it runs even after a failed write.
        ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
        if (!ok) {
            error = e.Name + QStringLiteral(" could not be written: ") + device.errorString();
            break;
        }
    }
    // zipClose writes the central directory and frees the handle, so it runs after a failed entry
    // too; testing ok second keeps that entry's error. Bytes already written stay on the device,
    // for the caller to discard.
    if (zipClose(zip, nullptr) != ZIP_OK && ok) {
        error = QStringLiteral("the zip archive could not be finished: ") + device.errorString();
        ok = false;
    }
    return ok ? TResult::Success() : TResult::Failure(error);
}
