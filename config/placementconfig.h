#pragma once

#include "inifile.h"

#include <QRect>

#include <optional>

// [ui.mainform]: the window's normal bounds and whether it was maximised.
// Plain numbers as the file holds them: a QRect of them could overflow.
struct TStoredPlacement {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool Maximized = false;
    // Whether a width was there, rather than the layout's.
    bool WidthStored = false;
};

// Whether the file holds a place for the window at all.
bool HasWindowPlacement(const TIniFile &ini);
// Nothing when the file holds no place; a key that is missing gives layout's.
std::optional<TStoredPlacement> ReadWindowPlacement(const TIniFile &ini, const QRect &layout);
// In one batch.
TWriteResult WriteWindowPlacement(TIniFile &ini, const QRect &normal, bool maximized);
