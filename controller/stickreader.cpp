#include "stickreader.h"

#include "sdllibrary.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
using TClock = std::chrono::steady_clock;

constexpr auto kUnwatchedInterval = 10ms;
// Without inotify (its instances used up) the folders are looked at as often as
// a device was looked for before there was a watch.
constexpr auto kUnwatchedFolders = 1000ms;
// SDL may learn of a device some time after its folder changed: udev tells it
// once its rules ran, and without udev and inotify it looks every 3 s.
constexpr std::array kFollowUps{50ms, 250ms, 1000ms, 3500ms};
// Reads of a ready node per wake-up: a device that floods it cannot hold the thread.
constexpr int kDrainReads = 64;
// Plain joysticks: 0/1 pan and tilt, 2 (twist) zooms.
constexpr int kJoystickZoomAxis = 2;

thread_local bool tOnReader = false;

void WakeUp(int eventFd) {
    const std::uint64_t one = 1;
    // Only full: a wake-up is pending anyway.
    (void)!write(eventFd, &one, sizeof one);
}

// SDL calls this on the thread that pushes an event. Those the reader's own
// pumping pushes need no wake-up.
int WakeOnEvent(void *eventFd, SDL_Event *) {
    if (!tOnReader)
        WakeUp(*static_cast<const int *>(eventFd));
    return 0;
}

double Unit(Sint16 value) {
    return std::clamp(value / 32767.0, -1.0, 1.0);
}

// Everything of the reading thread's own; lives and dies on it.
class TReadingLoop {
public:
    TReadingLoop(const TDeviceCheck &deviceCheck, TFolderWatch &folders, int wake)
        : FDeviceCheck(deviceCheck)
        , FFolders(folders)
        , FWake(wake) {}
    ~TReadingLoop() {
        CloseController();
        if (FSdl)
            FSdl->DelEventWatch(WakeOnEvent, &FWake);
    }
    TReadingLoop(const TReadingLoop &) = delete;
    TReadingLoop &operator=(const TReadingLoop &) = delete;

    TStickReport Turn(bool reading, unsigned generation);
    // Until an order, a change of the device folders or the controller's node,
    // an SDL event of another thread, or a follow-up or sample is due.
    void Wait();

private:
    void OpenSdl();
    bool DrainDevice(); // false once the node is gone
    void OpenFirst();
    void CloseController();
    TControllerState Read() const;

    const TDeviceCheck &FDeviceCheck;
    TFolderWatch &FFolders;
    int FWake; // its address is the event watch's
    unsigned FGeneration = 0;
    std::unique_ptr<TSdlLibrary> FSdl;
    QString FError;
    _SDL_GameController *FController = nullptr;
    _SDL_Joystick *FJoystick = nullptr; // the controller's own, or a plain joystick
    SDL_JoystickID FInstance = -1;
    SDL_JoystickID FGone = -1; // its node went; SDL may still list it
    int FDevice = -1;          // our own descriptor on the controller's node
    bool FSampled = false;     // a real device without a node to watch
    short FFolderEvents = 0;
    short FDeviceEvents = 0;
    std::vector<TClock::time_point> FFollowUps;
};

TStickReport TReadingLoop::Turn(bool reading, unsigned generation) {
    const bool newOrder = generation != FGeneration;
    FGeneration = generation;
    const bool foldersChanged = FFolderEvents != 0;
    if (foldersChanged && FFolders.Descriptor() >= 0) {
        FFolders.Drain();
        const TClock::time_point now = TClock::now();
        for (const auto delay : kFollowUps)
            FFollowUps.push_back(now + delay);
    }
    // Tried at each start, and at each change after a device check said no.
    if (reading && !FSdl && (newOrder || (foldersChanged && FError.isEmpty())) && FDeviceCheck())
        OpenSdl();
    bool removed = FDeviceEvents != 0 && !DrainDevice();
    if (removed)
        FGone = FInstance;
    FFolderEvents = FDeviceEvents = 0;
    TStickReport report{FGeneration, FSdl != nullptr, FError, {}};
    if (!FSdl)
        return report;
    // Pumping lets SDL read its devices and learn of those that came and went.
    SDL_Event event;
    while (FSdl->PollEvent(&event)) {
        if (event.type != SDL_JOYDEVICEREMOVED)
            continue;
        removed = removed || event.jdevice.which == FInstance;
        if (event.jdevice.which == FGone)
            FGone = -1;
    }
    if (removed || !reading)
        CloseController();
    if (reading && !FJoystick)
        OpenFirst();
    if (FJoystick)
        report.State = Read();
    return report;
}

void TReadingLoop::Wait() {
    std::array<pollfd, 3> watched{
        {{FWake, POLLIN, 0}, {FFolders.Descriptor(), POLLIN, 0}, {FDevice, POLLIN, 0}}};
    const TClock::time_point now = TClock::now();
    std::erase_if(FFollowUps, [now](TClock::time_point due) { return due <= now; });
    int timeout = -1;
    if (!FFollowUps.empty())
        timeout = int(std::chrono::ceil<std::chrono::milliseconds>(
                          *std::min_element(FFollowUps.begin(), FFollowUps.end()) - now)
                          .count());
    const auto atMost = [&timeout](std::chrono::milliseconds interval) {
        timeout = timeout < 0 ? int(interval.count()) : std::min(timeout, int(interval.count()));
    };
    if (FSampled)
        atMost(kUnwatchedInterval);
    const bool blind = FFolders.Descriptor() < 0;
    if (blind)
        atMost(kUnwatchedFolders);
    // A descriptor of -1 is left out by poll().
    const int ready = poll(watched.data(), watched.size(), timeout);
    FFolderEvents = blind ? POLLIN : 0;
    if (ready <= 0)
        return;
    if (watched[0].revents) {
        std::uint64_t count;
        (void)!read(FWake, &count, sizeof count);
    }
    FFolderEvents |= watched[1].revents;
    FDeviceEvents = watched[2].revents;
}

// SDL brings some 28 libraries (sound, wayland, ...) into a process that
// seldom has a controller: they wait until a device exists.
void TReadingLoop::OpenSdl() {
    FError.clear();
    FSdl = TSdlLibrary::Open(&FError);
    if (FSdl)
        FSdl->AddEventWatch(WakeOnEvent, &FWake);
}

bool TReadingLoop::DrainDevice() {
    if (FDeviceEvents & (POLLERR | POLLHUP | POLLNVAL))
        return false;
    // Our copy of the events only wakes us; SDL reads its own.
    char events[1024];
    for (int i = 0; i < kDrainReads; ++i) {
        const ssize_t size = read(FDevice, events, sizeof events);
        if (size < 0)
            return errno == EAGAIN || errno == EINTR;
        if (size == 0)
            return false;
    }
    return true;
}

void TReadingLoop::OpenFirst() {
    const int count = FSdl->NumJoysticks();
    int index = 0;
    for (; index < count; ++index) {
        if (FSdl->JoystickGetDeviceInstanceID(index) == FGone)
            continue;
        if (FSdl->IsGameController(index)) {
            FController = FSdl->GameControllerOpen(index);
            if (FController)
                FJoystick = FSdl->GameControllerGetJoystick(FController);
        } else {
            FJoystick = FSdl->JoystickOpen(index);
        }
        if (FJoystick)
            break;
    }
    if (!FJoystick)
        return;
    FInstance = FSdl->JoystickInstanceID(FJoystick);
    if (FSdl->JoystickIsVirtual(index))
        return;
    // Opened after SDL's own descriptor: the kernel fills that one's copy
    // of the events before it wakes ours.
    const char *path = FSdl->JoystickPath(FJoystick);
    FDevice = path ? open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    FSampled = FDevice < 0;
}

void TReadingLoop::CloseController() {
    if (FDevice >= 0)
        close(FDevice);
    FDevice = -1;
    FSampled = false;
    if (FController)
        FSdl->GameControllerClose(FController);
    else if (FJoystick)
        FSdl->JoystickClose(FJoystick);
    FController = nullptr;
    FJoystick = nullptr;
    FInstance = -1;
}

TControllerState TReadingLoop::Read() const {
    TControllerState state;
    state.Connected = true;
    if (FController) {
        state.Name = QString::fromUtf8(FSdl->GameControllerName(FController));
        state.X = Unit(FSdl->GameControllerGetAxis(FController, SDL_CONTROLLER_AXIS_LEFTX));
        state.Y = Unit(FSdl->GameControllerGetAxis(FController, SDL_CONTROLLER_AXIS_LEFTY));
        // Right stick up zooms in.
        state.Zoom = -Unit(FSdl->GameControllerGetAxis(FController, SDL_CONTROLLER_AXIS_RIGHTY));
        // SDL reads a trigger from 0 at rest to 32767 pulled all the way.
        state.LeftTrigger = std::max(
            0.0, Unit(FSdl->GameControllerGetAxis(FController, SDL_CONTROLLER_AXIS_TRIGGERLEFT)));
        state.RightTrigger = std::max(
            0.0, Unit(FSdl->GameControllerGetAxis(FController, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)));
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
            const auto button = SDL_GameControllerButton(b);
            if (FSdl->GameControllerGetButton(FController, button))
                state.Pressed.append(
                    QString::fromLatin1(FSdl->GameControllerGetStringForButton(button)));
        }
        return state;
    }
    state.Name = QString::fromUtf8(FSdl->JoystickName(FJoystick));
    const int axes = FSdl->JoystickNumAxes(FJoystick);
    const auto axis = [&](int n) {
        return n < axes ? Unit(FSdl->JoystickGetAxis(FJoystick, n)) : 0.0;
    };
    state.X = axis(0);
    state.Y = axis(1);
    // Twisted clockwise zooms in.
    state.Zoom = axis(kJoystickZoomAxis);
    const int buttons = FSdl->JoystickNumButtons(FJoystick);
    for (int b = 0; b < buttons; ++b) {
        if (FSdl->JoystickGetButton(FJoystick, b))
            state.Pressed.append(u"button"_s + QString::number(b));
    }
    return state;
}
} // namespace

TStickReader::TStickReader(TDeviceCheck deviceCheck, const QStringList &folders, TPost post)
    : FWake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , FFolders(folders)
    , FThread(&TStickReader::Run, this, std::move(deviceCheck), std::move(post)) {}

TStickReader::~TStickReader() {
    {
        std::lock_guard lock(FLock);
        FOrders.Quit = true;
    }
    Wake();
    FThread.join();
    close(FWake);
}

void TStickReader::Order(bool reading, unsigned generation) {
    {
        std::lock_guard lock(FLock);
        FOrders.Reading = reading;
        FOrders.Generation = generation;
    }
    Wake();
}

TStickReader::TOrders TStickReader::Orders() {
    std::lock_guard lock(FLock);
    return FOrders;
}

void TStickReader::Wake() const {
    WakeUp(FWake);
}

void TStickReader::Run(const TDeviceCheck &deviceCheck, const TPost &post) {
    tOnReader = true;
    pthread_setname_np(pthread_self(), "tellvane-stick");
    TReadingLoop loop(deviceCheck, FFolders, FWake);
    std::optional<TStickReport> posted;
    for (;;) {
        const TOrders orders = Orders();
        if (orders.Quit)
            return;
        const TStickReport report = loop.Turn(orders.Reading, orders.Generation);
        if (orders.Reading && report != posted) {
            posted = report;
            post(report);
        }
        loop.Wait();
    }
}
