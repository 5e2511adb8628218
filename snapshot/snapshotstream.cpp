#include "snapshotstream.h"

#include "cameralogin.h"
#include "cutoff.h"
#include "httpclient.h"
#include "snapshotpicture.h"
#include "streamrules.h"

#include <QBuffer>
#include <QImageReader>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
using TClock = std::chrono::steady_clock;

// No picture for this long: the picture is lost.
constexpr auto kFrameTimeout = 5s;
constexpr auto kPollInterval = 500ms;
// A JPEG of the largest frame taken, at the highest quality, stays within this.
constexpr qsizetype kMaxPictureBytes = 8 * 1024 * 1024;

QString SizeDetail(QSize size) {
    return QString::number(size.width()) + u'x' + QString::number(size.height());
}
} // namespace

std::variant<QImage, TFrameRefusal> DecodePolledFrame(const QByteArray &bytes, QSize target) {
    if (!IsJpeg(bytes))
        return TFrameRefusal{TPictureState::Unreadable, u"Not a JPEG picture"_s};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    const QSize size = reader.size();
    if (!size.isValid())
        return TFrameRefusal{TPictureState::Unreadable, reader.errorString()};
    if (size.width() > kMaxFrameWidth || size.height() > kMaxFrameHeight)
        return TFrameRefusal{TPictureState::TooLarge, SizeDetail(size)};
    // The decoder scales as it goes, here on the stream's thread.
    reader.setScaledSize(FittedFrameSize(size, target));
    QImage frame = reader.read();
    if (frame.isNull())
        return TFrameRefusal{TPictureState::Unreadable, reader.errorString()};
    if (frame.format() != QImage::Format_RGB32)
        frame.convertTo(QImage::Format_RGB32);
    return frame;
}

TSnapshotStream::TSnapshotStream(TPictureNotify notify)
    : FNotify(std::move(notify)) {}

TSnapshotStream::~TSnapshotStream() {
    Close();
}

void TSnapshotStream::Open(const QString &address, const QString &user, const QString &password) {
    Stop();
    FOwnLogin = std::make_unique<TCameraLogin>();
    FOwnLogin->SetUser(user);
    if (!user.isEmpty())
        FOwnLogin->SetPassword(password);
    Start(address, FOwnLogin.get());
}

void TSnapshotStream::OpenCamera(const QString &address, const QString &, const QString &,
                                 const TCameraLogin &login) {
    Stop();
    FOwnLogin.reset();
    Start(address, &login);
}

void TSnapshotStream::Start(const QString &address, const TCameraLogin *login) {
    {
        std::lock_guard lock(FMutex);
        FFrame = {};
        FState = {TPictureState::Connecting, TPictureState::NoReason, FState.LastFrame, {}};
    }
    FCutOff = std::make_unique<TCutOff>();
    // A copy of its own: no bytes shared with this thread's (see TCameraLogin's).
    FWorker.Start([this, address = QString(address.constData(), address.size()), login] {
        Run(address, login);
    });
}

void TSnapshotStream::Close() {
    Stop();
    std::lock_guard lock(FMutex);
    FFrame = {};
    FState = {TPictureState::Closed, TPictureState::NoReason, FState.LastFrame, {}};
}

void TSnapshotStream::Stop() {
    FWorker.Stop();
    if (FCutOff)
        FCutOff->Set(TClock::now());
    FWorker.Join();
    FCutOff.reset();
}

void TSnapshotStream::SetTargetSize(const QSize &pixels) {
    std::lock_guard lock(FMutex);
    FTargetSize = pixels;
}

QImage TSnapshotStream::TakeFrame() {
    std::lock_guard lock(FMutex);
    return std::exchange(FFrame, QImage());
}

TPictureState TSnapshotStream::State() const {
    std::lock_guard lock(FMutex);
    return FState;
}

bool TSnapshotStream::WaitOrStop(std::chrono::milliseconds delay) {
    std::unique_lock lock(FWorker.Lock());
    return !FWorker.WaitUntil(lock, TClock::now() + delay, [] { return false; });
}

void TSnapshotStream::Run(const QString &address, const TCameraLogin *login) {
    // Only what the picture may show goes out, never a login of the address's own.
    const std::optional<TStreamAddress> checked = CheckStreamAddress(address, {}, {});
    if (!checked || !checked->Polled) {
        // Nothing makes such an address allowed later: not tried again.
        SetState({TPictureState::Refused, TPictureState::NotAllowed, {}});
        return;
    }
    const QString url = QString::fromUtf8(checked->Url);
    THttpClient client(FCutOff.get(), login);
    int failures = 0;
    for (;;) {
        bool hadFrame = false;
        const TOutcome outcome = Poll(client, url, hadFrame);
        if (FCutOff->Passed())
            break;
        if (hadFrame)
            failures = 0;
        SetState(outcome);
        if (WaitOrStop(ReconnectDelay(failures++)))
            break;
    }
}

TSnapshotStream::TOutcome TSnapshotStream::Poll(THttpClient &client, const QString &url,
                                                bool &hadFrame) {
    SetState({TPictureState::Connecting, TPictureState::NoReason, {}});
    TClock::time_point deadline = TClock::now() + kFrameTimeout;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now());
        if (left <= 0ms)
            return {TPictureState::Lost, TPictureState::NoAnswer, {}};
        THttpBody body;
        body.MaxBytes = kMaxPictureBytes;
        const THttpOutcome outcome = client.Get(url, left, &body);
        if (FCutOff->Passed())
            return {};
        const QString detail = outcome.error.value_or(QString());
        if (body.TooLarge)
            return {TPictureState::Refused, TPictureState::TooLarge, detail};
        if (outcome.unsupported)
            return {TPictureState::Refused, TPictureState::LoginUnsupported, detail};
        if (outcome.refused || outcome.status == 401 || outcome.status == 403)
            return {TPictureState::Refused, TPictureState::LoginRefused, detail};
        if (outcome.timedOut)
            return {TPictureState::Lost, TPictureState::NoAnswer, {}};
        if (outcome.error)
            return {TPictureState::Lost, TPictureState::Ended, detail};
        QSize target;
        {
            std::lock_guard lock(FMutex);
            target = FTargetSize;
        }
        std::variant<QImage, TFrameRefusal> decoded = DecodePolledFrame(body.Bytes, target);
        if (const auto *refusal = std::get_if<TFrameRefusal>(&decoded))
            return {TPictureState::Refused, refusal->Reason, refusal->Detail};
        Show(std::move(std::get<QImage>(decoded)));
        hadFrame = true;
        deadline = TClock::now() + kFrameTimeout;
        if (WaitOrStop(kPollInterval))
            return {};
    }
}

void TSnapshotStream::Show(QImage frame) {
    {
        std::lock_guard lock(FMutex);
        FFrame = std::move(frame);
        FState = {TPictureState::Playing, TPictureState::NoReason, QTime::currentTime(), {}};
    }
    FNotify();
}

void TSnapshotStream::SetState(const TOutcome &outcome) {
    {
        std::lock_guard lock(FMutex);
        const TPictureState state{outcome.Kind, outcome.Reason, FState.LastFrame, outcome.Detail};
        if (state == FState)
            return;
        FState = state;
    }
    FNotify();
}
