#include "SaveFile.h"

#include <QSaveFile>

TResult SaveWholeFile(const QString& fileName, const QByteArray& data) {
    const auto fail = [&fileName](const QString& why) {
        return TResult::Failure(fileName + QStringLiteral(": ") + why);
    };
    QSaveFile f(fileName);
    // Unbuffered, so that a write that stops short (a full disk, a file size limit) says so
    // here: through the buffer, a short write at commit is taken for success and the old
    // file is replaced by the part that fitted.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(f.errorString());
    qint64 done = 0;
    while (done < data.size()) {
        const qint64 n = f.write(data.constData() + done, data.size() - done);
        if (n <= 0) {
            // Only the temporary file is dropped.
            const QString why =
                n < 0 ? f.errorString()
                      : QStringLiteral("only %1 of %2 bytes written").arg(done).arg(data.size());
            f.cancelWriting();
            return fail(why);
        }
        done += n;
    }
    if (!f.commit()) return fail(f.errorString());
    return TResult::Success();
}
