#pragma once

#include "inifile.h"

class QWidget;

// The window at its stored place (placementconfig.h), moved onto a monitor
// that is there now; without one the window keeps its size and opens centred
// on the primary monitor. Whether a stored width was there.
bool RestoreWindowPlacement(QWidget &window, const TIniFile &ini);
TWriteResult SaveWindowPlacement(const QWidget &window, TIniFile &ini);
