#pragma once

#include "inifile.h"

// The failure in the current language; empty for none.
QString IniFailureText(const TIniFailure &failure);
