#pragma once

#include <QtGlobal>

#include <poll.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TCamera;
struct THostLookup;

// Asks every camera whether it answers, on connections of their own and
// never through the command queues: one thread for all cameras, each question
// a small exchange of non-blocking steps in one poll loop, so that a camera
// that never answers holds up no other camera's question. One that a
// question is redirected to over https is asked on a thread of its own for
// that question, with the commands' client.
class TLinkQuestions {
public:
    // The instance the cameras share: made by the first to ask for it, stopped
    // and joined when the last one lets go.
    static std::shared_ptr<TLinkQuestions> Shared();

    TLinkQuestions();  // starts the thread
    ~TLinkQuestions(); // stops it, then the join
    TLinkQuestions(const TLinkQuestions &) = delete;
    TLinkQuestions &operator=(const TLinkQuestions &) = delete;

    // From now on the thread asks the camera's NextProbe when to ask it.
    void Add(TCamera *camera);
    // Once it returns the camera is not touched again: its question in flight
    // ends at once.
    void Remove(TCamera *camera);
    // A camera's answer to NextProbe, or its login, may have changed.
    void Wake();

    class TQuestion;

private:
    struct TAsked {
        TCamera *Camera = nullptr;
        std::unique_ptr<TQuestion> Question; // the one in flight
        std::shared_ptr<THostLookup> Lookup; // left under way by the last one
    };
    void Run();
    // Every camera's question taken as far as it goes with what the last
    // poll saw, finished ones told, new ones started; then what to poll for
    // next and how long (-1: until woken). serials: the question behind each
    // of fds after the wake-up's. FLock held.
    void Turn(std::vector<pollfd> &fds, std::vector<quint64> &serials, int &timeoutMs);

    const int FWake; // an eventfd: readable after Wake and at the stop
    // Guards the fields below. The thread holds it whenever it uses a camera,
    // so that Remove can tell when it no longer does.
    std::mutex FLock;
    std::vector<TAsked> FAsked;
    bool FStopping = false;
    quint64 FSerial = 0; // the last question's
    std::thread FThread; // last: it uses everything above
};
