#pragma once

#include <QByteArray>
#include <QString>

#include <sys/inotify.h>
#include <unistd.h>

// Tells whether anything opened a file while it was watched.
class TOpenWatch {
public:
    explicit TOpenWatch(const QString &path)
        : FDescriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (FDescriptor >= 0)
            inotify_add_watch(FDescriptor, path.toLocal8Bit().constData(), IN_OPEN);
    }
    TOpenWatch(const TOpenWatch &) = delete;
    TOpenWatch &operator=(const TOpenWatch &) = delete;
    ~TOpenWatch() {
        if (FDescriptor >= 0)
            close(FDescriptor);
    }
    bool Watching() const { return FDescriptor >= 0; }
    bool Opened() const {
        char events[4096];
        return read(FDescriptor, events, sizeof events) > 0;
    }

private:
    int FDescriptor;
};
