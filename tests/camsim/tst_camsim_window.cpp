#include "motionmodel.h"
#include "sceneview.h"
#include "simserver.h"
#include "simwindow.h"
#include "testclient.h"

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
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

namespace {

// Mean difference in grey between each pixel and its right neighbour: edges
// raise it, blur lowers it.
double sharpness(const QImage &image) {
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 1; x < image.width(); ++x)
            sum += std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(x - 1, y)));
    }
    return double(sum) / (image.height() * (image.width() - 1));
}

// Mean difference in grey between two pictures of one size.
double difference(const QImage &a, const QImage &b) {
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    }
    return double(sum) / (a.height() * a.width());
}

// The view as drawn before any blur.
QImage sharpView(QSize size, const camsim::PtzPosition &position) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    camsim::paintScene(painter, size, position, false);
    return image;
}

} // namespace

class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void readoutFollowsRequests();
    void sceneDraws_data();
    void sceneDraws();
    void focusBlurs_data();
    void focusBlurs();
    void windowShowsTheRendering();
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

    QCOMPARE(label(u"lblFocus"_s), u"100 (sharp at 100)"_s);
    QCOMPARE(camsim::test::get(server.port(), "/cgi-bin/ptzctrl.cgi?ptzcmd&focusin&0").status, 200);
    now += 1s;
    QTRY_COMPARE(label(u"lblFocus"_s), u"140 (sharp at 100)"_s);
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

void TestWindow::focusBlurs_data() {
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("offset"); // from the best focus for the zoom

    QTest::newRow("in focus, wide") << 1.0 << 0.0;
    QTest::newRow("in focus, tele") << 20.0 << 0.0;
    QTest::newRow("within the depth of field") << 2.2 << 5.0;
    QTest::newRow("a little too near") << 2.2 << -40.0;
    QTest::newRow("a little too far") << 2.2 << 40.0;
    QTest::newRow("far off") << 5.0 << 400.0;
    QTest::newRow("zoomed in, focus left behind") << 20.0 << -300.0;
}

void TestWindow::focusBlurs() {
    QFETCH(double, zoom);
    QFETCH(double, offset);

    const QSize size(640, 360);
    const camsim::PtzPosition sharpest{-54.0, 6.0, zoom, camsim::bestFocus(zoom)};
    camsim::PtzPosition position = sharpest;
    position.focus += offset;
    const QImage sharp = sharpView(size, sharpest);
    const QImage image = camsim::renderScene(size, position, false);
    QCOMPARE(image.size(), size);
    if (std::abs(offset) < 8.0) {
        QCOMPARE(image, sharp);
        return;
    }
    // Edges soften, and the further off, the further from the sharp view. The
    // display over the view stays sharp, so the edges do not go altogether.
    QVERIFY(sharpness(image) < sharpness(sharp));
    const double away = difference(image, sharp);
    QVERIFY2(away > 0.5, qPrintable(QString::number(away)));
    position.focus = sharpest.focus + offset / 2;
    const QImage halfway = camsim::renderScene(size, position, false);
    QVERIFY(sharpness(image) < sharpness(halfway));
    QVERIFY(away > difference(halfway, sharp));
}

void TestWindow::windowShowsTheRendering() {
    // Out of focus, so that the blur is part of what is compared.
    const camsim::PtzPosition position{110.0, 2.0, 3.0, camsim::bestFocus(3.0) + 150.0};
    camsim::SceneView scene;
    scene.resize(640, 360);
    scene.setView(position, true);
    QCOMPARE(scene.grab().toImage().convertToFormat(QImage::Format_RGB32),
             camsim::renderScene(QSize(640, 360), position, true));
}

QTEST_MAIN(TestWindow)
#include "tst_camsim_window.moc"
