#pragma once

#include "cameralogin.h"
#include "cutoff.h"
#include "ptzcodes.h"
#include "workerthread.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTime>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class THttpCommandThread;
class TLinkQuestions;
template <typename T> class TMailbox;

// Whether the camera answers, as the requests that finished tell it.
struct TCameraLink {
    // Invalid: the host is no address. Refused: the camera turns down the
    // user name or password it was sent. Unsupported: it asks for a login
    // that is not sent (Basic in the clear where it offered Digest, say).
    enum TState { Untried, Answering, NoAnswer, Invalid, Refused, Unsupported };
    TState State = Untried;
    QTime Since; // NoAnswer: when the first of this run of unanswered requests ended

    friend bool operator==(const TCameraLink &, const TCameraLink &) = default;
};

// How a finished request ended, as far as the link cares. Answered: a reply
// other than success; Refused: the camera turned down the credentials;
// Unsupported: it asked for a login that is not sent.
enum class TLinkOutcome { NoAnswer, Answered, Succeeded, Refused, Unsupported };

// The link after one more finished request: any HTTP reply is an answer, but
// only a success ends a refusal or an unsupported login.
TCameraLink NextLink(const TCameraLink &link, TLinkOutcome outcome, const QTime &now);

// The speeds the pad and the keys move at, without and with Fast.
struct TPadSpeed {
    int Pan = 3;
    int Tilt = 2;
    int Zoom = 2;
    int Focus = 2;

    friend bool operator==(const TPadSpeed &, const TPadSpeed &) = default;
};

struct TPadSpeeds {
    TPadSpeed Slow;
    TPadSpeed Fast{12, 10, 6, 5};

    friend bool operator==(const TPadSpeeds &, const TPadSpeeds &) = default;
};

// A command for the worker's queue, with what it does: the queue decides by
// kind, never by reading the URL back.
struct TCameraCommand {
    enum TKind { Other, Move, Stop, RecallPreset, StorePreset };
    QString Camera; // scheme, host and port: the camera it goes to
    QString Target; // the rest of the URL
    TKind Kind = Other;
    TMotionGroup Group = TMotionGroup::PanTilt; // a move's or a stop's
    int Preset = 0;                             // a recall's or a store's

    QString Url() const { return Camera + Target; }
};

// A move of code's group, or its stop.
TCameraCommand MotionCommand(TMotionCode code, const QString &camera, const QString &target);

// The failure line for commands that a time-out kept from being sent, and
// the count it tells (nullopt for any other message), for a window to word
// in its own language.
QString NotSentMessage(int count);
std::optional<int> NotSentCount(QStringView message);

// The one object through which the application drives the camera: it turns
// directions, zoom, focus and presets into complete request URLs and queues them on
// its worker. Every operation returns at once.
//
// While watching, and once a command has been queued (or from the start where
// asked to), the link questions' thread asks the camera whether it answers, so that
// the link follows the camera without a press. The questions of all cameras
// go out at the same instants, every 3 s, so that many idle cameras wake the
// process no more often than one.
class TCamera {
public:
    explicit TCamera(const QString &host);
    ~TCamera(); // Shutdown(now + 5 s) unless done already, then the error list
    TCamera(const TCamera &) = delete;
    TCamera &operator=(const TCamera &) = delete;

    // Starts the close and returns at once: from then on every command queues
    // nothing, the question in flight ends, and the worker ends by the
    // deadline: queued commands go out in order while the camera answers;
    // whatever is left then is dropped. A second call does nothing. Several
    // cameras closed this way drain side by side.
    void BeginShutdown(std::chrono::steady_clock::time_point deadline);
    // BeginShutdown, then waits until the threads have ended, which is by the
    // first deadline given.
    void Shutdown(std::chrono::steady_clock::time_point deadline);

    QString Host() const;
    void SetHost(const QString &host);
    // The current host's still picture, with the commands' scheme and port;
    // empty while the host is no address.
    QString SnapshotUrl() const;
    bool Fast() const;
    void SetFast(bool fast);
    // Off at first: the window turns it on once it is up and off while minimised.
    void SetWatching(bool watching);
    // Off at first: nothing is asked before a command has been queued, as the
    // built-in address must never be reached. On for a camera whose address
    // was set by the operator.
    void SetAskBeforeCommand(bool ask);
    void SetSpeeds(const TPadSpeeds &speeds);
    // The camera's login: with an empty user name nothing is ever sent. A
    // new user name leaves the password unknown until SetPassword; a command
    // that the camera challenges meanwhile waits for it within its own bound.
    void SetUser(const QString &user);
    void SetPassword(const QString &password);
    const TCameraLogin &Login() const; // for the worker and the link questions

    // A code outside its table sends nothing.
    void PanTilt(TPanTiltCode code);
    void Zoom(TZoomCode code);
    void Focus(TFocusCode code);
    // Both send nothing for a number that is no preset (presetnumbers.h).
    void GotoPreset(int n);
    // The stick's moves at its own speeds; each takes its group's place in the
    // queue. Their stops are the pad's, with the speeds of Fast.
    void PanTiltAt(TPanTiltCode code, int panSpeed, int tiltSpeed);
    void ZoomAt(TZoomCode code, int speed);
    void FocusAt(TFocusCode code, int speed);
    void StorePreset(int n);
    void Home();
    void SendPtzCtrl(const QString &command, const QStringList &params);
    void SendCgi(const QString &script, const QString &command, const QStringList &params);

    void AddError(const QString &line);  // worker thread, or SendCgi for a host that is no address
    void FetchErrors(QStringList *dest); // nullptr: no effect
    // Worker thread: a command has ended.
    // One for a host that has been replaced since does not count for the link.
    void AddOutcome(const TCameraCommand &command, TLinkOutcome outcome);
    TCameraLink Link(); // Untried again after SetHost changes the host
    // Whether the link has turned from NoAnswer to Answering since the last
    // call. The error lines from before that were dropped then.
    bool TakeRecovery();
    // The presets whose store the camera answered with success, oldest first,
    // since the last call.
    void FetchStoredPresets(QList<int> *dest);
    // news runs on consumer's thread, through a mailbox, once an error line,
    // the link, a recovery or a stored preset is new: as it happens, at most
    // once a turn of that thread's loop, and never while nothing changes.
    // Called once, by the camera's owner.
    void WatchNews(QThread *consumer, std::function<void()> news);

    // Link questions: the URL to ask now (and the time is taken), or empty and
    // when to ask again (nullopt: not before a change).
    struct TProbeTurn {
        QString Url;
        std::optional<std::chrono::steady_clock::time_point> At;
    };
    TProbeTurn NextProbe();
    void AddProbeOutcome(const QString &url, TLinkOutcome outcome);

private:
    QString PanSpeed() const;
    QString TiltSpeed() const;
    QString ZoomSpeed() const;
    QString FocusSpeed() const;
    // A ptzcmd of this kind; latest: it takes its group's place in the queue.
    void SendPtz(TCameraCommand command, const QStringList &params, bool latest = false);
    void Send(TCameraCommand command, const QString &script, const QString &name,
              const QStringList &params, bool latest);
    // FErrorLock held for these two; UpdateLink tells whether the link changed.
    void TakeHost();
    bool UpdateLink(TLinkOutcome outcome);
    void LoginChanged();
    // FErrorLock not held: the owner's news waits in the mailbox.
    void Announce();
    void Queued(); // a command went to the worker

    // Declared in construction order: the error list exists before the
    // worker, which may add to it as soon as it runs, and outlives it.
    QString FHost;
    std::optional<QString> FUrlHost; // nullopt: FHost is no camera address
    TCameraLogin FLogin;             // before the threads that read it
    bool FFast = false;
    TPadSpeeds FSpeeds;
    bool FShutDown = false;
    QStringList FErrors;
    QString FLinkCamera; // the camera of every command sent to the current host
    TCameraLink FLink;
    bool FRecovered = false;
    QList<int> FStoredPresets;
    QString FProbeUrl; // empty: the host is no address
    bool FWatching = false;
    bool FCommandQueued = false; // nothing is asked of a camera that nobody drives
    bool FAskBeforeCommand = false;
    std::chrono::steady_clock::time_point FLastContact; // the last outcome or question
    // The shared instant before which the next question may not go: none
    // until this host has been asked.
    std::optional<std::chrono::steady_clock::time_point> FProbeNotBefore;
    // guards FErrors, FLinkCamera, FLink, FRecovered, FStoredPresets and the probe's fields
    std::mutex FErrorLock;
    // Made by WatchNews before its pointer is published; the threads that post
    // into it end before it goes.
    std::unique_ptr<TMailbox<char>> FNews;
    std::atomic<TMailbox<char> *> FNewsBox = nullptr;
    std::unique_ptr<THttpCommandThread> FWorker;
    // Shared by all cameras: the last one to go stops and joins its thread.
    std::shared_ptr<TLinkQuestions> FQuestions;
};

// Sends the queued URLs one after another, oldest first; a failed request
// becomes one time-stamped error line for the owner.
class THttpCommandThread {
public:
    explicit THttpCommandThread(TCamera *owner); // owner may be nullptr; starts the thread
    ~THttpCommandThread();                       // RequestStop, then Join
    THttpCommandThread(const THttpCommandThread &) = delete;
    THttpCommandThread &operator=(const THttpCommandThread &) = delete;

    void Push(const TCameraCommand &command);
    // A move or a stop that takes its group's one place in the queue: it
    // replaces the one there while that waits unsent, else it is appended.
    // So a slow camera never builds a backlog of stale stick states.
    void PushLatest(const TCameraCommand &command);
    // What is queued still goes out; then the thread ends.
    void RequestStop();
    // From then on nothing more is sent: a request in flight ends and what
    // is still queued is dropped. While stopping, the first command that the
    // camera does not answer drops the rest too.
    void SetCutOff(std::chrono::steady_clock::time_point at);
    // Waits until the thread has ended, after RequestStop; every wait of the
    // thread ends at the cut-off, so this one does too.
    void Join();
    // As Join, but no later than at: false when the thread still runs then.
    bool JoinUntil(std::chrono::steady_clock::time_point at);
    bool Running() const;

private:
    void Run();
    // The next command, once every rescued stop has been written: nothing
    // overtakes a stop on its way.
    std::optional<TCameraCommand> Pop();
    // What waits for the camera that timed out goes, but the newest stop of
    // each group: a move that comes late is unsafe, a late stop is not. How
    // many went. Queue lock held.
    int DropUnsafe(const QString &camera, bool &kept); // kept: a stop is left
    // A stop must not wait behind a command the camera leaves unanswered:
    // past the connect limit, the newest stop of each group goes on a
    // connection of its own, opened while the hung one is still open, so that
    // a camera that comes back serves the two in that order.
    void RescueStops();
    // The queue's first newest stop of a group for the camera in flight,
    // taken with what of its group waits before it. Queue lock held.
    std::optional<TCameraCommand> TakeRescue();
    // One rescued stop on its way. A closing worker waits for no answer to
    // one that has been written: its cut-off comes then, else at the worker's.
    struct TRescue {
        std::thread Thread;
        TCutOff CutOff;
        bool Written = false; // these two guarded by the queue lock
        bool Done = false;
    };
    void SendRescued(const TCameraCommand &stop, TRescue &rescue); // on the rescue's thread
    void WakeRescuer(); // the cut-off or the stop request came
    // Whether the command in flight has waited past the rescue's time. Queue lock held.
    bool RescueDue() const;
    // After a push: the worker, and the rescuer where a rescue is due.
    void WakeAfterPush(bool rescueDue);

    struct TQueued {
        TCameraCommand Command;
        bool Latest = false; // holds its group's one place
    };

    TCamera *const FOwner;
    // Its lock is the queue's: it guards every field below but the cut-off.
    TWorkerThread FWorker;
    std::deque<TQueued> FQueue;
    struct TInFlight {
        QString Camera; // scheme, host and port
        std::chrono::steady_clock::time_point Since;
    };
    // Guarded by the queue lock: the camera of the request in flight and when
    // it went out, how many rescued stops are not written yet, the commands
    // they took with them and not told yet, whether Run() is ending.
    std::optional<TInFlight> FInFlight;
    int FUnwrittenRescues = 0;
    int FRescueDropped = 0;
    bool FRunEnding = false;
    std::condition_variable FRescueChanged; // with the queue lock
    TCutOff FCutOff;
};
