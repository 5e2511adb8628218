#include "atomicfile.h"

#include <QSaveFile>

TFileWrite WriteFileWhole(const QString &fileName, QByteArrayView bytes) {
    QSaveFile file(fileName);
    // Unbuffered: commit() would rename a file whose buffered last write failed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return {TFileWrite::TFailure::NotCreated, file.errorString()};
    // A short write (a full disk, a size limit) reports no reason: writing on gets the system's.
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            break;
        done += written;
    }
    if (done != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return {TFileWrite::TFailure::NotWritten, reason};
    }
    if (!file.commit())
        return {TFileWrite::TFailure::NotWritten, file.errorString()};
    return {};
}
