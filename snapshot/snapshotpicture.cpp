#include "snapshotpicture.h"

#include "httpclient.h"
#include "i18n.h"

#include <QBuffer>
#include <QImageReader>

#include <array>

using namespace Qt::StringLiterals;

namespace {
constexpr std::array kQualities{85, 70, 55, 40, 25, 10};
// A picture this small fits the bound at any quality: the halving ends here.
constexpr int kSmallestSide = 16;

QByteArray Encoded(const QImage &picture, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "jpeg", quality);
    return bytes;
}
} // namespace

QString SnapshotFailureText(const TSnapshotFailure &failure) {
    switch (failure.Fault) {
    case TSnapshotFault::NoAddress:
        return Tr(u"snapshot.noAddress"_s);
    case TSnapshotFault::NoAnswer:
        return Tr(u"snapshot.noAnswer"_s);
    case TSnapshotFault::Refused:
        return Tr(u"snapshot.refused"_s);
    case TSnapshotFault::Unsupported:
        return Tr(u"snapshot.unsupported"_s);
    case TSnapshotFault::NotFound:
        return Tr(u"snapshot.notFound"_s);
    case TSnapshotFault::Status:
        return TrFmt(u"snapshot.status"_s, {failure.Status});
    case TSnapshotFault::TooLarge:
        return Tr(u"snapshot.tooLarge"_s);
    case TSnapshotFault::NotJpeg:
        return Tr(u"snapshot.notJpeg"_s);
    case TSnapshotFault::Other:
        break;
    }
    return TrFmt(u"snapshot.failed"_s, {failure.Detail});
}

bool IsJpeg(QByteArrayView bytes) {
    return bytes.startsWith("\xff\xd8");
}

QSize FitInto(QSize picture, QSize box) {
    if (picture.width() > box.width() || picture.height() > box.height())
        picture = picture.scaled(box, Qt::KeepAspectRatio);
    return picture.expandedTo(QSize(1, 1));
}

std::variant<QImage, TSnapshotFault> DecodeSnapshot(const QByteArray &bytes, QSize box) {
    if (!IsJpeg(bytes))
        return TSnapshotFault::NotJpeg;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    const QSize size = reader.size();
    if (!size.isValid())
        return TSnapshotFault::NotJpeg;
    if (size.width() > kSnapshotMaxSide || size.height() > kSnapshotMaxSide)
        return TSnapshotFault::TooLarge;
    // The decoder scales as it goes: far cheaper than the whole picture first.
    reader.setScaledSize(FitInto(size, box));
    QImage picture = reader.read();
    if (picture.isNull())
        return TSnapshotFault::NotJpeg;
    return picture;
}

TSnapshotPicture EncodeWithin(const QImage &picture, qsizetype maxBytes) {
    QImage shown = picture;
    for (;;) {
        for (const int quality : kQualities) {
            QByteArray jpeg = Encoded(shown, quality);
            if (jpeg.size() <= maxBytes)
                return {shown, jpeg};
        }
        if (shown.width() <= kSmallestSide && shown.height() <= kSmallestSide)
            return {shown, Encoded(shown, kQualities.back())};
        shown = shown.scaled(FitInto(shown.size(), shown.size() / 2), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
}

std::variant<TSnapshotPicture, TSnapshotFailure> SnapshotResult(const THttpOutcome &outcome,
                                                                const THttpBody &body, QSize box) {
    if (body.TooLarge)
        return TSnapshotFailure{TSnapshotFault::TooLarge, 0, {}};
    if (outcome.unsupported)
        return TSnapshotFailure{TSnapshotFault::Unsupported, 0, {}};
    if (outcome.refused || outcome.status == 401)
        return TSnapshotFailure{TSnapshotFault::Refused, 0, {}};
    if (outcome.error) {
        if (outcome.status == 404)
            return TSnapshotFailure{TSnapshotFault::NotFound, 0, {}};
        if (outcome.status)
            return TSnapshotFailure{TSnapshotFault::Status, outcome.status, {}};
        if (outcome.timedOut)
            return TSnapshotFailure{TSnapshotFault::NoAnswer, 0, {}};
        return TSnapshotFailure{TSnapshotFault::Other, 0, *outcome.error};
    }
    const std::variant<QImage, TSnapshotFault> decoded = DecodeSnapshot(body.Bytes, box);
    if (const auto *fault = std::get_if<TSnapshotFault>(&decoded))
        return TSnapshotFailure{*fault, 0, {}};
    return EncodeWithin(std::get<QImage>(decoded), kSnapshotMaxJpeg);
}
