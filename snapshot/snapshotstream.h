#pragma once

#include "picturestream.h"
#include "workerthread.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <mutex>
#include <variant>

class TCameraLogin;
class TCutOff;
class THttpClient;

// The frame that polled JPEG bytes hold, decoded straight at its size fitted
// to target (an empty target keeps it), or why there is none: not a JPEG
// picture, or larger than kMaxFrameWidth x kMaxFrameHeight, which is refused
// before decoding.
struct TFrameRefusal {
    TPictureState::TReason Reason = TPictureState::Unreadable;
    QString Detail;
};
std::variant<QImage, TFrameRefusal> DecodePolledFrame(const QByteArray &bytes, QSize target);

// A camera's live picture made of its still picture (/snapshot.jpg), fetched
// in turn on a thread of its own by the camera's HTTP client: the login
// goes as to the camera's commands, under the same rules, and with the
// camera's own login the challenge its commands learnt saves every picture
// a 401. No decoder module is loaded for it.
class TSnapshotStream final : public TPictureStream {
public:
    explicit TSnapshotStream(TPictureNotify notify);
    ~TSnapshotStream() override; // Close

    void Open(const QString &address, const QString &user, const QString &password) override;
    // The user and password are the login's: it is asked at each request.
    void OpenCamera(const QString &address, const QString &user, const QString &password,
                    const TCameraLogin &login) override;
    void Close() override;
    void SetTargetSize(const QSize &pixels) override;
    QImage TakeFrame() override;
    TPictureState State() const override;

private:
    struct TOutcome {
        TPictureState::TKind Kind = TPictureState::Lost;
        TPictureState::TReason Reason = TPictureState::Ended;
        QString Detail;
    };
    // login: the camera's, or FOwnLogin.
    void Start(const QString &address, const TCameraLogin *login);
    void Stop(); // a request in flight ends at once; joins the thread
    void Run(const QString &address, const TCameraLogin *login);
    // Pictures in turn until one fails; hadFrame: at least one was shown.
    TOutcome Poll(THttpClient &client, const QString &url, bool &hadFrame);
    bool WaitOrStop(std::chrono::milliseconds delay); // true when closing
    void Show(QImage frame);
    void SetState(const TOutcome &outcome);

    const TPictureNotify FNotify;
    mutable std::mutex FMutex; // guards FFrame, FState and FTargetSize
    QImage FFrame;
    TPictureState FState;
    QSize FTargetSize;
    // One Open's: made before its thread starts, released after it ends.
    std::unique_ptr<TCameraLogin> FOwnLogin; // for Open with a user and password
    std::unique_ptr<TCutOff> FCutOff;        // set by Stop
    TWorkerThread FWorker;                   // one per Open
};
