/*
 * Tests the fetcher of a camera's snapshot against a fake camera that serves /snapshot.jpg with a
 * chosen answer, delay or login. Each test builds a TFetching, which owns the camera and its
 * fetcher and records Fetched (tag, scaled picture, kept JPEG) and Failed (tag, message). The test
 * calls Fetch with a tag and a box, then waits up to kResultMs for one signal. The data-driven
 * slots cover address forms, scaling into the box, each failure message and the login schemes. The
 * rest check that commands go out while a snapshot trickles in, that a newer fetch of a waiting
 * tag replaces it, and that destroying the fetcher mid-download returns at once.
 */
#include "camera.h"
#include "fakecamera.h"
#include "i18n.h"
#include "snapshotfetcher.h"
#include "snapshotpicture.h"
#include "snapshottest.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Registering these lets QTest data columns carry fake answers and login schemes.
Q_DECLARE_METATYPE(TFakeAnswer)
Q_DECLARE_METATYPE(TFakeLogin::TScheme)

namespace {
constexpr QByteArrayView kSnapshot = "/snapshot.jpg";
// A 16:9 box: a 4:3 picture of 640x480 is bounded by its height, 480 to 90, and so becomes 120x90.
const QSize kBox(160, 90);
// Past the fetch's own 5 s: only a failing test waits this long.
constexpr int kResultMs = 7000;

// A camera at the fake, and a fetcher of its snapshot with its signals recorded.
struct TFetching {
    // Members are built in declaration order: the camera, then the fetcher that takes it, then the
    // spies that read Fetcher.get(). Putting the spies above Fetcher would have them connect to an
    // unbuilt pointer.
    explicit TFetching(const QString &host)
        : Camera(host)
        , Fetcher(std::make_unique<TSnapshotFetcher>(Camera)) {}

    TCamera Camera;
    // Held by pointer so destroyedMidDownload can destroy the fetcher alone while the camera lives
    // on.
    std::unique_ptr<TSnapshotFetcher> Fetcher;
    QSignalSpy FetchedSpy{Fetcher.get(), &TSnapshotFetcher::Fetched};
    QSignalSpy FailedSpy{Fetcher.get(), &TSnapshotFetcher::Failed};
};

// Built once and kept, since encoding 4000x3000 grainy pixels is slow.
const QByteArray &largeGrainyJpeg() {
    // 2.7 MB: within the body's bound, far over the kept JPEG's.
    static const QByteArray jpeg = jpegOf(pictureOf({4000, 3000}, true), 70);
    return jpeg;
}
} // namespace

// The camera's snapshot fetched beside its commands, within its bounds.
class TestSnapshotFetcher : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void snapshotUrl_data();
    void snapshotUrl();
    void fetchedIntoTheBox_data();
    void fetchedIntoTheBox();
    void failures_data();
    void failures();
    void noAddressSendsNothing();
    void login_data();
    void login();
    void wrongPasswordIsRefused();
    void commandsAreNotDelayed();
    void newerFetchOfATagReplacesTheWaitingOne();
    void destroyedMidDownload();
};

void TestSnapshotFetcher::initTestCase() {
    CurrentLanguage = lngEN;
}

// A host with a path, or no host, gives no URL at all; an IPv6 host keeps its brackets in the URL.
void TestSnapshotFetcher::snapshotUrl_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("url");
    QTest::newRow("address and port")
        << u"127.0.0.1:8080"_s << u"http://127.0.0.1:8080/snapshot.jpg"_s;
    QTest::newRow("IPv6") << u"[::1]:81"_s << u"http://[::1]:81/snapshot.jpg"_s;
    QTest::newRow("with a path") << u"127.0.0.1/cgi-bin"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestSnapshotFetcher::snapshotUrl() {
    QFETCH(QString, host);
    QFETCH(QString, url);
    // The camera starts at a valid host, so each row's result comes from SetHost alone.
    TCamera camera(u"127.0.0.1:1"_s);
    camera.SetHost(host);
    QCOMPARE(camera.SnapshotUrl(), url);
}

// Each size is the picture fitted into kBox: 4000x3000 is 4:3 as well and so also ends 120x90,
// while 100x50 already fits and is never scaled up.
void TestSnapshotFetcher::fetchedIntoTheBox_data() {
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<QSize>("size");
    QTest::newRow("640x480") << jpegOf(pictureOf({640, 480}, false)) << QSize(120, 90);
    QTest::newRow("smaller than the box") << jpegOf(pictureOf({100, 50}, false)) << QSize(100, 50);
    QTest::newRow("4000x3000 grainy") << largeGrainyJpeg() << QSize(120, 90);
}

void TestSnapshotFetcher::fetchedIntoTheBox() {
    QFETCH(QByteArray, jpeg);
    QFETCH(QSize, size);
    TFakeCamera fake;
    fake.routeAnswer(kSnapshot.toByteArray(), TFakeAnswer::body(jpeg));
    TFetching fetching(fake.host());
    // The tag is only carried through, coming back as the first argument of the signal.
    fetching.Fetcher->Fetch(7, kBox);
    QTRY_COMPARE_WITH_TIMEOUT(fetching.FetchedSpy.size(), 1, kResultMs);
    QCOMPARE(fetching.FailedSpy.size(), 0);
    const QList<QVariant> fetched = fetching.FetchedSpy.takeFirst();
    QCOMPARE(fetched[0].toInt(), 7);
    QCOMPARE(fetched[1].value<QImage>().size(), size);
    const QByteArray kept = fetched[2].toByteArray();
    // The kept JPEG stays within 64 KiB even when the camera sent 2.7 MB, and it decodes at the
    // same size as the picture.
    QVERIFY2(kept.size() <= 64 * 1024, QByteArray::number(kept.size()));
    QCOMPARE(QImage::fromData(kept, "jpeg").size(), size);
    // Exactly one request: no login or retry was needed for this fake.
    QCOMPARE(fake.requests().size(), 1);
    QCOMPARE(fake.requests().first().target(), kSnapshot.toByteArray());
}

void TestSnapshotFetcher::failures_data() {
    QTest::addColumn<TFakeAnswer>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("404") << TFakeAnswer::status(404)
                         << u"No picture from the camera: it offers no snapshot (404)"_s;
    QTest::newRow("500") << TFakeAnswer::status(500)
                         << u"No picture from the camera: it answered 500"_s;
    QTest::newRow("not a JPEG") << TFakeAnswer::body("<html>no picture</html>")
                                << u"No picture from the camera: not a JPEG picture"_s;
    // One byte over the body's bound, with a length declared.
    QTest::newRow("over 4 MiB") << TFakeAnswer::body(QByteArray(kSnapshotMaxBody + 1, '\xff'))
                                << u"No picture from the camera: the picture is too large"_s;
    // No length and a body that never ends, so the bound must be found while reading. It starts
    // like a JPEG, so only the size can refuse it.
    QTest::newRow("over 4 MiB, no length")
        << TFakeAnswer::endless("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n\xff\xd8",
                                QByteArray(64 * 1024, '\0'))
        << u"No picture from the camera: the picture is too large"_s;
    // Few bytes but over 8192 pixels wide: the pixel bound refuses it, not the body bound.
    QTest::newRow("wider than 8192") << TFakeAnswer::body(jpegOf(pictureOf({8200, 8}, false)))
                                     << u"No picture from the camera: the picture is too large"_s;
    // The fake never answers; the message names the fetch's own 5 s limit, which kResultMs
    // outlasts.
    QTest::newRow("no answer") << TFakeAnswer::silent()
                               << u"No picture from the camera: no answer within 5 s"_s;
}

void TestSnapshotFetcher::failures() {
    QFETCH(TFakeAnswer, answer);
    QFETCH(QString, message);
    TFakeCamera fake;
    fake.routeAnswer(kSnapshot.toByteArray(), answer);
    TFetching fetching(fake.host());
    fetching.Fetcher->Fetch(3, kBox);
    QTRY_COMPARE_WITH_TIMEOUT(fetching.FailedSpy.size(), 1, kResultMs);
    QCOMPARE(fetching.FailedSpy.first()[0].toInt(), 3);
    QCOMPARE(fetching.FailedSpy.first()[1].toString(), message);
    QCOMPARE(fetching.FetchedSpy.size(), 0);
}

// The host cannot form a URL, so the fetch fails with the address message and no fake is needed.
void TestSnapshotFetcher::noAddressSendsNothing() {
    TFetching fetching(u"not an address!"_s);
    QCOMPARE(fetching.Camera.SnapshotUrl(), QString());
    fetching.Fetcher->Fetch(1, kBox);
    QTRY_COMPARE_WITH_TIMEOUT(fetching.FailedSpy.size(), 1, kResultMs);
    QCOMPARE(fetching.FailedSpy.first()[1].toString(),
             u"No picture from the camera: not a valid camera address"_s);
}

void TestSnapshotFetcher::login_data() {
    QTest::addColumn<TFakeLogin::TScheme>("scheme");
    QTest::newRow("Basic") << TFakeLogin::Basic;
    QTest::newRow("Digest") << TFakeLogin::DigestMd5;
}

void TestSnapshotFetcher::login() {
    QFETCH(TFakeLogin::TScheme, scheme);
    TFakeCamera fake;
    fake.routeAnswer(kSnapshot.toByteArray(),
                     TFakeAnswer::body(jpegOf(pictureOf({64, 48}, false))));
    TFakeLogin login;
    login.Scheme = scheme;
    login.User = "operator";
    login.Password = "pass word";
    fake.requireLogin(login);
    TFetching fetching(fake.host());
    fetching.Camera.SetUser(u"operator"_s);
    fetching.Camera.SetPassword(u"pass word"_s);
    fetching.Fetcher->Fetch(0, kBox);
    QTRY_COMPARE_WITH_TIMEOUT(fetching.FetchedSpy.size(), 1, kResultMs);
    const QList<TFakeRequest> requests = fake.requests();
    // The first request goes without a login and draws the challenge; the second answers it, under
    // either scheme.
    QCOMPARE(requests.size(), 2); // challenged, then answered
    QVERIFY(!requests.last().header("Authorization").isEmpty());
}

void TestSnapshotFetcher::wrongPasswordIsRefused() {
    TFakeCamera fake;
    TFakeLogin login;
    login.User = "operator";
    login.Password = "right";
    fake.requireLogin(login);
    TFetching fetching(fake.host());
    fetching.Camera.SetUser(u"operator"_s);
    fetching.Camera.SetPassword(u"wrong"_s);
    fetching.Fetcher->Fetch(0, kBox);
    QTRY_COMPARE_WITH_TIMEOUT(fetching.FailedSpy.size(), 1, kResultMs);
    QCOMPARE(fetching.FailedSpy.first()[1].toString(),
             u"No picture from the camera: user name or password refused"_s);
}

// The snapshot is still downloading when each command is issued. Its request is requests[0], so
// the up and stop commands must be [1] and [2], each arriving within 50 ms of its call. Neither
// signal has fired, since the download has not ended.
void TestSnapshotFetcher::commandsAreNotDelayed() {
    TFakeCamera fake;
    // 30 s of download: it is under way throughout.
    fake.routeAnswer(kSnapshot.toByteArray(),
                     TFakeAnswer::body(QByteArray(3 * 1024 * 1024, '\xff')).trickled(100 * 1024));
    TFetching fetching(fake.host());
    fetching.Fetcher->Fetch(0, kBox);
    QVERIFY(fake.waitForRequests(1, 5s));
    // Lets the download get under way before the commands, so they meet a busy transfer.
    QTest::qWait(200);
    const auto pressed = std::chrono::steady_clock::now();
    fetching.Camera.PanTilt(PanTiltUp);
    const auto released = std::chrono::steady_clock::now();
    fetching.Camera.PanTilt(PanTiltStop);
    QVERIFY(fake.waitForRequests(3, 5s));
    const QList<TFakeRequest> requests = fake.requests();
    QCOMPARE(requests[1].target(), "/cgi-bin/ptzctrl.cgi?ptzcmd&up&3&2");
    QCOMPARE(requests[2].target(), "/cgi-bin/ptzctrl.cgi?ptzcmd&ptzstop&3&2");
    QCOMPARE_LT(requests[1].arrival - pressed, 50ms);
    QCOMPARE_LT(requests[2].arrival - released, 50ms);
    QCOMPARE(fetching.FetchedSpy.size() + fetching.FailedSpy.size(), 0);
}

// The first fetch is held 300 ms by the fake, so tags 1, 2 and 1 wait behind it. The second fetch
// of tag 1 replaces the waiting one, keeping its place ahead of tag 2 but taking its box, 80x60.
// So three results arrive in the order 0, 1, 2 from three requests. The 640x480 picture fits 80x60
// exactly.
void TestSnapshotFetcher::newerFetchOfATagReplacesTheWaitingOne() {
    TFakeCamera fake;
    fake.routeAnswer(kSnapshot.toByteArray(),
                     TFakeAnswer::body(jpegOf(pictureOf({640, 480}, false))).after(300ms));
    TFetching fetching(fake.host());
    fetching.Fetcher->Fetch(0, kBox);
    QVERIFY(fake.waitForRequests(1, 5s)); // the first is under way: the others wait
    fetching.Fetcher->Fetch(1, QSize(40, 30));
    fetching.Fetcher->Fetch(2, QSize(40, 30));
    fetching.Fetcher->Fetch(1, QSize(80, 60));
    QTRY_COMPARE_WITH_TIMEOUT(fetching.FetchedSpy.size(), 3, kResultMs);
    QCOMPARE(fetching.FetchedSpy[0][0].toInt(), 0);
    QCOMPARE(fetching.FetchedSpy[1][0].toInt(), 1);
    QCOMPARE(fetching.FetchedSpy[1][1].value<QImage>().size(), QSize(80, 60));
    QCOMPARE(fetching.FetchedSpy[2][0].toInt(), 2);
    QCOMPARE(fake.requests().size(), 3);
}

// Destroying the fetcher during a download of about 30 s must return within a second, not wait for
// the body to end.
void TestSnapshotFetcher::destroyedMidDownload() {
    TFakeCamera fake;
    fake.routeAnswer(kSnapshot.toByteArray(),
                     TFakeAnswer::body(QByteArray(3 * 1024 * 1024, '\xff')).trickled(100 * 1024));
    TFetching fetching(fake.host());
    fetching.Fetcher->Fetch(0, kBox);
    QVERIFY(fake.waitForRequests(1, 5s));
    QTest::qWait(200);
    QElapsedTimer timer;
    timer.start();
    fetching.Fetcher.reset();
    QCOMPARE_LT(timer.elapsed(), 1000);
}

QTEST_MAIN(TestSnapshotFetcher)
#include "tst_snapshotfetcher.moc"
