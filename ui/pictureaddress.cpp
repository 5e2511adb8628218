#include "pictureaddress.h"

#include "camerahost.h"
#include "streamrules.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QString StreamAddress(const QString &cameraAddress, QStringView stream) {
    const QString host = PictureHost(cameraAddress);
    return host.isEmpty() ? QString() : u"rtsp://"_s + host + u":554/"_s + stream;
}

} // namespace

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
    return StreamAddress(cameraAddress, u"2");
}

TPictureChoice ReadPictureChoice(const QString &stored, const QString &cameraAddress) {
    if (stored.isEmpty())
        return {};
    for (const TPictureSource source : {psFirstStream, psSnapshots})
        if (stored == PictureAddressOf({source, QString()}, cameraAddress))
            return {source, QString()};
    return {psOtherAddress, stored};
}

QString PictureAddressOf(const TPictureChoice &choice, const QString &cameraAddress) {
    switch (choice.Source) {
    case psSecondStream:
        return QString();
    case psFirstStream:
        return StreamAddress(cameraAddress, u"1");
    case psOtherAddress:
        return choice.Address.trimmed();
    case psSnapshots:
        return CameraSnapshotUrl(cameraAddress);
    }
    return QString();
}

bool IsRtspAddress(const QString &address) {
    return address.startsWith(u"rtsp://"_s, Qt::CaseInsensitive) &&
           CheckStreamAddress(address, QString(), QString());
}
