#include "presetpicturecache.h"

#include "atomicfile.h"
#include "i18n.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

using namespace Qt::Literals::StringLiterals;

namespace {

const int LastPreset = 254;
// The fetcher's pictures fit a button's box; a larger one is not ours, and
// decoding it would cost the GUI thread.
const int MaxPictureSide = 4096;

// One camera written in the ways its address may be configured.
QString NormalisedHost(const QString &host) {
    QString normal = host.trimmed().toLower();
    if (normal.startsWith(u"http://"))
        normal.remove(0, 7);
    while (normal.endsWith(u'/'))
        normal.chop(1);
    return normal;
}

// The decoder fills a cut-off JPEG up with grey and calls it read: the end
// marker tells a whole file.
bool LooksLikeWholeJpeg(const QByteArray &bytes) {
    return bytes.startsWith("\xFF\xD8\xFF") && bytes.endsWith("\xFF\xD9");
}

// Null unless the bytes are a whole JPEG of a sensible size.
QImage Decoded(const QByteArray &jpeg) {
    if (jpeg.size() > MaxPresetPictureBytes || !LooksLikeWholeJpeg(jpeg))
        return {};
    QBuffer buffer;
    buffer.setData(jpeg);
    QImageReader reader(&buffer, "jpeg");
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > MaxPictureSide || size.height() > MaxPictureSide)
        return {};
    QImage picture;
    if (!reader.read(&picture))
        return {};
    return picture;
}

} // namespace

TPresetPictureCache::TPresetPictureCache(const QString &root)
    : FRoot(root) {}

QString TPresetPictureCache::FileName(const QString &host, int preset) const {
    if (preset < 0 || preset > LastPreset)
        return {};
    // Hex digits alone: whatever the address holds, the folder is one level below the root.
    const QByteArray folder =
        QCryptographicHash::hash(NormalisedHost(host).toUtf8(), QCryptographicHash::Sha1).toHex();
    return FRoot % u'/' % QString::fromLatin1(folder) % u'/' % QString::number(preset) % u".jpg";
}

TPictureStoreResult TPresetPictureCache::Store(const QString &host, int preset,
                                               const QByteArray &jpeg) const {
    const QString fileName = FileName(host, preset);
    if (fileName.isEmpty())
        return {TrFmt(u"presetpicture.noPreset"_s, {preset})};
    if (jpeg.size() > MaxPresetPictureBytes)
        return {TrFmt(u"presetpicture.tooLarge"_s, {int(MaxPresetPictureBytes / 1024)})};
    if (Decoded(jpeg).isNull())
        return {Tr(u"presetpicture.notJpeg"_s)};
    const QString folder = QFileInfo(fileName).path();
    if (!QDir().mkpath(folder))
        return {TrFmt(u"presetpicture.notWritten"_s, {QDir::toNativeSeparators(folder)})};
    if (const TFileWrite file = WriteFileWhole(fileName, jpeg); !file.Ok())
        return {TrFmt(u"presetpicture.notWritten"_s,
                      {QDir::toNativeSeparators(fileName) % u": " % file.Reason})};
    return {};
}

QImage TPresetPictureCache::Load(const QString &host, int preset) const {
    const QString fileName = FileName(host, preset);
    if (fileName.isEmpty())
        return {};
    QFile file(fileName);
    // Only as much as a picture of ours can be: a larger file is read no further.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Decoded(file.read(MaxPresetPictureBytes + 1));
}

QHash<int, QImage> TPresetPictureCache::LoadAll(const QString &host, const QList<int> &presets,
                                                const std::function<bool()> &stopped) const {
    QHash<int, QImage> pictures;
    for (const int preset : presets) {
        if (stopped && stopped())
            break;
        const QImage picture = Load(host, preset);
        if (!picture.isNull())
            pictures.insert(preset, picture);
    }
    return pictures;
}

bool TPresetPictureCache::Forget(const QString &host, int preset) const {
    const QString fileName = FileName(host, preset);
    return fileName.isEmpty() || QFile::remove(fileName) || !QFile::exists(fileName);
}
