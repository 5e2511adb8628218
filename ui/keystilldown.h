#pragma once

#include <QtGlobal>

// Whether the X server has the key with this X keycode down right now.
// X11 turns auto-repeat into release and press pairs, which Qt does not
// always mark; a release while the key is still down is one of them.
// False on other platforms and for an unknown key (0).
bool KeyStillDown(quint32 nativeScanCode);
