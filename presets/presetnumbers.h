#pragma once

#include <QList>

// The numbers this camera family stores presets under. 90 to 99 are no
// presets: recalling one starts a special function (one opens the on-screen
// menu), so they are never offered and never sent.

// The preset buttons every camera has.
inline constexpr int PresetButtonCount = 10;
// The first preset past the buttons every camera has.
inline constexpr int FirstMorePreset = PresetButtonCount;
inline constexpr int LastPreset = 254;

constexpr bool IsReservedPreset(int number) {
    return number >= 90 && number <= 99;
}

constexpr bool IsOfferedPreset(int number) {
    return number >= 0 && number <= LastPreset && !IsReservedPreset(number);
}

constexpr bool IsMorePreset(int number) {
    return number >= FirstMorePreset && IsOfferedPreset(number);
}

// As many cameras as the window offers; "camera1".."camera16" select them, and
// each has its own presets.
inline constexpr int MaxCameras = 16;

// 10..89 and 100..254, in number order.
inline QList<int> MorePresetNumbers() {
    QList<int> numbers;
    for (int number = FirstMorePreset; number <= LastPreset; ++number)
        if (IsMorePreset(number))
            numbers.append(number);
    return numbers;
}
