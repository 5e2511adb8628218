#pragma once

#include <Qt>

#include <optional>
#include <vector>

// What one key of the main window stands for.
struct TKeyAction {
    enum TKind { None, PanTilt, Zoom, Home, Preset };
    TKind Kind = None;
    int Code = 0; // direction code, zoom code or preset index

    friend bool operator==(const TKeyAction &, const TKeyAction &) = default;
};

// Keypad 8 2 4 6 7 9 1 3 (NumLock on or off) and Ctrl with an arrow move,
// keypad + and - zoom, keypad 5 goes home, a main-block digit recalls.
TKeyAction KeyAction(int key, Qt::KeyboardModifiers modifiers);

// The held steering keys of both groups, turned into camera commands: a newly
// held key sends its move, the last one released of a group sends its stop.
// scanCode is the physical key (0 if unknown): a keypad key's code changes
// with NumLock, which may toggle while the key is held.
class TKeySteering {
public:
    // The command a press asks for, nothing for a repeat or a key already held.
    std::optional<TKeyAction> Press(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode,
                                    bool autoRepeat);
    // The stop when this was the last held key of its group.
    std::optional<TKeyAction> Release(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode,
                                      bool autoRepeat);
    // The stops of the groups that are held; afterwards nothing is held.
    std::vector<TKeyAction> ReleaseAll();
    bool IsHeld(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode) const;

private:
    struct THeldKey {
        int Key = 0;
        bool Keypad = false;
        quint32 ScanCode = 0;
        TKeyAction::TKind Group = TKeyAction::None;
    };
    std::vector<THeldKey>::const_iterator Find(int key, Qt::KeyboardModifiers modifiers,
                                               quint32 scanCode) const;
    bool GroupHeld(TKeyAction::TKind group) const;

    std::vector<THeldKey> FHeld;
};
