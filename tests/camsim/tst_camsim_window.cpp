#include "motionmodel.h"
#include "sceneview.h"
#include "simserver.h"
#include "simwindow.h"
#include "testclient.h"

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QSet>
#include <QTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

#if defined(__SANITIZE_THREAD__) || (defined(__has_feature) && __has_feature(thread_sanitizer))
// Qt's raster engine hands large fills to its own pool threads and waits for
// them on futexes that ThreadSanitizer cannot see. This test starts no thread
// of its own, so ignoring what Qt's uninstrumented libraries do hides nothing
// of the project's.
extern "C" const char *__tsan_default_options() {
    return "ignore_noninstrumented_modules=1";
}
#endif

class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void readoutFollowsRequests();
    void sceneDraws_data();
    void sceneDraws();
};

void TestWindow::readoutFollowsRequests() {
    std::chrono::milliseconds now{0};
    camsim::MotionModel model([&] { return now; });
    camsim::Server server(model, {});
    QVERIFY(server.listen(QHostAddress(u"127.0.0.1"_s), 0, camsim::Exposure::LoopbackOnly));
    camsim::SimWindow window(model, server);
    window.show();
    const auto label = [&](const QString &name) {
        return window.findChild<QLabel *>(name)->text();
    };
    auto *log = window.findChild<QListWidget *>(u"lstRequests"_s);
    QVERIFY(log);
    QCOMPARE(label(u"lblMotion"_s), u"still"_s);

    QCOMPARE(camsim::test::get(server.port(), "/cgi-bin/ptzctrl.cgi?ptzcmd&right&12&10").status,
             200);
    QCOMPARE(camsim::test::get(server.port(), "/cgi-bin/ptzctrl.cgi?ptzcmd&left&30&10").status,
             400);
    now += 1s;
    QTRY_COMPARE(label(u"lblPan"_s), u"+60.0\u00b0"_s);
    QCOMPARE(label(u"lblTilt"_s), u"0.0\u00b0"_s);
    QCOMPARE(label(u"lblZoom"_s), u"1.0\u00d7"_s);
    QCOMPARE(label(u"lblMotion"_s), u"moving"_s);
    QCOMPARE(label(u"lblLastCommand"_s), u"right 12 10"_s);
    QCOMPARE(label(u"lblRequests"_s), u"2"_s);

    QCOMPARE(log->count(), 2); // newest first
    QVERIFY(log->item(0)->text().contains(u"  400  GET /cgi-bin/ptzctrl.cgi?ptzcmd&left&30&10"_s));
    QVERIFY(log->item(1)->text().contains(u"  200  GET /cgi-bin/ptzctrl.cgi?ptzcmd&right&12&10"_s));
}

void TestWindow::sceneDraws_data() {
    QTest::addColumn<double>("pan");
    QTest::addColumn<double>("tilt");
    QTest::addColumn<double>("zoom");

    // Home, the corners of the range and the seam behind the camera.
    QTest::newRow("home") << 0.0 << 0.0 << 1.0;
    QTest::newRow("right low wide") << 170.0 << -30.0 << 1.0;
    QTest::newRow("left high wide") << -170.0 << 90.0 << 1.0;
    QTest::newRow("right tele") << 170.0 << 0.0 << 20.0;
    QTest::newRow("sea tele") << -125.0 << 8.0 << 20.0;
}

void TestWindow::sceneDraws() {
    QFETCH(double, pan);
    QFETCH(double, tilt);
    QFETCH(double, zoom);

    camsim::SceneView scene;
    scene.resize(480, 270);
    scene.setView({pan, tilt, zoom}, false);
    const QImage image = scene.grab().toImage();
    QCOMPARE(image.size(), QSize(480, 270));
    // A drawn view, not a blank: many colours across it.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 9) {
        for (int x = 0; x < image.width(); x += 9)
            colours.insert(image.pixel(x, y));
    }
    QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));
}

QTEST_MAIN(TestWindow)
#include "tst_camsim_window.moc"
