#pragma once

#include "mailbox.h"
#include "presetpicturecache.h"
#include "workerthread.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// Reads a camera's preset pictures from the cache on a thread of its own, so
// that showing a camera with many pictures never holds the window. Only the
// newest request counts: one still waiting is replaced, one being read stops.
class TPresetPictureLoader : public QObject {
    Q_OBJECT

public:
    explicit TPresetPictureLoader(const QString &root, QObject *parent = nullptr);
    ~TPresetPictureLoader() override; // a read under way stops at its next picture; joins
    TPresetPictureLoader(const TPresetPictureLoader &) = delete;
    TPresetPictureLoader &operator=(const TPresetPictureLoader &) = delete;

    // Loaded follows with the ticket, unless a newer Load comes first.
    void Load(quint64 ticket, const QString &host, const QList<int> &presets);

signals:
    void Loaded(quint64 ticket, const QHash<int, QImage> &pictures); // by preset

private:
    struct TRequest {
        quint64 Ticket = 0;
        QString Host;
        QList<int> Presets;
    };
    struct TResult {
        quint64 Ticket = 0;
        QHash<int, QImage> Pictures;
    };
    void Run();
    bool NextRequest(TRequest &request); // false: the loader is going
    bool Superseded();                   // stopping, or a newer request waits

    const TPresetPictureCache FCache;
    TMailbox<TResult> FDone;
    std::optional<TRequest> FWaiting; // under FWorker.Lock()
    TWorkerThread FWorker;            // started by the first Load
};
