#include "devicepresence.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {
constexpr uint32_t kFolderChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB | IN_ONLYDIR;

// What SDL's own udev backend keys on, as a whole line of a device's entry.
constexpr char kJoystickLine[] = "E:ID_INPUT_JOYSTICK=1";
constexpr int kJoystickLineLength = sizeof kJoystickLine - 1;
constexpr long kBitsPerLong = sizeof(long) * CHAR_BIT;

bool StartsWith(const char *name, const char *prefix) {
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// Read in small pieces: the line may sit across a piece's end.
bool HasJoystickLine(int directory, const char *name) {
    const int file = openat(directory, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
        return false;
    char piece[512];
    int matched = 0; // of kJoystickLine so far on this line; -1 once the line differs
    bool found = false;
    ssize_t size;
    while (!found && (size = read(file, piece, sizeof piece)) > 0) {
        for (ssize_t i = 0; i < size && !found; ++i) {
            const char c = piece[i];
            if (c == '\n') {
                found = matched == kJoystickLineLength;
                matched = 0;
            } else if (matched >= 0 && matched < kJoystickLineLength &&
                       c == kJoystickLine[matched]) {
                ++matched;
            } else {
                matched = -1;
            }
        }
    }
    close(file);
    return found || matched == kJoystickLineLength;
}

bool HasBit(const unsigned long *bits, int bit) {
    return (bits[bit / kBitsPerLong] >> (bit % kBitsPerLong)) & 1;
}

// The evdev fallback: a device with joystick or gamepad buttons.
bool HasJoystickButtons(int directory, const char *name) {
    const int device = openat(directory, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (device < 0)
        return false;
    unsigned long bits[KEY_MAX / kBitsPerLong + 1] = {};
    const bool read = ioctl(device, EVIOCGBIT(EV_KEY, sizeof bits), bits) >= 0;
    close(device);
    if (!read)
        return false;
    for (int bit = BTN_JOYSTICK; bit <= BTN_THUMBR; ++bit) {
        if (HasBit(bits, bit))
            return true;
    }
    for (int bit = BTN_TRIGGER_HAPPY1; bit <= BTN_TRIGGER_HAPPY40; ++bit) {
        if (HasBit(bits, bit))
            return true;
    }
    return false;
}

// Missing: no udev database to ask, so the devices themselves are.
enum class TUdev { Joystick, NoJoystick, Missing };

TUdev UdevJoystick(const char *udevData) {
    DIR *entries = opendir(udevData);
    if (!entries)
        return TUdev::Missing;
    bool found = false;
    while (const dirent *entry = readdir(entries)) {
        // Character major 13: the input devices.
        if (StartsWith(entry->d_name, "c13:") && HasJoystickLine(dirfd(entries), entry->d_name)) {
            found = true;
            break;
        }
    }
    closedir(entries);
    return found ? TUdev::Joystick : TUdev::NoJoystick;
}

bool Present(const char *devInput, const char *udevData) {
    const TUdev udev = UdevJoystick(udevData);
    if (udev == TUdev::Joystick)
        return true;
    DIR *entries = opendir(devInput);
    if (!entries)
        return false;
    bool found = false;
    while (const dirent *entry = readdir(entries)) {
        // joydev makes js nodes only for joysticks and gamepads.
        if (StartsWith(entry->d_name, "js") ||
            (udev == TUdev::Missing && StartsWith(entry->d_name, "event") &&
             HasJoystickButtons(dirfd(entries), entry->d_name))) {
            found = true;
            break;
        }
    }
    closedir(entries);
    return found;
}
} // namespace

bool JoystickDevicePresent(const QString &devInput, const QString &udevData) {
    return Present(QFile::encodeName(devInput).constData(),
                   QFile::encodeName(udevData).constData());
}

bool JoystickDeviceOnMachine() {
    return Present("/dev/input", "/run/udev/data");
}

QStringList DeviceFolders() {
    return {u"/dev"_s, u"/dev/input"_s, u"/run/udev/data"_s};
}

TFolderWatch::TFolderWatch(const QStringList &folders)
    : FDescriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    for (const QString &folder : folders) {
        FFolders.append(QFile::encodeName(folder));
        FWatches.append(-1);
    }
    WatchMissing();
}

TFolderWatch::~TFolderWatch() {
    if (FDescriptor >= 0)
        close(FDescriptor);
}

int TFolderWatch::Descriptor() const {
    return FDescriptor;
}

void TFolderWatch::Drain() {
    alignas(inotify_event) char events[4096];
    ssize_t size;
    while ((size = read(FDescriptor, events, sizeof events)) > 0) {
        for (ssize_t at = 0; at < size;) {
            const auto *event = reinterpret_cast<const inotify_event *>(events + at);
            // The folder itself went: watched again once it is back.
            if (event->mask & IN_IGNORED) {
                const qsizetype folder = FWatches.indexOf(event->wd);
                if (folder >= 0)
                    FWatches[folder] = -1;
            }
            at += qsizetype(sizeof(inotify_event)) + event->len;
        }
    }
    WatchMissing();
}

void TFolderWatch::WatchMissing() {
    if (FDescriptor < 0)
        return;
    for (qsizetype i = 0; i < FFolders.size(); ++i) {
        if (FWatches[i] < 0)
            FWatches[i] = inotify_add_watch(FDescriptor, FFolders[i].constData(), kFolderChanges);
    }
}
