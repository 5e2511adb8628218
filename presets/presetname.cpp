#include "presetname.h"

#include "i18n.h"

using namespace Qt::Literals::StringLiterals;

namespace {
const QString DefaultNameKey = u"main.preset.default"_s;
}

QString PresetDefaultName(int index) {
    return TrFmt(DefaultNameKey, {index});
}

QString PresetDisplayName(int index, const QString &storedName) {
    // The settings dialog stores the default as text: whichever language it was
    // stored in, it reads as the default of the current one.
    if (TrFmtInEveryLanguage(DefaultNameKey, {index}).contains(storedName))
        return PresetDefaultName(index);
    return storedName;
}
