#include "snapshotfetcher.h"

#include "camera.h"
#include "httpclient.h"
#include "snapshotpicture.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace {
// The whole request, body included; decoding comes on top.
constexpr auto kFetchLimit = 5000ms;
} // namespace

TSnapshotFetcher::TSnapshotFetcher(TCamera &camera, QObject *parent)
    : QObject(parent)
    , FCamera(camera)
    , FResults(TMailboxKind::Queue, thread(),
               [this](TResult &&result) { Deliver(std::move(result)); }) {}

TSnapshotFetcher::~TSnapshotFetcher() {
    FCutOff.Set(std::chrono::steady_clock::now());
    FWorker.Join();
}

void TSnapshotFetcher::Fetch(int tag, QSize box) {
    TJob job{tag, box, FCamera.SnapshotUrl()};
    {
        std::lock_guard lock(FWorker.Lock());
        const auto waiting = std::find_if(FJobs.begin(), FJobs.end(),
                                          [tag](const TJob &queued) { return queued.Tag == tag; });
        if (waiting != FJobs.end())
            *waiting = std::move(job);
        else
            FJobs.push_back(std::move(job));
    }
    FWorker.Wake();
    // Only a camera whose picture is asked for gets a thread, not every one at start-up.
    if (!FWorker.Started())
        FWorker.Start([this] { Run(); });
}

bool TSnapshotFetcher::NextJob(TJob &job) {
    std::unique_lock lock(FWorker.Lock());
    if (!FWorker.Wait(lock, [this] { return !FJobs.empty(); }))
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
        FResults.Post({job.Tag, std::move(result)});
    }
}

void TSnapshotFetcher::Deliver(TResult &&result) {
    if (const auto *picture = std::get_if<TSnapshotPicture>(&result.Outcome))
        emit Fetched(result.Tag, picture->Picture, picture->Jpeg);
    else // the text here, not on the worker: the language is the GUI thread's
        emit Failed(result.Tag, SnapshotFailureText(std::get<TSnapshotFailure>(result.Outcome)));
}
