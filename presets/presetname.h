#pragma once

#include <QString>

// "Preset n" in the current language.
QString PresetDefaultName(int index);
// The caption of preset index: a stored name that is that preset's default
// name in any language shows as the default of the current language.
QString PresetDisplayName(int index, const QString &storedName);
