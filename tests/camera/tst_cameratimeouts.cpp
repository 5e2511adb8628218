#include "cameratest.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

// The two failures that take seconds, staged side by side so that the
// suite pays for them once.
class TestCameraTimeouts : public QObject {
    Q_OBJECT

private slots:
    void unansweredConnectAndSilentCameraAreBounded();
};

void TestCameraTimeouts::unansweredConnectAndSilentCameraAreBounded() {
    TFullBacklog backlog;
    TFakeCamera silent;
    silent.setDefaultAnswer(TFakeAnswer::silent());
    TFakeCamera camera;

    TCamera connectOwner{QString()};
    THttpCommandThread connectWorker(&connectOwner);
    TCamera silentOwner{QString()};
    THttpCommandThread silentWorker(&silentOwner);
    // A redirect to where no connection is taken: the hop's connect limit ends it.
    TFakeCamera redirecting;
    redirecting.queueAnswer(
        TFakeAnswer::redirect(302, "http://" + backlog.host().toLatin1() + "/cgi-bin/moved"));
    TCamera redirectOwner{QString()};
    THttpCommandThread redirectWorker(&redirectOwner);
    auto closing = std::make_unique<TCamera>(silent.host());

    const auto start = std::chrono::steady_clock::now();
    connectWorker.Push(MotionCommand(PanTiltUp, u"http://"_s + backlog.host(),
                                     u"/cgi-bin/ptzctrl.cgi?ptzcmd&up&3&2"_s));
    // Stops: the one command that a time-out leaves queued.
    connectWorker.Push(MotionCommand(PanTiltStop, camera.url(QString()),
                                     u"/cgi-bin/ptzctrl.cgi?ptzcmd&ptzstop&3&2"_s));
    silentWorker.Push(
        MotionCommand(PanTiltUp, silent.url(QString()), u"/cgi-bin/ptzctrl.cgi?ptzcmd&up&3&2"_s));
    silentWorker.Push(MotionCommand(ZoomStop, camera.url(QString()),
                                    u"/cgi-bin/ptzctrl.cgi?ptzcmd&zoomstop&2"_s));
    closing->PanTilt(PanTiltStop);
    redirectWorker.Push(MotionCommand(PanTiltUp, redirecting.url(QString()),
                                      u"/cgi-bin/ptzctrl.cgi?ptzcmd&up&3&2"_s));

    // A camera that never answers holds up its owner's shut-down only so long.
    QVERIFY(silent.waitForRequests(2, kArrival));
    QElapsedTimer shutDown;
    shutDown.start();
    closing.reset();
    QCOMPARE_GE(shutDown.elapsed(), 3000);
    QCOMPARE_LT(shutDown.elapsed(), 8000);

    QVERIFY(camera.waitForRequests(2, kArrival));
    QStringList connectLines;
    connectOwner.FetchErrors(&connectLines);
    QCOMPARE(messagesOf(connectLines),
             QStringList{u"Connection to %1 timed out."_s.arg(backlog.host())});
    QStringList silentLines;
    silentOwner.FetchErrors(&silentLines);
    QCOMPARE(messagesOf(silentLines),
             QStringList{u"Response from %1 timed out."_s.arg(silent.host())});
    QCOMPARE(messagesOf(fetchErrors(redirectOwner, 1)),
             QStringList{u"Connection to %1 timed out."_s.arg(backlog.host())});

    // Each follower went out once its predecessor had given up, not before.
    QList<TFakeRequest> followers = camera.requests();
    std::sort(followers.begin(), followers.end(),
              [](const TFakeRequest &a, const TFakeRequest &b) { return a.target() < b.target(); });
    QCOMPARE(targetsOf(followers), QByteArrayList({"/cgi-bin/ptzctrl.cgi?ptzcmd&ptzstop&3&2",
                                                   "/cgi-bin/ptzctrl.cgi?ptzcmd&zoomstop&2"}));
    QVERIFY(followers[0].arrival - start >= 2900ms);
    QVERIFY(followers[0].arrival - start < 6000ms);
    QVERIFY(followers[1].arrival - start >= 4900ms);
    QVERIFY(followers[1].arrival - start < 8000ms);
}

QTEST_GUILESS_MAIN(TestCameraTimeouts)
#include "tst_cameratimeouts.moc"
