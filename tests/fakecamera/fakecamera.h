#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// One scripted answer of the fake camera to one request.
class TFakeAnswer {
public:
    TFakeAnswer(); // status 200

    static TFakeAnswer status(int code);              // empty reply, that status
    static TFakeAnswer body(const QByteArray &bytes); // 200 with these bytes and their length
    static TFakeAnswer redirect(int code, const QByteArray &location); // status with "Location"
    static TFakeAnswer raw(const QByteArray &bytes);                   // these bytes, then close
    static TFakeAnswer close();                                        // close without a reply
    static TFakeAnswer reset();                                        // abort the connection (RST)
    static TFakeAnswer silent(); // never answer, keep the connection open
    // head, then repeat over and over until the client goes
    static TFakeAnswer endless(const QByteArray &head, const QByteArray &repeat);
    TFakeAnswer after(std::chrono::milliseconds delay) const; // answer once this has passed
    TFakeAnswer trickled(qint64 bytesPerSecond) const;        // sent no faster than this
    // A copy that shares no bytes with this one, so that the serving thread
    // never frees bytes the test's thread still holds, or the reverse: Qt's
    // sharing happens inside its library, where ThreadSanitizer sees no order.
    TFakeAnswer unshared() const;

private:
    friend class TFakeCamera;
    enum class Kind { Bytes, Close, Reset, Silent };
    Kind FKind = Kind::Bytes;
    QByteArray FBytes;
    QByteArray FRepeat;
    std::chrono::milliseconds FDelay{0};
    qint64 FRate = 0; // bytes a second; 0: as fast as the client takes them
};

// One request as it reached the fake camera.
struct TFakeRequest {
    QByteArray line;           // the request line, without its line end
    QList<QByteArray> headers; // each header line as received, without its line end
    std::chrono::steady_clock::time_point arrival; // when its header section was complete

    QByteArray target() const;                    // the request line's second word
    QByteArray header(QByteArrayView name) const; // value of the first such header, trimmed
};

// A camera's user check in front of its answers: a request without the right
// credentials gets 401 and the challenge, any other the camera's next answer.
struct TFakeLogin {
    enum TScheme { Basic, DigestMd5, DigestMd5Sess, DigestSha256, DigestSha256Sess };
    TScheme Scheme = DigestMd5;
    QByteArray User;
    QByteArray Password;
    QByteArray Realm = "fake camera";
    bool Qop = true;       // Digest: qop="auth" offered (and then required)
    bool Named = true;     // Digest: the algorithm named in the challenge
    QByteArrayList Others; // challenges the camera offers too, each in a line of its own
    bool OneLine = false;  // all challenges in one WWW-Authenticate line instead
    // Digest: nonce counts taken only in rising order; otherwise each once, in
    // any order, as a camera must that serves several connections at a time.
    bool CountsInOrder = true;

    QByteArray Challenge(const QByteArray &nonce, bool stale) const; // this one's, as sent
};

// An HTTP server on 127.0.0.1 at an ephemeral port, serving on a thread of its
// own. It records every request in order of arrival and answers each from the
// queued answers, oldest first, or with the default answer once they run out.
// Each connection carries one request and is closed after the answer.
class TFakeCamera {
public:
    TFakeCamera(); // listening when it returns; throws std::system_error if it cannot
    ~TFakeCamera();
    TFakeCamera(const TFakeCamera &) = delete;
    TFakeCamera &operator=(const TFakeCamera &) = delete;

    quint16 port() const;
    QString host() const;                   // "127.0.0.1:PORT"
    QString url(const QString &path) const; // "http://127.0.0.1:PORT" + path

    void setDefaultAnswer(const TFakeAnswer &answer);
    void queueAnswer(const TFakeAnswer &answer);
    // Every request for target gets this answer, past the login; the queue
    // is for the others.
    void routeAnswer(const QByteArray &target, const TFakeAnswer &answer);
    void requireLogin(const TFakeLogin &login);
    // Another login from now on, while the nonce in use and its counts go on.
    void changeLogin(const TFakeLogin &login);
    // From now on the Digest nonce in use is too old: the next request with
    // it gets 401 with stale=true and a new nonce.
    void expireNonce();

    QList<TFakeRequest> requests() const;
    // How many requests the login turned down with 401, as a camera's log counts failed logins.
    int loginFailures() const;
    // Waits on the calling thread until at least count requests have arrived.
    bool waitForRequests(qsizetype count, std::chrono::milliseconds timeout) const;

private:
    struct TConnection;
    void serve();
    TFakeAnswer nextAnswer(const QByteArray &target);                // FLock held
    std::optional<TFakeAnswer> refusal(const TFakeRequest &request); // FLock held

    int FListener = -1;
    int FWake = -1;
    quint16 FPort = 0;
    mutable std::mutex FLock;
    mutable std::condition_variable FArrived;
    bool FStopping = false;
    TFakeAnswer FDefault;
    std::deque<TFakeAnswer> FQueued;
    QList<std::pair<QByteArray, TFakeAnswer>> FRoutes;
    QList<TFakeRequest> FRequests;
    std::optional<TFakeLogin> FLogin;
    QByteArray FLoginA1;    // H(A1) of FLogin, before any session's nonces
    QByteArray FNonce;      // the one Digest nonce the camera takes
    QByteArray FStaleNonce; // the one before, answered with stale=true
    quint32 FLastCount = 0; // the highest nonce count taken with FNonce
    QList<quint32> FCounts; // every count taken with FNonce
    int FNonces = 0;
    int FLoginFailures = 0;
    std::thread FThread;
};

// A port on 127.0.0.1 where nothing listens: connecting is refused.
class TRefusedPort {
public:
    TRefusedPort();
    ~TRefusedPort();
    TRefusedPort(const TRefusedPort &) = delete;
    TRefusedPort &operator=(const TRefusedPort &) = delete;

    quint16 port() const;
    QString host() const; // "127.0.0.1:PORT"

private:
    int FSocket = -1; // bound, so no one else gets the port, but not listening
    quint16 FPort = 0;
};

// A listener on 127.0.0.1 whose backlog is full: a connection attempt gets no
// answer at all and hangs until the client gives up.
class TFullBacklog {
public:
    TFullBacklog();
    ~TFullBacklog();
    TFullBacklog(const TFullBacklog &) = delete;
    TFullBacklog &operator=(const TFullBacklog &) = delete;

    quint16 port() const;
    QString host() const; // "127.0.0.1:PORT"

private:
    int FListener = -1;
    QList<int> FFillers;
    quint16 FPort = 0;
};
