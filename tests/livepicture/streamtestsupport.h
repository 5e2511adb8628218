#pragma once

#include "picturestream.h"

#include <QTest>

#include <atomic>
#include <memory>

// A picture stream from the real decoder module, counting its notifications.
struct TStreamUnderTest {
    std::shared_ptr<std::atomic<int>> Notes = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<TPictureStream> Stream;

    TStreamUnderTest() {
        QString error;
        Stream = MakePictureStream([notes = Notes] { ++*notes; }, &error);
        if (!Stream)
            qFatal("No picture stream: %s", qPrintable(error));
    }
    TPictureStream *operator->() const { return Stream.get(); }
    TPictureState::TKind Kind() const { return Stream->State().Kind; }
    // The newest frame taken so far: QTRY_ evaluates its condition once more
    // after it held, so taking must not lose a frame.
    const QImage &Latest() {
        if (QImage frame = Stream->TakeFrame(); !frame.isNull())
            Kept = std::move(frame);
        return Kept;
    }
    QImage Kept;
};

// Resident memory of this process, from /proc/self/statm.
inline qint64 ResidentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : -1;
}
