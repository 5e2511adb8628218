#pragma once

#include <QByteArrayView>
#include <QString>

// How writing a file whole ended; Reason is the system's.
struct [[nodiscard]] TFileWrite {
    enum class TFailure { None, NotCreated, NotWritten };
    TFailure Failure = TFailure::None;
    QString Reason;
    bool Ok() const { return Failure == TFailure::None; }
};

// Writes bytes to a temporary file beside fileName and renames it over
// fileName: a crash or a failure leaves the old file or the new one, never a
// part. NotCreated: the temporary file could not be made; NotWritten: the
// bytes or the rename did not reach the disk.
TFileWrite WriteFileWhole(const QString &fileName, QByteArrayView bytes);
