#pragma once

#include "cutoff.h"
#include "mailbox.h"
#include "snapshotpicture.h"
#include "workerthread.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <deque>
#include <variant>

class TCamera;

// Fetches one camera's still picture on a thread and connections of its own,
// never through the camera's command queue: a download of any size delays
// no command. Nothing is fetched but what Fetch asks for.
class TSnapshotFetcher : public QObject {
    Q_OBJECT

public:
    // camera outlives the fetcher; its host and login are read at each fetch.
    explicit TSnapshotFetcher(TCamera &camera, QObject *parent = nullptr);
    ~TSnapshotFetcher() override; // ends a fetch in flight at once, joins the thread
    TSnapshotFetcher(const TSnapshotFetcher &) = delete;
    TSnapshotFetcher &operator=(const TSnapshotFetcher &) = delete;

    // Fetches the snapshot now: the picture scaled down to fit box with its
    // aspect ratio kept (never up), and that picture as a JPEG of at most
    // 64 KiB. tag comes back with the result (a preset number, a poll's
    // counter). A newer Fetch with the same tag replaces one not yet started.
    void Fetch(int tag, QSize box);

signals:
    void Fetched(int tag, const QImage &picture, const QByteArray &jpeg);
    void Failed(int tag, const QString &message); // one line, in the current language

private:
    struct TJob {
        int Tag = 0;
        QSize Box;
        QString Url; // empty: the host is no address
    };
    struct TResult {
        int Tag = 0;
        std::variant<TSnapshotPicture, TSnapshotFailure> Outcome;
    };
    void Run();
    bool NextJob(TJob &job); // false: the fetcher is going
    void Deliver(TResult &&result);

    TCamera &FCamera;
    TCutOff FCutOff; // set once, when the fetcher goes
    TMailbox<TResult> FResults;
    std::deque<TJob> FJobs; // under FWorker.Lock()
    TWorkerThread FWorker;  // started by the first Fetch
};
