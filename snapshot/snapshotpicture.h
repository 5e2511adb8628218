#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

#include <variant>

struct THttpBody;
struct THttpOutcome;

// A camera's snapshot costs bounded memory and time: its body, its claimed
// dimensions, and the JPEG kept of it are all limited.
constexpr qsizetype kSnapshotMaxBody = 4 * 1024 * 1024;
constexpr int kSnapshotMaxSide = 8192;
constexpr qsizetype kSnapshotMaxJpeg = 64 * 1024;

// Why no picture came.
enum class TSnapshotFault {
    NoAddress,
    NoAnswer,
    Refused,
    Unsupported, // the camera asks for a login that is not sent
    NotFound,
    Status,
    TooLarge,
    NotJpeg,
    Other
};

struct TSnapshotFailure {
    TSnapshotFault Fault = TSnapshotFault::Other;
    int Status = 0; // Status: the reply's code
    QString Detail; // Other: the client's message

    friend bool operator==(const TSnapshotFailure &, const TSnapshotFailure &) = default;
};

// The failure as one line in the current language.
QString SnapshotFailureText(const TSnapshotFailure &failure);

struct TSnapshotPicture {
    QImage Picture;
    QByteArray Jpeg; // Picture encoded, at most kSnapshotMaxJpeg bytes
};

// Whether bytes start as a JPEG file does.
bool IsJpeg(QByteArrayView bytes);

// picture's size scaled down to fit box with its aspect ratio kept, never
// up, and at least 1x1.
QSize FitInto(QSize picture, QSize box);

// The picture the bytes hold, decoded straight at its size within box; one
// that claims more than kSnapshotMaxSide a side is refused before decoding.
std::variant<QImage, TSnapshotFault> DecodeSnapshot(const QByteArray &bytes, QSize box);

// picture as a JPEG within maxBytes: the quality drops from 85 until it fits,
// and where even the lowest does not, the picture is halved (and returned so).
TSnapshotPicture EncodeWithin(const QImage &picture, qsizetype maxBytes);

// What one request for the snapshot came to.
std::variant<TSnapshotPicture, TSnapshotFailure> SnapshotResult(const THttpOutcome &outcome,
                                                                const THttpBody &body, QSize box);
