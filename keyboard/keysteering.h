#pragma once

#include "ptzcodes.h"

#include <Qt>

#include <cstdint>
#include <optional>
#include <vector>

// What one key of the main window stands for.
struct TKeyAction {
    enum TKind {
        None,
        PanTilt,
        Zoom,
        Focus,
        Home,
        Preset,
        PresetNumber, // asks for a preset by its number
        SelectCamera,
        PreviousCamera,
        NextCamera
    };
    TKind Kind = None;
    int Code = 0; // direction code, zoom or focus code, preset index or camera index

    friend bool operator==(const TKeyAction &, const TKeyAction &) = default;
};

// Keypad 8 2 4 6 7 9 1 3 (NumLock on or off) and Ctrl with an arrow move,
// keypad + and - zoom, keypad * and / focus near and far, keypad 5 goes home, a main-block digit
// recalls; Ctrl with a main-block digit 1..9 or with PgUp/PgDn selects a camera; Ctrl+P asks
// for a preset's number.
TKeyAction KeyAction(int key, Qt::KeyboardModifiers modifiers);

// Which steering keys are held. Each held key of either group gets a number of
// its own until it is let go of, so that the window can tell the keys apart
// among everything else that holds a group. scanCode is the physical key (0
// if unknown): a keypad key's code changes with NumLock, which may toggle
// while the key is held.
class TKeySteering {
public:
    struct TPress {
        TKeyAction Action;
        std::uint32_t Held = 0; // the key's number while held; 0 for home and presets

        friend bool operator==(const TPress &, const TPress &) = default;
    };
    // Nothing for a repeat or a key already held.
    std::optional<TPress> Press(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode,
                                bool autoRepeat);
    // The number of the held key let go of.
    std::optional<std::uint32_t> Release(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode,
                                         bool autoRepeat);
    // Afterwards nothing is held.
    void ReleaseAll();
    bool IsHeld(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode) const;

private:
    struct THeldKey {
        int Key = 0;
        bool Keypad = false;
        quint32 ScanCode = 0;
        std::uint32_t Number = 0;
    };
    std::vector<THeldKey>::const_iterator Find(int key, Qt::KeyboardModifiers modifiers,
                                               quint32 scanCode) const;

    std::vector<THeldKey> FHeld;
    std::uint32_t FLastNumber = 0;
};
