#pragma once

#include <QString>

// Start-up (exec to the X MapNotify of the top-level window) and resident
// memory one second later, of Tellvane and of the bare window, in alternating
// rounds on an Xvfb of their own on `display` (":N"; empty picks a free one).
// Prints the medians and ratios; false when a figure could not be measured.
bool StartupFigures(QString display, int rounds);
