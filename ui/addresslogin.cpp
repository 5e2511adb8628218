#include "addresslogin.h"

#include <QUrl>

#include <algorithm>

namespace {

bool IsSchemeChar(QChar c) {
    return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.');
}

// The length of "scheme://" at the start of the text, 0 without one.
qsizetype SchemeLength(QStringView text) {
    const qsizetype separator = text.indexOf(u"://");
    if (separator < 1 || text[0].unicode() >= 0x80 || !text[0].isLetter())
        return 0;
    const QStringView scheme = text.first(separator);
    return std::all_of(scheme.begin(), scheme.end(), IsSchemeChar) ? separator + 3 : 0;
}

QString Decoded(QStringView part) {
    return QUrl::fromPercentEncoding(part.toUtf8());
}

} // namespace

std::optional<TAddressLogin> TakeAddressLogin(const QString &text) {
    const QString trimmed = text.trimmed();
    const QStringView whole(trimmed);
    const qsizetype start = SchemeLength(whole);
    const QStringView rest = whole.sliced(start);
    const auto end = std::find_if(rest.begin(), rest.end(),
                                  [](QChar c) { return c == u'/' || c == u'?' || c == u'#'; });
    const QStringView authority = rest.first(end - rest.begin());
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at < 0)
        return std::nullopt;
    const QStringView login = authority.first(at);
    const qsizetype colon = login.indexOf(u':');
    TAddressLogin taken;
    // What follows the host, a path or a query, is no part of a camera's address.
    taken.Address = whole.first(start).toString() + authority.sliced(at + 1).toString();
    taken.User = Decoded(colon < 0 ? login : login.first(colon));
    if (colon >= 0)
        taken.Password = Decoded(login.sliced(colon + 1));
    return taken;
}
