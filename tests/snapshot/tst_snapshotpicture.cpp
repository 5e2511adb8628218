/*
 * Tests the steps from a camera's bytes to a snapshot, with no network: the JPEG check, fitting
 * into a box, decoding, encoding within a size bound, turning an HTTP outcome into a result, and
 * the failure text. Each _data slot fills QTest columns, and its slot runs one row through one
 * function. Results that can be a picture or a fault are std::variant. A row says which it expects
 * through kPicture in its fault column, or through a failure of Other with no detail. initTestCase
 * sets English so that the expected messages match.
 */
#include "httpclient.h"
#include "i18n.h"
#include "snapshotpicture.h"
#include "snapshottest.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Registered so that failures can be a data column and be compared with QCOMPARE.
Q_DECLARE_METATYPE(TSnapshotFailure)

namespace {
// The stand-in for a picture: the fault column is this for none.
constexpr int kPicture = -1;
} // namespace

// What becomes of the camera's bytes: the checks, the scaling and the
// bounded JPEG, without a network.
class TestSnapshotPicture : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void isJpeg_data();
    void isJpeg();
    void fitInto_data();
    void fitInto();
    void decode_data();
    void decode();
    void encodeWithin_data();
    void encodeWithin();
    void result_data();
    void result();
    void failureText_data();
    void failureText();
};

// The failure texts below are compared in English.
void TestSnapshotPicture::initTestCase() {
    CurrentLanguage = lngEN;
}

// Only the first two bytes decide: those two alone pass, while one byte or none fails.
void TestSnapshotPicture::isJpeg_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("jpeg");
    QTest::newRow("JPEG") << jpegOf(pictureOf({8, 8}, false)) << true;
    QTest::newRow("start of image only") << QByteArray("\xff\xd8") << true;
    QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1a\n") << false;
    QTest::newRow("one byte") << QByteArray("\xff") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("HTML") << QByteArray("<html>") << false;
}

void TestSnapshotPicture::isJpeg() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, jpeg);
    QCOMPARE(IsJpeg(bytes), jpeg);
}

// The aspect is kept, the tighter side decides and nothing grows. 4000x3000 into 320x180 scales by
// 180/3000 to 240x180; 400x50 scales by 320/400 to 320x40; 10000x10 into 100x100 gives a height of
// 0.1, kept at 1.
void TestSnapshotPicture::fitInto_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("fitted");
    QTest::newRow("4:3 into 16:9") << QSize(4000, 3000) << QSize(320, 180) << QSize(240, 180);
    QTest::newRow("16:9 into 4:3") << QSize(1920, 1080) << QSize(160, 120) << QSize(160, 90);
    QTest::newRow("smaller: never up") << QSize(100, 50) << QSize(320, 180) << QSize(100, 50);
    QTest::newRow("one side over") << QSize(400, 50) << QSize(320, 180) << QSize(320, 40);
    QTest::newRow("exactly the box") << QSize(320, 180) << QSize(320, 180) << QSize(320, 180);
    QTest::newRow("a sliver keeps a pixel") << QSize(10000, 10) << QSize(100, 100) << QSize(100, 1);
}

void TestSnapshotPicture::fitInto() {
    QFETCH(QSize, picture);
    QFETCH(QSize, box);
    QFETCH(QSize, fitted);
    QCOMPARE(FitInto(picture, box), fitted);
}

// 8192 pixels on a side is still accepted and fitted: 8192x16 into 512x512 gives 512x1. One pixel
// more in width, or 9000 in height, is TooLarge. Both PNG bytes and a JPEG start followed by
// garbage are NotJpeg, so a good start is not enough to decode.
void TestSnapshotPicture::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<int>("fault"); // kPicture: decoded
    QTest::addColumn<QSize>("size");

    QTest::newRow("scaled into the box")
        << jpegOf(pictureOf({640, 480}, false)) << QSize(160, 90) << kPicture << QSize(120, 90);
    QTest::newRow("smaller than the box")
        << jpegOf(pictureOf({64, 48}, false)) << QSize(160, 90) << kPicture << QSize(64, 48);
    QTest::newRow("8192 wide") << jpegOf(pictureOf({8192, 16}, false)) << QSize(512, 512)
                               << kPicture << QSize(512, 1);
    QTest::newRow("wider than 8192") << jpegOf(pictureOf({8193, 16}, false)) << QSize(512, 512)
                                     << int(TSnapshotFault::TooLarge) << QSize();
    QTest::newRow("taller than 8192") << jpegOf(pictureOf({16, 9000}, false)) << QSize(512, 512)
                                      << int(TSnapshotFault::TooLarge) << QSize();
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        pictureOf({64, 48}, false).save(&buffer, "png");
    }
    QTest::newRow("PNG") << png << QSize(160, 90) << int(TSnapshotFault::NotJpeg) << QSize();
    QTest::newRow("JPEG start, then nothing")
        << QByteArray("\xff\xd8\xff\xe0garbage") << QSize(160, 90) << int(TSnapshotFault::NotJpeg)
        << QSize();
}

void TestSnapshotPicture::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, box);
    QFETCH(int, fault);
    QFETCH(QSize, size);
    const std::variant<QImage, TSnapshotFault> decoded = DecodeSnapshot(bytes, box);
    if (fault == kPicture) {
        QVERIFY(std::holds_alternative<QImage>(decoded));
        QCOMPARE(std::get<QImage>(decoded).size(), size);
    } else {
        QVERIFY(std::holds_alternative<TSnapshotFault>(decoded));
        QCOMPARE(int(std::get<TSnapshotFault>(decoded)), fault);
    }
}

// firstQuality holds when the result is byte for byte the quality-85 encode; halved holds when the
// picture's size had to change.
void TestSnapshotPicture::encodeWithin_data() {
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<bool>("firstQuality"); // the JPEG is the one of quality 85
    QTest::addColumn<bool>("halved");       // the picture had to shrink

    // Smooth pixels fit the bound at quality 85 at once.
    QTest::newRow("smooth: quality 85") << pictureOf({320, 180}, false) << true << false;
    // 123 KB at quality 85, 7 KB at 10.
    QTest::newRow("grainy: lower quality") << pictureOf({640, 480}, true) << false << false;
    // So large and grainy that no quality tried fits, so the picture itself shrinks.
    QTest::newRow("grainy and large: smaller") << pictureOf({3000, 2000}, true) << false << true;
}

void TestSnapshotPicture::encodeWithin() {
    QFETCH(QImage, picture);
    QFETCH(bool, firstQuality);
    QFETCH(bool, halved);
    const TSnapshotPicture encoded = EncodeWithin(picture, kSnapshotMaxJpeg);
    // Every row stays within kSnapshotMaxJpeg, and the JPEG decodes at the size reported in
    // Picture.
    QVERIFY2(encoded.Jpeg.size() <= kSnapshotMaxJpeg, QByteArray::number(encoded.Jpeg.size()));
    QCOMPARE(encoded.Jpeg == jpegOf(picture, 85), firstQuality);
    QCOMPARE(encoded.Picture.size() != picture.size(), halved);
    const QImage decoded = QImage::fromData(encoded.Jpeg, "jpeg");
    QCOMPARE(decoded.size(), encoded.Picture.size());
}

// A 404 is NotFound without its code, while any other status keeps its code. A 401 is Refused
// whether or not a login was refused. TooLarge comes from the body's flag, not from the error
// text. A timeout is NoAnswer. Any other error passes its text on as the detail. A 200 with an
// empty body is NotJpeg.
void TestSnapshotPicture::result_data() {
    QTest::addColumn<QString>("error"); // empty: none
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("timedOut");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("tooLarge");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TSnapshotFailure>("failure"); // Fault Other with no detail: a picture

    const QByteArray jpeg = jpegOf(pictureOf({64, 48}, false));
    // Other with no status or detail is the row's way of expecting a picture.
    const TSnapshotFailure none{TSnapshotFault::Other, 0, {}};
    QTest::newRow("picture") << QString() << 200 << false << false << false << jpeg << none;
    QTest::newRow("not a JPEG") << QString() << 200 << false << false << false
                                << QByteArray("<html>")
                                << TSnapshotFailure{TSnapshotFault::NotJpeg, 0, {}};
    QTest::newRow("empty body") << QString() << 200 << false << false << false << QByteArray()
                                << TSnapshotFailure{TSnapshotFault::NotJpeg, 0, {}};
    QTest::newRow("too large") << u"Reply body larger than 4194304 bytes"_s << 0 << false << false
                               << true << QByteArray()
                               << TSnapshotFailure{TSnapshotFault::TooLarge, 0, {}};
    QTest::newRow("404") << u"Unexpected response status code: 404"_s << 404 << false << false
                         << false << QByteArray()
                         << TSnapshotFailure{TSnapshotFault::NotFound, 0, {}};
    QTest::newRow("500") << u"Unexpected response status code: 500"_s << 500 << false << false
                         << false << QByteArray()
                         << TSnapshotFailure{TSnapshotFault::Status, 500, {}};
    QTest::newRow("401 without a login")
        << u"Unexpected response status code: 401"_s << 401 << false << false << false
        << QByteArray() << TSnapshotFailure{TSnapshotFault::Refused, 0, {}};
    QTest::newRow("login refused")
        << u"Unexpected response status code: 401"_s << 401 << false << true << false
        << QByteArray() << TSnapshotFailure{TSnapshotFault::Refused, 0, {}};
    QTest::newRow("no answer") << u"Response from 127.0.0.1:1 timed out."_s << 0 << true << false
                               << false << QByteArray()
                               << TSnapshotFailure{TSnapshotFault::NoAnswer, 0, {}};
    const QString refused = u"Connect to 127.0.0.1:1 failed: Connection refused"_s;
    QTest::newRow("connection refused") << refused << 0 << false << false << false << QByteArray()
                                        << TSnapshotFailure{TSnapshotFault::Other, 0, refused};
}

void TestSnapshotPicture::result() {
    QFETCH(QString, error);
    QFETCH(int, status);
    QFETCH(bool, timedOut);
    QFETCH(bool, refused);
    QFETCH(bool, tooLarge);
    QFETCH(QByteArray, bytes);
    QFETCH(TSnapshotFailure, failure);
    // answered is the opposite of timedOut, and the error is set only for rows that give one.
    THttpOutcome outcome;
    if (!error.isEmpty())
        outcome.error = error;
    outcome.answered = !timedOut;
    outcome.timedOut = timedOut;
    outcome.refused = refused;
    outcome.status = status;
    THttpBody body;
    body.Bytes = bytes;
    body.TooLarge = tooLarge;
    // The 32x32 box fits the 64x48 picture as 32x24.
    const auto result = SnapshotResult(outcome, body, QSize(32, 32));
    if (failure == TSnapshotFailure{TSnapshotFault::Other, 0, {}}) {
        QVERIFY(std::holds_alternative<TSnapshotPicture>(result));
        QCOMPARE(std::get<TSnapshotPicture>(result).Picture.size(), QSize(32, 24));
    } else {
        QVERIFY(std::holds_alternative<TSnapshotFailure>(result));
        QCOMPARE(std::get<TSnapshotFailure>(result), failure);
    }
}

// Every text shares one prefix; Status adds its code and Other adds its detail unchanged.
void TestSnapshotPicture::failureText_data() {
    QTest::addColumn<TSnapshotFailure>("failure");
    QTest::addColumn<QString>("text");
    QTest::newRow("404") << TSnapshotFailure{TSnapshotFault::NotFound, 0, {}}
                         << u"No picture from the camera: it offers no snapshot (404)"_s;
    QTest::newRow("status") << TSnapshotFailure{TSnapshotFault::Status, 503, {}}
                            << u"No picture from the camera: it answered 503"_s;
    QTest::newRow("other") << TSnapshotFailure{TSnapshotFault::Other, 0, u"Connect failed"_s}
                           << u"No picture from the camera: Connect failed"_s;
}

void TestSnapshotPicture::failureText() {
    QFETCH(TSnapshotFailure, failure);
    QFETCH(QString, text);
    QCOMPARE(SnapshotFailureText(failure), text);
}

QTEST_MAIN(TestSnapshotPicture)
#include "tst_snapshotpicture.moc"
