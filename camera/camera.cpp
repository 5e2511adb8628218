#include "camera.h"

#include "camerahost.h"
#include "errorline.h"
#include "httpclient.h"
#include "linkquestions.h"
#include "presetnumbers.h"

#include <algorithm>
#include <array>
#include <list>
#include <thread>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
constexpr uint kWorkerStackSize = 4 * 1024 * 1024;
// The budget of a close that nobody timed.
constexpr auto kShutdownBudget = std::chrono::seconds(5);
// A camera not heard from for this long is asked, at the next of the instants
// all cameras share; with the 2 s each question gets, a camera that goes away
// shows within about 6 s.
constexpr auto kProbeInterval = std::chrono::seconds(3);
constexpr auto kProbeInstants = std::chrono::seconds(1);
// A question that went out this much after its instant still keeps the next
// one on the shared instant 3 s on; one later than that waits for the one beyond.
constexpr auto kProbeLate = std::chrono::milliseconds(250);
// A stop waits behind an unanswered command no longer than the client waits
// for a connection.
constexpr auto kRescueAfter = std::chrono::seconds(3);

// The first of the instants that all cameras share at or after t: whole
// seconds of the monotonic clock, so no camera needs to know another and
// cameras asked together stay together.
std::chrono::steady_clock::time_point ProbeTick(std::chrono::steady_clock::time_point t) {
    const auto since = t.time_since_epoch();
    const auto ticks = (since + kProbeInstants - std::chrono::nanoseconds(1)) / kProbeInstants;
    return std::chrono::steady_clock::time_point(ticks * kProbeInstants);
}

const std::array kDirectionWords{u"up"_s,       u"down"_s,      u"left"_s,
                                 u"right"_s,    u"leftup"_s,    u"rightup"_s,
                                 u"leftdown"_s, u"rightdown"_s, u"ptzstop"_s};
const std::array kZoomWords{u"in"_s, u"out"_s, u"stop"_s};
const std::array kFocusWords{u"in"_s, u"out"_s, u"stop"_s};

QString UrlPrefix(const QString &host) {
    return u"http://" % host % u"/cgi-bin/";
}

template <typename Words> QString WordOf(const Words &words, int code) {
    return code >= 0 && code < int(words.size()) ? words[code] : QString();
}

// The parameters of a camera command URL after "ptzcmd&", empty for any other URL.
QStringView PtzParameters(const QString &url) {
    static const QString marker = u"/cgi-bin/ptzctrl.cgi?ptzcmd&"_s;
    const qsizetype at = url.indexOf(marker);
    return at < 0 ? QStringView() : QStringView(url).sliced(at + marker.size());
}

bool IsCommand(QStringView parameters, QStringView word) {
    return parameters.startsWith(word) &&
           (parameters.size() == word.size() || parameters[word.size()] == u'&');
}

// The group that a command moves or stops, nullopt for any other command.
std::optional<TCommandSlot> GroupOf(const QString &url) {
    const QStringView parameters = PtzParameters(url);
    for (const QString &word : kDirectionWords)
        if (IsCommand(parameters, word))
            return TCommandSlot::PanTilt;
    for (const QString &word : kZoomWords)
        if (IsCommand(parameters, QString(u"zoom"_s + word)))
            return TCommandSlot::Zoom;
    for (const QString &word : kFocusWords)
        if (IsCommand(parameters, QString(u"focus"_s + word)))
            return TCommandSlot::Focus;
    return std::nullopt;
}

// Scheme, host and port: which camera a URL goes to.
QStringView CameraOf(const QString &url) {
    const qsizetype scheme = url.indexOf(u"://");
    const qsizetype path = scheme < 0 ? -1 : url.indexOf(u'/', scheme + 3);
    return path < 0 ? QStringView(url) : QStringView(url).first(path);
}

// The group that a stop command stops, nullopt for any other command.
std::optional<TCommandSlot> StopGroupOf(const QString &url) {
    const QStringView parameters = PtzParameters(url);
    if (IsCommand(parameters, u"ptzstop"))
        return TCommandSlot::PanTilt;
    if (IsCommand(parameters, u"zoomstop"))
        return TCommandSlot::Zoom;
    if (IsCommand(parameters, u"focusstop"))
        return TCommandSlot::Focus;
    return std::nullopt;
}
} // namespace

QString NotSentMessage(int count) {
    return (count == 1 ? u"%1 command not sent: the camera did not answer"_s
                       : u"%1 commands not sent: the camera did not answer"_s)
        .arg(count);
}

std::optional<int> NotSentCount(QStringView message) {
    const qsizetype space = message.indexOf(u' ');
    bool ok = false;
    const int count = space > 0 ? message.first(space).toInt(&ok) : 0;
    if (!ok || count < 0 || message != NotSentMessage(count))
        return std::nullopt;
    return count;
}

std::optional<int> StoredPresetOf(const QString &url) {
    const QStringView parameters = PtzParameters(url);
    if (!parameters.startsWith(u"posset&"))
        return std::nullopt;
    bool ok = false;
    const int preset = parameters.sliced(7).toInt(&ok);
    return ok ? std::optional(preset) : std::nullopt;
}

TCameraLink NextLink(const TCameraLink &link, TLinkOutcome outcome, const QTime &now) {
    switch (outcome) {
    case TLinkOutcome::Refused:
        return {TCameraLink::Refused, QTime()};
    case TLinkOutcome::Unsupported:
        return {TCameraLink::Unsupported, QTime()};
    case TLinkOutcome::Answered:
        // A 401 to a question without credentials is no sign they work now.
        if (link.State == TCameraLink::Refused || link.State == TCameraLink::Unsupported)
            return link;
        [[fallthrough]];
    case TLinkOutcome::Succeeded:
        return {TCameraLink::Answering, QTime()};
    case TLinkOutcome::NoAnswer:
        break;
    }
    if (link.State == TCameraLink::NoAnswer)
        return link;
    return {TCameraLink::NoAnswer, now};
}

namespace {
TLinkOutcome LinkOutcomeOf(const THttpOutcome &outcome) {
    if (outcome.refused)
        return TLinkOutcome::Refused;
    if (outcome.unsupported)
        return TLinkOutcome::Unsupported;
    if (!outcome.error)
        return TLinkOutcome::Succeeded;
    return outcome.answered ? TLinkOutcome::Answered : TLinkOutcome::NoAnswer;
}
} // namespace

TCamera::TCamera(const QString &host)
    : FHost(host)
    , FUrlHost(CameraUrlHost(host)) {
    {
        std::lock_guard lock(FErrorLock);
        TakeHost();
    }
    FWorker = std::make_unique<THttpCommandThread>(this);
    FQuestions = TLinkQuestions::Shared();
    FQuestions->Add(this);
}

TCamera::~TCamera() {
    Shutdown(std::chrono::steady_clock::now() + kShutdownBudget);
    FWorker.reset();
}

void TCamera::BeginShutdown(std::chrono::steady_clock::time_point deadline) {
    if (FShutDown)
        return;
    FShutDown = true;
    FWorker->SetCutOff(deadline);
    FWorker->RequestStop();
    // A question in flight ends at once: it takes nothing of the close's budget.
    FQuestions->Remove(this);
}

void TCamera::Shutdown(std::chrono::steady_clock::time_point deadline) {
    BeginShutdown(deadline);
    // Every wait of the worker ends at the cut-off, so this one does too.
    FWorker->wait();
}

QString TCamera::Host() const {
    return FHost;
}

void TCamera::SetHost(const QString &host) {
    if (host == FHost)
        return;
    FHost = host;
    FUrlHost = CameraUrlHost(host);
    FLogin.Forget();
    {
        std::lock_guard lock(FErrorLock);
        TakeHost();
    }
    FQuestions->Wake();
}

QString TCamera::SnapshotUrl() const {
    return CameraSnapshotUrl(FHost);
}

void TCamera::TakeHost() {
    FLinkPrefix = UrlPrefix(FUrlHost.value_or(FHost));
    FLink = FUrlHost ? TCameraLink() : TCameraLink{TCameraLink::Invalid, QTime()};
    FRecovered = false;
    FProbeUrl = FUrlHost ? UrlPrefix(*FUrlHost) + u"param.cgi?get_device_conf"_s : QString();
    // The new camera is asked at the next shared instant, as after a command.
    FLastContact = std::chrono::steady_clock::now();
    FProbeNotBefore.reset();
}

void TCamera::SetUser(const QString &user) {
    FLogin.SetUser(user);
    LoginChanged();
}

void TCamera::SetPassword(const QString &password) {
    FLogin.SetPassword(password);
    LoginChanged();
}

void TCamera::LoginChanged() {
    // The refusal was of the login before: the next reply tells about this one.
    {
        std::lock_guard lock(FErrorLock);
        if (FLink.State == TCameraLink::Refused || FLink.State == TCameraLink::Unsupported)
            FLink = TCameraLink();
    }
    // A question may wait for the password.
    FQuestions->Wake();
}

const TCameraLogin &TCamera::Login() const {
    return FLogin;
}

void TCamera::SetWatching(bool watching) {
    {
        std::lock_guard lock(FErrorLock);
        FWatching = watching;
    }
    FQuestions->Wake();
}

void TCamera::SetAskBeforeCommand(bool ask) {
    {
        std::lock_guard lock(FErrorLock);
        FAskBeforeCommand = ask;
    }
    FQuestions->Wake();
}

bool TCamera::Fast() const {
    return FFast;
}

void TCamera::SetFast(bool fast) {
    FFast = fast;
}

void TCamera::SetSpeeds(const TPadSpeeds &speeds) {
    FSpeeds = speeds;
}

void TCamera::PanTilt(int code) {
    const QString word = DirectionWord(code);
    if (word.isEmpty())
        return;
    SendPtzCmd({word, PanSpeed(), TiltSpeed()});
}

void TCamera::Zoom(int code) {
    const QString word = ZoomWord(code);
    if (word.isEmpty())
        return;
    SendPtzCmd({u"zoom"_s + word, ZoomSpeed()});
}

void TCamera::Focus(int code) {
    const QString word = FocusWord(code);
    if (word.isEmpty())
        return;
    SendPtzCmd({u"focus"_s + word, FocusSpeed()});
}

void TCamera::GotoPreset(int n) {
    if (!IsOfferedPreset(n))
        return;
    SendPtzCmd({u"poscall"_s, QString::number(n)});
}

void TCamera::PanTiltAt(int code, int panSpeed, int tiltSpeed) {
    const QString word = DirectionWord(code);
    if (word.isEmpty())
        return;
    // The stop is the pad's very own, whatever speeds come with it.
    const bool stop = code == PanTiltStop;
    SendCgiLatest(TCommandSlot::PanTilt, u"ptzctrl.cgi"_s, u"ptzcmd"_s,
                  {word, stop ? PanSpeed() : QString::number(panSpeed),
                   stop ? TiltSpeed() : QString::number(tiltSpeed)});
}

void TCamera::ZoomAt(int code, int speed) {
    const QString word = ZoomWord(code);
    if (word.isEmpty())
        return;
    SendCgiLatest(TCommandSlot::Zoom, u"ptzctrl.cgi"_s, u"ptzcmd"_s,
                  {u"zoom"_s + word, code == ZoomStop ? ZoomSpeed() : QString::number(speed)});
}

void TCamera::FocusAt(int code, int speed) {
    const QString word = FocusWord(code);
    if (word.isEmpty())
        return;
    SendCgiLatest(TCommandSlot::Focus, u"ptzctrl.cgi"_s, u"ptzcmd"_s,
                  {u"focus"_s + word, code == FocusStop ? FocusSpeed() : QString::number(speed)});
}

void TCamera::StorePreset(int n) {
    if (!IsOfferedPreset(n))
        return;
    SendPtzCmd({u"posset"_s, QString::number(n)});
}

void TCamera::Home() {
    SendPtzCmd({u"home"_s});
}

void TCamera::SendPtzCmd(const QStringList &params) {
    SendPtzCtrl(u"ptzcmd"_s, params);
}

void TCamera::SendPtzCtrl(const QString &command, const QStringList &params) {
    SendCgi(u"ptzctrl.cgi"_s, command, params);
}

void TCamera::SendCgi(const QString &script, const QString &command, const QStringList &params) {
    if (FShutDown)
        return;
    if (!FUrlHost) {
        // Nothing is sent to an address that could reach somewhere else.
        AddError(ErrorLine(ErrorClockNow(), InvalidCameraAddress(FHost)));
        return;
    }
    FWorker->PushUrl(BuildUrl(script, command, params));
    Queued();
}

void TCamera::SendCgiLatest(TCommandSlot slot, const QString &script, const QString &command,
                            const QStringList &params) {
    if (FShutDown)
        return;
    if (!FUrlHost) {
        AddError(ErrorLine(ErrorClockNow(), InvalidCameraAddress(FHost)));
        return;
    }
    FWorker->PushLatest(slot, BuildUrl(script, command, params));
    Queued();
}

void TCamera::Queued() {
    // Only this thread sets it: read without the lock.
    if (FCommandQueued)
        return;
    {
        std::lock_guard lock(FErrorLock);
        FCommandQueued = true;
        FLastContact = std::chrono::steady_clock::now();
    }
    FQuestions->Wake();
}

QString TCamera::BuildUrl(const QString &script, const QString &command,
                          const QStringList &params) const {
    QString url = UrlPrefix(*FUrlHost) % script % u'?' % command;
    for (const QString &param : params)
        url += u'&' % param;
    return url;
}

void TCamera::AddError(const QString &line) {
    std::lock_guard lock(FErrorLock);
    FErrors.append(line);
}

void TCamera::AddOutcome(const QString &url, TLinkOutcome outcome) {
    const std::optional<int> stored =
        outcome == TLinkOutcome::Succeeded ? StoredPresetOf(url) : std::nullopt;
    std::lock_guard lock(FErrorLock);
    if (stored)
        FStoredPresets.append(*stored);
    if (url.startsWith(FLinkPrefix)) {
        FLastContact = std::chrono::steady_clock::now();
        UpdateLink(outcome);
    }
}

void TCamera::AddProbeOutcome(const QString &url, TLinkOutcome outcome) {
    std::lock_guard lock(FErrorLock);
    if (url.startsWith(FLinkPrefix))
        UpdateLink(outcome);
}

void TCamera::UpdateLink(TLinkOutcome outcome) {
    // Only a failure is stamped: reading the clock asks the system for the
    // time zone, which would cost every answered command a system call.
    const bool answered = outcome != TLinkOutcome::NoAnswer;
    const TCameraLink next = NextLink(FLink, outcome, answered ? QTime() : ErrorClockNow());
    // The failures before the camera came back are over.
    if (FLink.State == TCameraLink::NoAnswer && next.State == TCameraLink::Answering) {
        FErrors.clear();
        FRecovered = true;
    }
    FLink = next;
}

TCamera::TProbeTurn TCamera::NextProbe() {
    std::lock_guard lock(FErrorLock);
    if (!FWatching || !(FCommandQueued || FAskBeforeCommand) || FProbeUrl.isEmpty())
        return {};
    const auto now = std::chrono::steady_clock::now();
    // A camera that answers its commands is asked nothing; one not heard from
    // for longer (not watched meanwhile) is asked at once.
    const auto due = std::max(ProbeTick(FLastContact + kProbeInterval - kProbeLate),
                              FProbeNotBefore.value_or(std::chrono::steady_clock::time_point()));
    if (now < due)
        return {QString(), due};
    FLastContact = now;
    FProbeNotBefore = ProbeTick(now + kProbeInterval - kProbeLate);
    return {FProbeUrl, std::nullopt};
}

TCameraLink TCamera::Link() {
    std::lock_guard lock(FErrorLock);
    return FLink;
}

bool TCamera::TakeRecovery() {
    std::lock_guard lock(FErrorLock);
    return std::exchange(FRecovered, false);
}

void TCamera::FetchStoredPresets(QList<int> *dest) {
    std::lock_guard lock(FErrorLock);
    dest->swap(FStoredPresets);
    FStoredPresets.clear();
}

void TCamera::FetchErrors(QStringList *dest) {
    if (!dest)
        return;
    std::lock_guard lock(FErrorLock);
    dest->swap(FErrors);
    FErrors.clear();
}

QString TCamera::DirectionWord(int code) {
    return WordOf(kDirectionWords, code);
}

QString TCamera::ZoomWord(int code) {
    return WordOf(kZoomWords, code);
}

QString TCamera::FocusWord(int code) {
    return WordOf(kFocusWords, code);
}

QString TCamera::PanSpeed() const {
    return QString::number((FFast ? FSpeeds.Fast : FSpeeds.Slow).Pan);
}

QString TCamera::TiltSpeed() const {
    return QString::number((FFast ? FSpeeds.Fast : FSpeeds.Slow).Tilt);
}

QString TCamera::ZoomSpeed() const {
    return QString::number((FFast ? FSpeeds.Fast : FSpeeds.Slow).Zoom);
}

QString TCamera::FocusSpeed() const {
    return QString::number((FFast ? FSpeeds.Fast : FSpeeds.Slow).Focus);
}

THttpCommandThread::THttpCommandThread(TCamera *owner)
    : FOwner(owner) {
    setStackSize(kWorkerStackSize);
    // Last: the thread must find every field in place.
    start();
}

THttpCommandThread::~THttpCommandThread() {
    RequestStop();
    wait();
    std::lock_guard ended(FRunning);
}

void THttpCommandThread::PushUrl(const QString &url) {
    bool rescueDue = false;
    {
        std::lock_guard lock(FQueueLock);
        FQueue.push_back({url, std::nullopt});
        rescueDue = RescueDue();
    }
    WakeAfterPush(rescueDue);
}

void THttpCommandThread::PushLatest(TCommandSlot slot, const QString &url) {
    bool rescueDue = false;
    {
        std::lock_guard lock(FQueueLock);
        // At most one entry per slot waits; everything around it keeps its place.
        const auto waiting = std::find_if(FQueue.begin(), FQueue.end(),
                                          [slot](const TQueued &q) { return q.Slot == slot; });
        if (waiting != FQueue.end())
            waiting->Url = url;
        else
            FQueue.push_back({url, slot});
        rescueDue = RescueDue();
    }
    WakeAfterPush(rescueDue);
}

bool THttpCommandThread::RescueDue() const {
    return FInFlight && std::chrono::steady_clock::now() >= FInFlight->Since + kRescueAfter;
}

void THttpCommandThread::WakeAfterPush(bool rescueDue) {
    // The worker first: the rescuer's wake-up must not come before it.
    FWakeEvent.Set();
    // Until the command in flight is overdue the rescuer's own timer wakes
    // it; a push before then is nothing to it.
    if (rescueDue)
        FRescueChanged.notify_all();
}

void THttpCommandThread::SetCutOff(std::chrono::steady_clock::time_point at) {
    FCutOff.Set(at);
    WakeRescuer();
    FWakeEvent.Set();
}

void THttpCommandThread::RequestStop() {
    FStopRequested.store(true);
    WakeRescuer();
    FWakeEvent.Set();
}

void THttpCommandThread::WakeRescuer() {
    // Through the lock: the rescuer looks at the flags under it, so it is
    // either before its look or waiting.
    { const std::lock_guard lock(FQueueLock); }
    FRescueChanged.notify_all();
}

int THttpCommandThread::DropUnsafe(const QString &timedOut, bool &kept) {
    // What waits for another camera was not held up by this one.
    const QStringView camera = CameraOf(timedOut);
    // Indexed by group: where its newest stop waits.
    std::array<std::optional<size_t>, 3> newestStop;
    for (size_t i = 0; i < FQueue.size(); ++i)
        if (const std::optional<TCommandSlot> group = StopGroupOf(FQueue[i].Url);
            group && CameraOf(FQueue[i].Url) == camera)
            newestStop[size_t(*group)] = i;
    std::deque<TQueued> left;
    for (size_t i = 0; i < FQueue.size(); ++i)
        if (CameraOf(FQueue[i].Url) != camera ||
            std::find(newestStop.begin(), newestStop.end(), i) != newestStop.end())
            left.push_back(std::move(FQueue[i]));
    const int dropped = int(FQueue.size() - left.size());
    kept = std::any_of(newestStop.begin(), newestStop.end(),
                       [](const std::optional<size_t> &at) { return at.has_value(); });
    FQueue.swap(left);
    return dropped;
}

std::optional<QString> THttpCommandThread::TakeRescue() {
    // Another camera's stop has nothing to overtake.
    const QStringView camera = FInFlight->Camera;
    std::array<std::optional<size_t>, 3> newestStop;
    for (size_t i = 0; i < FQueue.size(); ++i)
        if (const std::optional<TCommandSlot> group = StopGroupOf(FQueue[i].Url);
            group && CameraOf(FQueue[i].Url) == camera)
            newestStop[size_t(*group)] = i;
    std::optional<size_t> first;
    for (const std::optional<size_t> &at : newestStop)
        if (at && (!first || *at < *first))
            first = at;
    if (!first)
        return std::nullopt;
    // What of its group waits before the stop would only come after it.
    const std::optional<TCommandSlot> group = GroupOf(FQueue[*first].Url);
    QString url = std::move(FQueue[*first].Url);
    std::deque<TQueued> left;
    for (size_t i = 0; i < FQueue.size(); ++i) {
        if (i == *first)
            continue;
        if (i < *first && GroupOf(FQueue[i].Url) == group && CameraOf(FQueue[i].Url) == camera)
            ++FRescueDropped;
        else
            left.push_back(std::move(FQueue[i]));
    }
    FQueue.swap(left);
    return url;
}

void THttpCommandThread::RescueStops() {
    std::list<TRescue> rescues;
    std::unique_lock lock(FQueueLock);
    for (;;) {
        std::vector<std::thread> ended;
        for (auto rescue = rescues.begin(); rescue != rescues.end();) {
            if (rescue->Done) {
                ended.push_back(std::move(rescue->Thread));
                rescue = rescues.erase(rescue);
            } else {
                ++rescue;
            }
        }
        if (!ended.empty()) {
            lock.unlock();
            for (std::thread &thread : ended)
                thread.join();
            lock.lock();
            continue;
        }
        if (FRunEnding && rescues.empty())
            break;
        const auto now = std::chrono::steady_clock::now();
        const std::optional<std::chrono::steady_clock::time_point> cutOff = FCutOff.At();
        std::optional<std::chrono::steady_clock::time_point> wake;
        for (TRescue &rescue : rescues) {
            if (rescue.CutOff.At())
                continue;
            if (rescue.Written && FStopRequested.load())
                rescue.CutOff.Set(now);
            else if (cutOff && now >= *cutOff)
                rescue.CutOff.Set(*cutOff);
            else if (cutOff)
                wake = cutOff;
        }
        // One at a time: the next stop's connection opens after this one's.
        if (!FRunEnding && FUnwrittenRescues == 0 && FInFlight) {
            const auto due = FInFlight->Since + kRescueAfter;
            if (now < due) {
                wake = wake ? std::min(*wake, due) : due;
            } else if (std::optional<QString> url = TakeRescue()) {
                TRescue &rescue = rescues.emplace_back();
                ++FUnwrittenRescues;
                try {
                    rescue.Thread =
                        std::thread([this, stop = *url, &rescue] { SendRescued(stop, rescue); });
                } catch (const std::system_error &) {
                    // No thread to send it: it waits its turn in the queue again.
                    rescues.pop_back();
                    --FUnwrittenRescues;
                    FQueue.push_front({*url, std::nullopt});
                    const auto since = FInFlight->Since;
                    FRescueChanged.wait(lock, [&] {
                        return FRunEnding || !FInFlight || FInFlight->Since != since;
                    });
                }
                continue;
            }
        }
        if (wake)
            FRescueChanged.wait_until(lock, *wake);
        else
            FRescueChanged.wait(lock);
    }
}

void THttpCommandThread::SendRescued(const QString &url, TRescue &rescue) {
    THttpClient client(&rescue.CutOff, FOwner ? &FOwner->Login() : nullptr);
    const auto wrote = [this, &rescue] {
        {
            std::lock_guard lock(FQueueLock);
            if (std::exchange(rescue.Written, true))
                return;
            --FUnwrittenRescues;
        }
        FRescueChanged.notify_all();
    };
    client.SetOnSent(wrote);
    const THttpOutcome outcome = client.Get(url);
    wrote();
    if (FOwner) {
        FOwner->AddOutcome(url, LinkOutcomeOf(outcome));
        if (outcome.error)
            FOwner->AddError(ErrorLine(ErrorClockNow(), *outcome.error));
    }
    {
        std::lock_guard lock(FQueueLock);
        rescue.Done = true;
    }
    FRescueChanged.notify_all();
}

bool THttpCommandThread::PopUrl(QString &url) {
    url.clear();
    {
        std::unique_lock lock(FQueueLock);
        FRescueChanged.wait(lock, [this] { return FUnwrittenRescues == 0; });
        if (FQueue.empty())
            return false;
        url = std::move(FQueue.front().Url);
        FQueue.pop_front();
        FInFlight = TInFlight{CameraOf(url).toString(), std::chrono::steady_clock::now()};
    }
    FRescueChanged.notify_all();
    return true;
}

void THttpCommandThread::run() {
    std::lock_guard running(FRunning);
    THttpClient client(&FCutOff, FOwner ? &FOwner->Login() : nullptr);
    std::optional<std::thread> rescuer;
    try {
        rescuer.emplace([this] { RescueStops(); });
    } catch (const std::system_error &) {
        // Without it stops wait their turn, as they always could.
    }
    QString url;
    int notSent = 0; // told once the stop that went in their place has ended
    for (;;) {
        if (FCutOff.Passed()) {
            break;
        } else if (PopUrl(url)) {
            const THttpOutcome outcome = client.Get(url);
            int dropped = 0;
            bool kept = false;
            {
                std::lock_guard lock(FQueueLock);
                FInFlight.reset();
                // Decided with the end of the request: only what was queued
                // before it goes. What comes from now on, the lamp red or
                // not, is sent.
                if (outcome.timedOut && !outcome.answered)
                    dropped = DropUnsafe(url, kept);
                dropped += std::exchange(FRescueDropped, 0);
            }
            // The link first: whoever sees the error line sees the link it left.
            if (FOwner)
                FOwner->AddOutcome(url, LinkOutcomeOf(outcome));
            if (outcome.error && FOwner)
                FOwner->AddError(ErrorLine(ErrorClockNow(), *outcome.error));
            // A camera that cannot be reached now would only hold up the close.
            if (outcome.error && !outcome.answered && FStopRequested.load() && FCutOff.At())
                break;
            // After that stop's own outcome: a camera that answered it again
            // drops the older lines, and this one must still be seen.
            if (notSent && FOwner)
                FOwner->AddError(ErrorLine(ErrorClockNow(), NotSentMessage(notSent)));
            notSent = 0;
            // What waited meanwhile would reach the camera long after it was meant.
            if (kept)
                notSent = dropped;
            else if (dropped && FOwner)
                FOwner->AddError(ErrorLine(ErrorClockNow(), NotSentMessage(dropped)));
        } else if (FStopRequested.load()) {
            break;
        } else {
            FWakeEvent.Wait();
        }
    }
    {
        std::lock_guard lock(FQueueLock);
        FRunEnding = true;
    }
    FRescueChanged.notify_all();
    if (rescuer)
        rescuer->join();
}
