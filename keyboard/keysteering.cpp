#include "keysteering.h"

#include <algorithm>

namespace {

struct TKeyEntry {
    int Key;
    TKeyAction Action;
};

// Each keypad key twice: as it comes with NumLock on and with it off.
const TKeyEntry KeypadKeys[] = {
    {Qt::Key_8, {TKeyAction::PanTilt, PanTiltUp}},
    {Qt::Key_Up, {TKeyAction::PanTilt, PanTiltUp}},
    {Qt::Key_2, {TKeyAction::PanTilt, PanTiltDown}},
    {Qt::Key_Down, {TKeyAction::PanTilt, PanTiltDown}},
    {Qt::Key_4, {TKeyAction::PanTilt, PanTiltLeft}},
    {Qt::Key_Left, {TKeyAction::PanTilt, PanTiltLeft}},
    {Qt::Key_6, {TKeyAction::PanTilt, PanTiltRight}},
    {Qt::Key_Right, {TKeyAction::PanTilt, PanTiltRight}},
    {Qt::Key_7, {TKeyAction::PanTilt, PanTiltLeftUp}},
    {Qt::Key_Home, {TKeyAction::PanTilt, PanTiltLeftUp}},
    {Qt::Key_9, {TKeyAction::PanTilt, PanTiltRightUp}},
    {Qt::Key_PageUp, {TKeyAction::PanTilt, PanTiltRightUp}},
    {Qt::Key_1, {TKeyAction::PanTilt, PanTiltLeftDown}},
    {Qt::Key_End, {TKeyAction::PanTilt, PanTiltLeftDown}},
    {Qt::Key_3, {TKeyAction::PanTilt, PanTiltRightDown}},
    {Qt::Key_PageDown, {TKeyAction::PanTilt, PanTiltRightDown}},
    {Qt::Key_5, {TKeyAction::Home, 0}},
    {Qt::Key_Clear, {TKeyAction::Home, 0}},
    {Qt::Key_Plus, {TKeyAction::Zoom, ZoomIn}},
    {Qt::Key_Minus, {TKeyAction::Zoom, ZoomOut}},
    {Qt::Key_Asterisk, {TKeyAction::Focus, FocusNear}},
    {Qt::Key_Slash, {TKeyAction::Focus, FocusFar}},
};

const TKeyEntry ArrowKeys[] = {
    {Qt::Key_Up, {TKeyAction::PanTilt, PanTiltUp}},
    {Qt::Key_Down, {TKeyAction::PanTilt, PanTiltDown}},
    {Qt::Key_Left, {TKeyAction::PanTilt, PanTiltLeft}},
    {Qt::Key_Right, {TKeyAction::PanTilt, PanTiltRight}},
};

template <typename Table> TKeyAction Lookup(const Table &table, int key) {
    for (const TKeyEntry &entry : table)
        if (entry.Key == key)
            return entry.Action;
    return {};
}

bool IsHeldGroup(TKeyAction::TKind kind) {
    return kind == TKeyAction::PanTilt || kind == TKeyAction::Zoom || kind == TKeyAction::Focus;
}

} // namespace

TKeyAction KeyAction(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers.testFlag(Qt::KeypadModifier))
        return Lookup(KeypadKeys, key);
    if (modifiers.testFlag(Qt::ControlModifier)) {
        if (key >= Qt::Key_1 && key <= Qt::Key_9)
            return {TKeyAction::SelectCamera, key - Qt::Key_1};
        if (key == Qt::Key_PageUp)
            return {TKeyAction::PreviousCamera, 0};
        if (key == Qt::Key_PageDown)
            return {TKeyAction::NextCamera, 0};
        if (key == Qt::Key_P && !(modifiers & (Qt::ShiftModifier | Qt::AltModifier)))
            return {TKeyAction::PresetNumber, 0};
        return Lookup(ArrowKeys, key);
    }
    // Shift may be what types a digit; other modifiers make it a shortcut.
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && !(modifiers & (Qt::AltModifier | Qt::MetaModifier)))
        return {TKeyAction::Preset, key - Qt::Key_0};
    return {};
}

std::optional<TKeySteering::TPress> TKeySteering::Press(int key, Qt::KeyboardModifiers modifiers,
                                                        quint32 scanCode, bool autoRepeat) {
    const TKeyAction action = KeyAction(key, modifiers);
    if (action.Kind == TKeyAction::None || autoRepeat || IsHeld(key, modifiers, scanCode))
        return std::nullopt;
    if (!IsHeldGroup(action.Kind))
        return TPress{action, 0};
    // Never 0, whatever a long session counts up to.
    if (++FLastNumber == 0)
        ++FLastNumber;
    FHeld.push_back({key, modifiers.testFlag(Qt::KeypadModifier), scanCode, FLastNumber});
    return TPress{action, FLastNumber};
}

std::optional<std::uint32_t> TKeySteering::Release(int key, Qt::KeyboardModifiers modifiers,
                                                   quint32 scanCode, bool autoRepeat) {
    // Modifiers let go of first do not matter: the key is found by itself.
    const auto held = Find(key, modifiers, scanCode);
    if (autoRepeat || held == FHeld.end())
        return std::nullopt;
    const std::uint32_t number = held->Number;
    FHeld.erase(held);
    return number;
}

void TKeySteering::ReleaseAll() {
    FHeld.clear();
}

bool TKeySteering::IsHeld(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode) const {
    return Find(key, modifiers, scanCode) != FHeld.end();
}

std::vector<TKeySteering::THeldKey>::const_iterator
TKeySteering::Find(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode) const {
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    return std::find_if(FHeld.begin(), FHeld.end(), [&](const THeldKey &held) {
        if (scanCode != 0 && held.ScanCode != 0)
            return held.ScanCode == scanCode;
        return held.Key == key && held.Keypad == keypad;
    });
}
