#include "camera.h"

#include "camerahost.h"
#include "errorline.h"
#include "httpclient.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {
constexpr uint kWorkerStackSize = 4 * 1024 * 1024;
// The budget of a close that nobody timed.
constexpr auto kShutdownBudget = std::chrono::seconds(5);

const std::array kDirectionWords{u"up"_s,       u"down"_s,      u"left"_s,
                                 u"right"_s,    u"leftup"_s,    u"rightup"_s,
                                 u"leftdown"_s, u"rightdown"_s, u"ptzstop"_s};
const std::array kZoomWords{u"in"_s, u"out"_s, u"stop"_s};

QString UrlPrefix(const QString &host) {
    return u"http://" % host % u"/cgi-bin/";
}

template <typename Words> QString WordOf(const Words &words, int code) {
    return code >= 0 && code < int(words.size()) ? words[code] : QString();
}
} // namespace

TCameraLink NextLink(const TCameraLink &link, bool answered, const QTime &now) {
    if (answered)
        return {TCameraLink::Answering, QTime()};
    if (link.State == TCameraLink::NoAnswer)
        return link;
    return {TCameraLink::NoAnswer, now};
}

TCamera::TCamera(const QString &host)
    : FHost(host)
    , FUrlHost(CameraUrlHost(host))
    , FLinkPrefix(UrlPrefix(FUrlHost.value_or(host)))
    , FWorker(std::make_unique<THttpCommandThread>(this)) {}

TCamera::~TCamera() {
    Shutdown(std::chrono::steady_clock::now() + kShutdownBudget);
    FWorker.reset();
}

void TCamera::Shutdown(std::chrono::steady_clock::time_point deadline) {
    if (FShutDown)
        return;
    FShutDown = true;
    FWorker->SetCutOff(deadline);
    FWorker->RequestStop();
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
    std::lock_guard lock(FErrorLock);
    FLinkPrefix = UrlPrefix(FUrlHost.value_or(host));
    FLink = {};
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

void TCamera::GotoPreset(int n) {
    SendPtzCmd({u"poscall"_s, QString::number(n)});
}

void TCamera::PanTiltAt(int code, int panSpeed, int tiltSpeed) {
    const QString word = DirectionWord(code);
    if (word.isEmpty())
        return;
    // The stop is the pad's very own, whatever speeds come with it.
    const bool stop = code == 8;
    SendCgiLatest(TCommandSlot::PanTilt, u"ptzctrl.cgi"_s, u"ptzcmd"_s,
                  {word, stop ? PanSpeed() : QString::number(panSpeed),
                   stop ? TiltSpeed() : QString::number(tiltSpeed)});
}

void TCamera::ZoomAt(int code, int speed) {
    const QString word = ZoomWord(code);
    if (word.isEmpty())
        return;
    SendCgiLatest(TCommandSlot::Zoom, u"ptzctrl.cgi"_s, u"ptzcmd"_s,
                  {u"zoom"_s + word, code == 2 ? ZoomSpeed() : QString::number(speed)});
}

void TCamera::StorePreset(int n) {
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

void TCamera::AddOutcome(const QString &url, bool answered) {
    // Only a failure is stamped: reading the clock asks the system for the
    // time zone, which would cost every answered command a system call.
    const QTime now = answered ? QTime() : ErrorClockNow();
    std::lock_guard lock(FErrorLock);
    if (url.startsWith(FLinkPrefix))
        FLink = NextLink(FLink, answered, now);
}

TCameraLink TCamera::Link() {
    std::lock_guard lock(FErrorLock);
    return FLink;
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

QString TCamera::PanSpeed() const {
    return QString::number((FFast ? FSpeeds.Fast : FSpeeds.Slow).Pan);
}

QString TCamera::TiltSpeed() const {
    return QString::number((FFast ? FSpeeds.Fast : FSpeeds.Slow).Tilt);
}

QString TCamera::ZoomSpeed() const {
    return QString::number((FFast ? FSpeeds.Fast : FSpeeds.Slow).Zoom);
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
    {
        std::lock_guard lock(FQueueLock);
        FQueue.push_back({url, std::nullopt});
    }
    FWakeEvent.Set();
}

void THttpCommandThread::PushLatest(TCommandSlot slot, const QString &url) {
    {
        std::lock_guard lock(FQueueLock);
        // At most one entry per slot waits; everything around it keeps its place.
        const auto waiting = std::find_if(FQueue.begin(), FQueue.end(),
                                          [slot](const TQueued &q) { return q.Slot == slot; });
        if (waiting != FQueue.end())
            waiting->Url = url;
        else
            FQueue.push_back({url, slot});
    }
    FWakeEvent.Set();
}

void THttpCommandThread::SetCutOff(std::chrono::steady_clock::time_point at) {
    FCutOff.Set(at);
    FWakeEvent.Set();
}

void THttpCommandThread::RequestStop() {
    FStopRequested.store(true);
    FWakeEvent.Set();
}

bool THttpCommandThread::PopUrl(QString &url) {
    url.clear();
    std::lock_guard lock(FQueueLock);
    if (FQueue.empty())
        return false;
    url = std::move(FQueue.front().Url);
    FQueue.pop_front();
    return true;
}

void THttpCommandThread::run() {
    std::lock_guard running(FRunning);
    THttpClient client(&FCutOff);
    QString url;
    for (;;) {
        if (FCutOff.Passed()) {
            break;
        } else if (PopUrl(url)) {
            const THttpOutcome outcome = client.Get(url);
            // The link first: whoever sees the error line sees the link it left.
            if (FOwner)
                FOwner->AddOutcome(url, outcome.answered);
            if (outcome.error && FOwner)
                FOwner->AddError(ErrorLine(ErrorClockNow(), *outcome.error));
            // A camera that cannot be reached now would only hold up the close.
            if (outcome.error && !outcome.answered && FStopRequested.load() && FCutOff.At())
                break;
        } else if (FStopRequested.load()) {
            break;
        } else {
            FWakeEvent.Wait();
        }
    }
}
