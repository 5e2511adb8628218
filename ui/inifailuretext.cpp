#include "inifailuretext.h"

#include "i18n.h"
#include "initext.h"

using namespace Qt::Literals::StringLiterals;

QString IniFailureText(const TIniFailure &failure) {
    using TKind = TIniFailure::TKind;
    QString text;
    switch (failure.Kind) {
    case TKind::None:
        return {};
    case TKind::Unreadable:
        text = TrFmt(u"config.unreadable"_s, {failure.Path});
        break;
    case TKind::NotFile:
        return TrFmt(u"config.notFile"_s, {failure.Path});
    case TKind::TooLarge:
        return TrFmt(u"config.tooLarge"_s, {failure.Path, int(IniMaxFileSize)});
    case TKind::NotText:
        return TrFmt(u"config.notText"_s, {failure.Path});
    case TKind::DirectoryNotCreated:
        text = TrFmt(u"config.directoryNotCreated"_s, {failure.Path});
        break;
    case TKind::FileNotCreated:
        text = TrFmt(u"config.fileNotCreated"_s, {failure.Path});
        break;
    case TKind::FileNotWritten:
        text = TrFmt(u"config.fileNotWritten"_s, {failure.Path});
        break;
    }
    // The system's reason, in the system's words.
    if (!failure.Reason.isEmpty())
        text += u": "_s + failure.Reason;
    return text;
}
