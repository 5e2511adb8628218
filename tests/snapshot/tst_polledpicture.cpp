#include "camera.h"
#include "fakecamera.h"
#include "i18n.h"
#include "picturestream.h"
#include "snapshotfetcher.h"
#include "snapshotstream.h"
#include "snapshottest.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
constexpr QByteArrayView kSnapshot = "/snapshot.jpg";
const QString kUser = u"operator"_s;
const QString kPassword = u"pass word"_s;
// Only a failing test waits this long.
constexpr int kWaitMs = 10000;

TFakeLogin LoginOf(TFakeLogin::TScheme scheme) {
    TFakeLogin login;
    login.Scheme = scheme;
    login.User = kUser.toUtf8();
    login.Password = kPassword.toUtf8();
    return login;
}

// A camera at the fake with the login set, its snapshot a small picture.
struct TCameraAtFake {
    explicit TCameraAtFake(const TFakeLogin &login) {
        Fake.routeAnswer(kSnapshot.toByteArray(),
                         TFakeAnswer::body(jpegOf(pictureOf({64, 48}, false))));
        Fake.requireLogin(login);
        Camera.SetUser(kUser);
        Camera.SetPassword(kPassword);
    }
    TFakeCamera Fake;
    TCamera Camera{Fake.host()};
};

// The polled picture with its notifications counted.
struct TPolled {
    std::shared_ptr<std::atomic<int>> Notes = std::make_shared<std::atomic<int>>(0);
    TSnapshotStream Stream{[notes = Notes] {
        ++*notes;
    }};
    int Frames = 0;
    // Takes what came; true once there have been count frames.
    bool Framed(int count) {
        if (!Stream.TakeFrame().isNull())
            ++Frames;
        return Frames >= count;
    }
};

int Count(const QList<TFakeRequest> &requests, QByteArrayView target) {
    return int(std::count_if(requests.begin(), requests.end(), [target](const TFakeRequest &r) {
        return r.target().endsWith(target.toByteArray());
    }));
}

bool Mapped(const QString &file) {
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(file.toUtf8());
}
} // namespace

// The live picture polled from the camera's /snapshot.jpg by its own HTTP
// client: one login for all the camera's connections, under its rules.
class TestPolledPicture : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyConnectionAnswersTheLearntChallenge();
    void staleNonceOfThePictureIsAnsweredOnce();
    void unsupportedLoginIsNotSent();
    void noDecoderIsLoadedForPictures();
};

void TestPolledPicture::initTestCase() {
    CurrentLanguage = lngEN;
}

void TestPolledPicture::everyConnectionAnswersTheLearntChallenge() {
    TFakeLogin login = LoginOf(TFakeLogin::DigestSha256);
    // The connections count on one nonce side by side: theirs may arrive out of turn.
    login.CountsInOrder = false;
    TCameraAtFake at(login);
    at.Camera.SetWatching(true);
    at.Camera.Home();
    QVERIFY(at.Fake.waitForRequests(2, 10s));
    QCOMPARE(at.Fake.loginFailures(), 1);

    // The picture, a preset's picture, commands, and the link's question.
    TPolled polled;
    polled.Stream.OpenCamera(at.Camera.SnapshotUrl(), kUser, kPassword, at.Camera.Login());
    TSnapshotFetcher fetcher(at.Camera);
    QSignalSpy fetched(&fetcher, &TSnapshotFetcher::Fetched);
    fetcher.Fetch(1, QSize(32, 24));
    QTRY_COMPARE_WITH_TIMEOUT(fetched.size(), 1, kWaitMs);
    at.Camera.Home();
    at.Camera.PanTilt(PanTiltStop);
    QTRY_VERIFY_WITH_TIMEOUT(polled.Framed(4), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(Count(at.Fake.requests(), "get_device_conf") >= 1, kWaitMs);
    polled.Stream.Close();
    at.Camera.Shutdown(std::chrono::steady_clock::now() + 5s);

    const QList<TFakeRequest> requests = at.Fake.requests();
    // The first command's challenge was the only one: every request after
    // it went out with its answer, and the camera took each at once.
    QCOMPARE(at.Fake.loginFailures(), 1);
    for (const TFakeRequest &request : requests.sliced(1))
        QVERIFY2(request.header("Authorization").startsWith("Digest "), request.line.constData());
    QCOMPARE(Count(requests, "ptzcmd&home"), 3); // the first twice: challenged, then answered
    QVERIFY(Count(requests, kSnapshot) >= 5);
    QCOMPARE(polled.Stream.State().Kind, TPictureState::Closed);
}

void TestPolledPicture::staleNonceOfThePictureIsAnsweredOnce() {
    TCameraAtFake at(LoginOf(TFakeLogin::DigestMd5));
    TPolled polled;
    polled.Stream.OpenCamera(at.Camera.SnapshotUrl(), kUser, kPassword, at.Camera.Login());
    QTRY_VERIFY_WITH_TIMEOUT(polled.Framed(2), kWaitMs);
    QCOMPARE(at.Fake.loginFailures(), 1);
    at.Fake.expireNonce();
    const int frames = polled.Frames;
    QTRY_VERIFY_WITH_TIMEOUT(polled.Framed(frames + 3), kWaitMs);
    // The old nonce once, then the new one counted on.
    QCOMPARE(at.Fake.loginFailures(), 2);
    QCOMPARE(polled.Stream.State().Kind, TPictureState::Playing);
}

void TestPolledPicture::unsupportedLoginIsNotSent() {
    TFakeLogin login = LoginOf(TFakeLogin::Basic);
    login.Others = {"Digest realm=\"fake camera\", qop=\"auth\", algorithm=SHA-512-256, "
                    "nonce=\"n1\""};
    TCameraAtFake at(login);
    TPolled polled;
    polled.Stream.Open(at.Camera.SnapshotUrl(), kUser, kPassword);
    QTRY_COMPARE_WITH_TIMEOUT(polled.Stream.State().Kind, TPictureState::Refused, kWaitMs);
    QCOMPARE(polled.Stream.State().Reason, TPictureState::LoginUnsupported);
    TSnapshotFetcher fetcher(at.Camera);
    QSignalSpy failed(&fetcher, &TSnapshotFetcher::Failed);
    fetcher.Fetch(1, QSize(32, 24));
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, kWaitMs);
    QCOMPARE(failed.first()[1].toString(),
             u"No picture from the camera: it asks for an unsupported login"_s);
    polled.Stream.Close();
    for (const TFakeRequest &request : at.Fake.requests())
        QCOMPARE(request.header("Authorization"), QByteArray());
}

void TestPolledPicture::noDecoderIsLoadedForPictures() {
    const QString module = QStringLiteral(TELLVANE_DECODER_MODULE);
    TFakeCamera fake;
    fake.routeAnswer(kSnapshot.toByteArray(),
                     TFakeAnswer::body(jpegOf(pictureOf({64, 48}, false))));
    QString error;
    const std::unique_ptr<TPictureStream> stream = MakePictureStream([] {}, &error);
    QVERIFY(stream);
    stream->Open(fake.url(u"/snapshot.jpg"_s), {}, {});
    QTRY_COMPARE_WITH_TIMEOUT(stream->State().Kind, TPictureState::Playing, kWaitMs);
    QVERIFY(!stream->TakeFrame().isNull());
    QVERIFY2(!Mapped(module), qPrintable(module));
    // Another kind of address on the same stream brings it in.
    const TRefusedPort nowhere;
    stream->Open(u"rtsp://%1/1"_s.arg(nowhere.host()), {}, {});
    QVERIFY(Mapped(module));
    stream->Close();
    QCOMPARE(stream->State().Kind, TPictureState::Closed);
}

QTEST_MAIN(TestPolledPicture)
#include "tst_polledpicture.moc"
