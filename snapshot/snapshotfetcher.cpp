#include "snapshotfetcher.h"

#include "camera.h"
#include "httpclient.h"
#include "snapshotpicture.h"

#include <QMetaObject>

#include <algorithm>

using namespace std::chrono_literals;

namespace {
// The whole request, body included; decoding comes on top.
constexpr auto kFetchLimit = 5000ms;
} // namespace

TSnapshotFetcher::TSnapshotFetcher(TCamera &camera, QObject *parent)
    : QObject(parent)
    , FCamera(camera) {}

TSnapshotFetcher::~TSnapshotFetcher() {
    {
        std::lock_guard lock(FLock);
        FStopping = true;
    }
    FCutOff.Set(std::chrono::steady_clock::now());
    FChanged.notify_one();
    if (FThread.joinable())
        FThread.join();
}

void TSnapshotFetcher::Fetch(int tag, QSize box) {
    TJob job{tag, box, FCamera.SnapshotUrl()};
    {
        std::lock_guard lock(FLock);
        const auto waiting = std::find_if(FJobs.begin(), FJobs.end(),
                                          [tag](const TJob &queued) { return queued.Tag == tag; });
        if (waiting != FJobs.end())
            *waiting = std::move(job);
        else
            FJobs.push_back(std::move(job));
    }
    FChanged.notify_one();
    // Only a camera whose picture is asked for gets a thread, not every one at start-up.
    if (!FThread.joinable())
        FThread = std::thread(&TSnapshotFetcher::Run, this);
}

bool TSnapshotFetcher::NextJob(TJob &job) {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return FStopping || !FJobs.empty(); });
    if (FStopping)
        return false;
    job = std::move(FJobs.front());
    FJobs.pop_front();
    return true;
}

void TSnapshotFetcher::Run() {
    // Its own memory of the camera's challenges, with the camera's login.
    THttpClient client(&FCutOff, &FCamera.Login());
    TJob job;
    while (NextJob(job)) {
        std::variant<TSnapshotPicture, TSnapshotFailure> result =
            TSnapshotFailure{TSnapshotFault::NoAddress, 0, {}};
        if (!job.Url.isEmpty()) {
            THttpBody body;
            body.MaxBytes = kSnapshotMaxBody;
            const THttpOutcome outcome = client.Get(job.Url, kFetchLimit, &body);
            if (FCutOff.Passed())
                break;
            result = SnapshotResult(outcome, body, job.Box);
        }
        {
            std::lock_guard lock(FLock);
            FResults.push_back({job.Tag, std::move(result)});
        }
        // Only the wake-up goes through Qt's queue, by name, so that no object
        // of ours crosses threads under Qt's locks, which ThreadSanitizer cannot
        // see; the result crosses under FLock. Dropped if the fetcher has gone.
        QMetaObject::invokeMethod(this, "DeliverNext", Qt::QueuedConnection);
    }
}

void TSnapshotFetcher::DeliverNext() {
    TResult result;
    {
        std::lock_guard lock(FLock);
        if (FResults.empty())
            return;
        result = std::move(FResults.front());
        FResults.pop_front();
    }
    if (const auto *picture = std::get_if<TSnapshotPicture>(&result.Outcome))
        emit Fetched(result.Tag, picture->Picture, picture->Jpeg);
    else // the text here, not on the worker: the language is the GUI thread's
        emit Failed(result.Tag, SnapshotFailureText(std::get<TSnapshotFailure>(result.Outcome)));
}
