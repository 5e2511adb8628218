#pragma once

class QWidget;
class TIniFile;
struct TWriteResult;

// [ui.mainform]: where the window was and whether it was maximised. A stored
// place is moved onto a monitor that is there now; without one the window
// keeps its size and opens centred on the primary monitor. Whether a stored
// width was there.
bool RestoreWindowPlacement(QWidget &window, const TIniFile &ini);
TWriteResult SaveWindowPlacement(const QWidget &window, TIniFile &ini);
