#pragma once

#include "controllerstate.h"
#include "devicepresence.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <thread>

// What the reading thread hands over, whole each time, so the newest replaces
// any that was not taken yet.
struct TStickReport {
    unsigned Generation = 0; // of the order it answers
    bool Started = false;    // SDL is open
    QString Error;           // why SDL did not open
    TControllerState State;

    bool operator==(const TStickReport &) const = default;
};

// Reads the controller that drives on a thread of its own (named
// "tellvane-stick"), by event: it sleeps in poll() on the controller's device
// node, the device folders and a wake-up for its orders, so a resting stick and
// an idle machine wake it never. On readiness SDL reads the state on that
// thread; a changed report goes to post. SDL is opened there once the machine
// has a device, stays open until the reader goes, and quits there.
//
// SDL's virtual joysticks have no node: whoever moves one pushes an SDL event,
// and any SDL event pushed by another thread wakes the reader. A real device
// whose node cannot be watched is read every 10 ms while it is attached.
class TStickReader {
public:
    using TPost = std::function<void(TStickReport)>;

    // post runs on the reading thread.
    TStickReader(TDeviceCheck deviceCheck, const QStringList &folders, TPost post);
    ~TStickReader(); // stops and joins the thread
    TStickReader(const TStickReader &) = delete;
    TStickReader &operator=(const TStickReader &) = delete;

    // Reading, or not (the controller closed, nothing posted), from now on;
    // what follows is posted with generation.
    void Order(bool reading, unsigned generation);

private:
    struct TOrders {
        bool Quit = false;
        bool Reading = false;
        unsigned Generation = 0;
    };
    void Run(const TDeviceCheck &deviceCheck, const TPost &post);
    TOrders Orders();
    void Wake() const;

    const int FWake; // eventfd: orders came
    // Watched from the start; read by the thread alone.
    TFolderWatch FFolders;
    std::mutex FLock;
    TOrders FOrders; // under FLock
    std::thread FThread;
};
