#include "pictureaddress.h"

using namespace Qt::Literals::StringLiterals;

QString PictureHost(const QString &cameraAddress) {
    QStringView rest = QStringView(cameraAddress).trimmed();
    if (const qsizetype scheme = rest.indexOf(u"://"); scheme >= 0)
        rest = rest.sliced(scheme + 3);
    if (const qsizetype path = rest.indexOf(u'/'); path >= 0)
        rest = rest.first(path);
    if (const qsizetype login = rest.lastIndexOf(u'@'); login >= 0)
        rest = rest.sliced(login + 1);
    if (rest.startsWith(u'[')) {
        const qsizetype end = rest.indexOf(u']');
        return end < 0 ? QString() : rest.first(end + 1).toString();
    }
    // More than one colon and no brackets: a bare IPv6 literal, without a port.
    if (rest.count(u':') > 1)
        return u'[' + rest.toString() + u']';
    if (const qsizetype port = rest.indexOf(u':'); port >= 0)
        rest = rest.first(port);
    return rest.toString();
}

QString DefaultPictureAddress(const QString &cameraAddress) {
    const QString host = PictureHost(cameraAddress);
    return host.isEmpty() ? QString() : u"rtsp://"_s + host + u":554/2"_s;
}
