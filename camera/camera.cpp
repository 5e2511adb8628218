#include "camera.h"

#include "mailbox.h"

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

// Scheme, host and port: the camera every command to host goes to.
QString CameraOrigin(const QString &host) {
    return u"http://"_s + host;
}

QString UrlPrefix(const QString &host) {
    return CameraOrigin(host) + u"/cgi-bin/"_s;
}

template <typename Words> QString WordOf(const Words &words, int code) {
    return code >= 0 && code < int(words.size()) ? words[code] : QString();
}

bool MovesOrStops(const TCameraCommand &command, TMotionGroup group) {
    return (command.Kind == TCameraCommand::Move || command.Kind == TCameraCommand::Stop) &&
           command.Group == group;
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

TCameraCommand MotionCommand(TMotionCode code, const QString &camera, const QString &target) {
    return {camera, target, IsStop(code) ? TCameraCommand::Stop : TCameraCommand::Move,
            GroupOf(code)};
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
    FWorker->Join();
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
    Announce();
    FQuestions->Wake();
}

QString TCamera::SnapshotUrl() const {
    return CameraSnapshotUrl(FHost);
}

void TCamera::TakeHost() {
    FLinkCamera = CameraOrigin(FUrlHost.value_or(FHost));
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
    bool changed = false;
    {
        std::lock_guard lock(FErrorLock);
        changed = FLink.State == TCameraLink::Refused || FLink.State == TCameraLink::Unsupported;
        if (changed)
            FLink = TCameraLink();
    }
    if (changed)
        Announce();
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

void TCamera::PanTilt(TPanTiltCode code) {
    const QString word = WordOf(kDirectionWords, code);
    if (!word.isEmpty())
        SendPtz(MotionCommand(code, {}, {}), {word, PanSpeed(), TiltSpeed()});
}

void TCamera::Zoom(TZoomCode code) {
    const QString word = WordOf(kZoomWords, code);
    if (!word.isEmpty())
        SendPtz(MotionCommand(code, {}, {}), {u"zoom"_s + word, ZoomSpeed()});
}

void TCamera::Focus(TFocusCode code) {
    const QString word = WordOf(kFocusWords, code);
    if (!word.isEmpty())
        SendPtz(MotionCommand(code, {}, {}), {u"focus"_s + word, FocusSpeed()});
}

void TCamera::GotoPreset(int n) {
    if (IsOfferedPreset(n))
        SendPtz({{}, {}, TCameraCommand::RecallPreset, {}, n}, {u"poscall"_s, QString::number(n)});
}

void TCamera::PanTiltAt(TPanTiltCode code, int panSpeed, int tiltSpeed) {
    const QString word = WordOf(kDirectionWords, code);
    if (word.isEmpty())
        return;
    // The stop is the pad's very own, whatever speeds come with it.
    const bool stop = code == PanTiltStop;
    SendPtz(MotionCommand(code, {}, {}),
            {word, stop ? PanSpeed() : QString::number(panSpeed),
             stop ? TiltSpeed() : QString::number(tiltSpeed)},
            true);
}

void TCamera::ZoomAt(TZoomCode code, int speed) {
    const QString word = WordOf(kZoomWords, code);
    if (!word.isEmpty())
        SendPtz(MotionCommand(code, {}, {}),
                {u"zoom"_s + word, code == ZoomStop ? ZoomSpeed() : QString::number(speed)}, true);
}

void TCamera::FocusAt(TFocusCode code, int speed) {
    const QString word = WordOf(kFocusWords, code);
    if (!word.isEmpty())
        SendPtz(MotionCommand(code, {}, {}),
                {u"focus"_s + word, code == FocusStop ? FocusSpeed() : QString::number(speed)},
                true);
}

void TCamera::StorePreset(int n) {
    if (IsOfferedPreset(n))
        SendPtz({{}, {}, TCameraCommand::StorePreset, {}, n}, {u"posset"_s, QString::number(n)});
}

void TCamera::Home() {
    SendPtz({}, {u"home"_s});
}

void TCamera::SendPtzCtrl(const QString &command, const QStringList &params) {
    SendCgi(u"ptzctrl.cgi"_s, command, params);
}

void TCamera::SendCgi(const QString &script, const QString &command, const QStringList &params) {
    Send({}, script, command, params, false);
}

void TCamera::SendPtz(TCameraCommand command, const QStringList &params, bool latest) {
    Send(std::move(command), u"ptzctrl.cgi"_s, u"ptzcmd"_s, params, latest);
}

void TCamera::Send(TCameraCommand command, const QString &script, const QString &name,
                   const QStringList &params, bool latest) {
    if (FShutDown)
        return;
    if (!FUrlHost) {
        // Nothing is sent to an address that could reach somewhere else.
        AddError(ErrorLine(ErrorClockNow(), InvalidCameraAddress(FHost)));
        return;
    }
    // Only this thread writes it: read without the lock.
    command.Camera = FLinkCamera;
    command.Target = u"/cgi-bin/"_s % script % u'?' % name;
    for (const QString &param : params)
        command.Target += u'&' % param;
    if (latest)
        FWorker->PushLatest(command);
    else
        FWorker->Push(command);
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

void TCamera::AddError(const QString &line) {
    {
        std::lock_guard lock(FErrorLock);
        FErrors.append(line);
    }
    Announce();
}

void TCamera::WatchNews(QThread *consumer, std::function<void()> news) {
    FNews = std::make_unique<TMailbox<char>>(TMailboxKind::LatestOnly, consumer,
                                             [news = std::move(news)](char &&) { news(); });
    FNewsBox.store(FNews.get(), std::memory_order_release);
}

void TCamera::Announce() {
    if (TMailbox<char> *news = FNewsBox.load(std::memory_order_acquire))
        news->Post(0);
}

void TCamera::AddOutcome(const TCameraCommand &command, TLinkOutcome outcome) {
    bool news = false;
    {
        std::lock_guard lock(FErrorLock);
        if (command.Kind == TCameraCommand::StorePreset && outcome == TLinkOutcome::Succeeded) {
            FStoredPresets.append(command.Preset);
            news = true;
        }
        if (command.Camera == FLinkCamera) {
            FLastContact = std::chrono::steady_clock::now();
            news = UpdateLink(outcome) || news;
        }
    }
    if (news)
        Announce();
}

void TCamera::AddProbeOutcome(const QString &url, TLinkOutcome outcome) {
    bool changed = false;
    {
        std::lock_guard lock(FErrorLock);
        // One asked of a host replaced since tells nothing.
        changed = url == FProbeUrl && UpdateLink(outcome);
    }
    if (changed)
        Announce();
}

bool TCamera::UpdateLink(TLinkOutcome outcome) {
    // Only a failure is stamped: reading the clock asks the system for the
    // time zone, which would cost every answered command a system call.
    const bool answered = outcome != TLinkOutcome::NoAnswer;
    const TCameraLink next = NextLink(FLink, outcome, answered ? QTime() : ErrorClockNow());
    // The failures before the camera came back are over.
    if (FLink.State == TCameraLink::NoAnswer && next.State == TCameraLink::Answering) {
        FErrors.clear();
        FRecovered = true;
    }
    return std::exchange(FLink, next) != next;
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
    : FOwner(owner)
    , FWorker(kWorkerStackSize) {
    // Last: the thread must find every field in place.
    FWorker.Start([this] { Run(); });
}

THttpCommandThread::~THttpCommandThread() {
    RequestStop();
    Join();
}

void THttpCommandThread::Join() {
    FWorker.Join();
}

bool THttpCommandThread::JoinUntil(std::chrono::steady_clock::time_point at) {
    return FWorker.JoinUntil(at);
}

bool THttpCommandThread::Running() const {
    return FWorker.Running();
}

void THttpCommandThread::Push(const TCameraCommand &command) {
    bool rescueDue = false;
    {
        std::lock_guard lock(FWorker.Lock());
        FQueue.push_back({command, false});
        rescueDue = RescueDue();
    }
    WakeAfterPush(rescueDue);
}

void THttpCommandThread::PushLatest(const TCameraCommand &command) {
    bool rescueDue = false;
    {
        std::lock_guard lock(FWorker.Lock());
        // At most one entry per group waits; everything around it keeps its place.
        const auto waiting =
            std::find_if(FQueue.begin(), FQueue.end(), [&command](const TQueued &q) {
                return q.Latest && q.Command.Group == command.Group;
            });
        if (waiting != FQueue.end())
            waiting->Command = command;
        else
            FQueue.push_back({command, true});
        rescueDue = RescueDue();
    }
    WakeAfterPush(rescueDue);
}

bool THttpCommandThread::RescueDue() const {
    return FInFlight && std::chrono::steady_clock::now() >= FInFlight->Since + kRescueAfter;
}

void THttpCommandThread::WakeAfterPush(bool rescueDue) {
    // The worker first: the rescuer's wake-up must not come before it.
    FWorker.Wake();
    // Until the command in flight is overdue the rescuer's own timer wakes
    // it; a push before then is nothing to it.
    if (rescueDue)
        FRescueChanged.notify_all();
}

void THttpCommandThread::SetCutOff(std::chrono::steady_clock::time_point at) {
    FCutOff.Set(at);
    WakeRescuer();
    FWorker.Wake();
}

void THttpCommandThread::RequestStop() {
    // Set under the queue lock, so the rescuer either sees it at its next
    // look or is waiting.
    FWorker.Stop();
    FRescueChanged.notify_all();
}

void THttpCommandThread::WakeRescuer() {
    // Through the lock: the rescuer looks at the flags under it, so it is
    // either before its look or waiting.
    { const std::lock_guard lock(FWorker.Lock()); }
    FRescueChanged.notify_all();
}

int THttpCommandThread::DropUnsafe(const QString &camera, bool &kept) {
    // What waits for another camera was not held up by this one.
    // Indexed by group: where its newest stop waits.
    std::array<std::optional<size_t>, 3> newestStop;
    for (size_t i = 0; i < FQueue.size(); ++i)
        if (const TCameraCommand &command = FQueue[i].Command;
            command.Kind == TCameraCommand::Stop && command.Camera == camera)
            newestStop[size_t(command.Group)] = i;
    std::deque<TQueued> left;
    for (size_t i = 0; i < FQueue.size(); ++i)
        if (FQueue[i].Command.Camera != camera ||
            std::find(newestStop.begin(), newestStop.end(), i) != newestStop.end())
            left.push_back(std::move(FQueue[i]));
    const int dropped = int(FQueue.size() - left.size());
    kept = std::any_of(newestStop.begin(), newestStop.end(),
                       [](const std::optional<size_t> &at) { return at.has_value(); });
    FQueue.swap(left);
    return dropped;
}

std::optional<TCameraCommand> THttpCommandThread::TakeRescue() {
    // Another camera's stop has nothing to overtake.
    const QString &camera = FInFlight->Camera;
    std::array<std::optional<size_t>, 3> newestStop;
    for (size_t i = 0; i < FQueue.size(); ++i)
        if (const TCameraCommand &command = FQueue[i].Command;
            command.Kind == TCameraCommand::Stop && command.Camera == camera)
            newestStop[size_t(command.Group)] = i;
    std::optional<size_t> first;
    for (const std::optional<size_t> &at : newestStop)
        if (at && (!first || *at < *first))
            first = at;
    if (!first)
        return std::nullopt;
    // What of its group waits before the stop would only come after it.
    TCameraCommand stop = std::move(FQueue[*first].Command);
    std::deque<TQueued> left;
    for (size_t i = 0; i < FQueue.size(); ++i) {
        if (i == *first)
            continue;
        if (i < *first && MovesOrStops(FQueue[i].Command, stop.Group) &&
            FQueue[i].Command.Camera == camera)
            ++FRescueDropped;
        else
            left.push_back(std::move(FQueue[i]));
    }
    FQueue.swap(left);
    return stop;
}

void THttpCommandThread::RescueStops() {
    std::list<TRescue> rescues;
    std::unique_lock lock(FWorker.Lock());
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
            if (rescue.Written && FWorker.Stopping())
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
            } else if (std::optional<TCameraCommand> stop = TakeRescue()) {
                TRescue &rescue = rescues.emplace_back();
                ++FUnwrittenRescues;
                try {
                    rescue.Thread =
                        std::thread([this, stop = *stop, &rescue] { SendRescued(stop, rescue); });
                } catch (const std::system_error &) {
                    // No thread to send it: it waits its turn in the queue again.
                    rescues.pop_back();
                    --FUnwrittenRescues;
                    FQueue.push_front({std::move(*stop), false});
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

void THttpCommandThread::SendRescued(const TCameraCommand &stop, TRescue &rescue) {
    THttpClient client(&rescue.CutOff, FOwner ? &FOwner->Login() : nullptr);
    const auto wrote = [this, &rescue] {
        {
            std::lock_guard lock(FWorker.Lock());
            if (std::exchange(rescue.Written, true))
                return;
            --FUnwrittenRescues;
        }
        FRescueChanged.notify_all();
    };
    client.SetOnSent(wrote);
    const THttpOutcome outcome = client.Get(stop.Url());
    wrote();
    if (FOwner) {
        FOwner->AddOutcome(stop, LinkOutcomeOf(outcome));
        if (outcome.error)
            FOwner->AddError(ErrorLine(ErrorClockNow(), *outcome.error));
    }
    {
        std::lock_guard lock(FWorker.Lock());
        rescue.Done = true;
    }
    FRescueChanged.notify_all();
}

std::optional<TCameraCommand> THttpCommandThread::Pop() {
    std::optional<TCameraCommand> command;
    {
        std::unique_lock lock(FWorker.Lock());
        FRescueChanged.wait(lock, [this] { return FUnwrittenRescues == 0; });
        if (FQueue.empty())
            return std::nullopt;
        command = std::move(FQueue.front().Command);
        FQueue.pop_front();
        FInFlight = TInFlight{command->Camera, std::chrono::steady_clock::now()};
    }
    FRescueChanged.notify_all();
    return command;
}

void THttpCommandThread::Run() {
    THttpClient client(&FCutOff, FOwner ? &FOwner->Login() : nullptr);
    std::optional<std::thread> rescuer;
    try {
        rescuer.emplace([this] { RescueStops(); });
    } catch (const std::system_error &) {
        // Without it stops wait their turn, as they always could.
    }
    int notSent = 0; // told once the stop that went in their place has ended
    for (;;) {
        std::optional<TCameraCommand> command;
        if (FCutOff.Passed()) {
            break;
        } else if ((command = Pop())) {
            const THttpOutcome outcome = client.Get(command->Url());
            int dropped = 0;
            bool kept = false;
            {
                std::lock_guard lock(FWorker.Lock());
                FInFlight.reset();
                // Decided with the end of the request: only what was queued
                // before it goes. What comes from now on, the lamp red or
                // not, is sent.
                if (outcome.timedOut && !outcome.answered)
                    dropped = DropUnsafe(command->Camera, kept);
                dropped += std::exchange(FRescueDropped, 0);
            }
            // The link first: whoever sees the error line sees the link it left.
            if (FOwner)
                FOwner->AddOutcome(*command, LinkOutcomeOf(outcome));
            if (outcome.error && FOwner)
                FOwner->AddError(ErrorLine(ErrorClockNow(), *outcome.error));
            // A camera that cannot be reached now would only hold up the close.
            if (outcome.error && !outcome.answered && FWorker.Stopping() && FCutOff.At())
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
        } else {
            // Once stopping, only what is queued still goes.
            std::unique_lock lock(FWorker.Lock());
            if (!FWorker.Wait(lock, [this] { return !FQueue.empty(); }) && FQueue.empty())
                break;
        }
    }
    {
        std::lock_guard lock(FWorker.Lock());
        FRunEnding = true;
    }
    FRescueChanged.notify_all();
    if (rescuer)
        rescuer->join();
}
