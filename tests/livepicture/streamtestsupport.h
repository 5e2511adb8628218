#pragma once

#include "picturestream.h"

#include <QFile>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <unistd.h>

#include <atomic>
#include <memory>

// How long a stream may take to its first frame here: what is tested is that
// it comes, not how fast (the picture bench measures that). A sanitizer build
// on a machine running the suite in parallel needs more than twice an idle one.
inline constexpr int kFirstFrameWait = 5000;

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

// The most resident memory this process had since the last call of
// ResetPeakResident(), from /proc/self/status.
inline qint64 PeakResidentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// false when the kernel does not let the peak be reset.
inline bool ResetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// What this process writes to standard error meanwhile: FFmpeg's own lines.
class TStandardErrorCapture {
public:
    TStandardErrorCapture() {
        FFile.open();
        std::fflush(stderr);
        FSaved = dup(STDERR_FILENO);
        dup2(FFile.handle(), STDERR_FILENO);
    }
    ~TStandardErrorCapture() { Restore(); }
    QByteArray Take() {
        Restore();
        FFile.seek(0);
        return FFile.readAll();
    }

private:
    void Restore() {
        if (FSaved < 0)
            return;
        std::fflush(stderr);
        dup2(FSaved, STDERR_FILENO);
        close(FSaved);
        FSaved = -1;
    }
    QTemporaryFile FFile;
    int FSaved = -1;
};
