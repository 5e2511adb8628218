#include "geometry.h"

#include <QTest>

#include <climits>

Q_DECLARE_METATYPE(TBounds)

namespace {

const QRect FullHd(0, 0, 1920, 1080);
const QRect RightOfFullHd(1920, 0, 1920, 1080);
const QRect LeftOfFullHd(-1280, 0, 1280, 1024);

} // namespace

class TestGeometry : public QObject {
    Q_OBJECT

private slots:
    void findMonitor_data();
    void findMonitor();
    void restoredBounds_data();
    void restoredBounds();
    void visibleBounds_data();
    void visibleBounds();
};

void TestGeometry::findMonitor_data() {
    QTest::addColumn<TBounds>("bounds");
    QTest::addColumn<QList<QRect>>("monitors");
    QTest::addColumn<qsizetype>("expected");

    const QList<QRect> one = {FullHd};
    const QList<QRect> two = {FullHd, RightOfFullHd};
    QTest::newRow("inside") << TBounds{100, 100, 450, 328} << one << qsizetype(0);
    QTest::newRow("one pixel in from the left")
        << TBounds{-449, 0, 450, 328} << one << qsizetype(0);
    QTest::newRow("right edge touches left edge")
        << TBounds{-450, 0, 450, 328} << one << qsizetype(-1);
    QTest::newRow("left edge touches right edge")
        << TBounds{1920, 0, 450, 328} << one << qsizetype(-1);
    QTest::newRow("one pixel in from the right")
        << TBounds{1919, 0, 450, 328} << one << qsizetype(0);
    QTest::newRow("bottom edge touches top edge")
        << TBounds{0, -328, 450, 328} << one << qsizetype(-1);
    QTest::newRow("top edge touches bottom edge")
        << TBounds{0, 1080, 450, 328} << one << qsizetype(-1);
    QTest::newRow("no monitors") << TBounds{0, 0, 450, 328} << QList<QRect>() << qsizetype(-1);
    QTest::newRow("monitor gone") << TBounds{2500, 100, 450, 328} << one << qsizetype(-1);
    QTest::newRow("second monitor") << TBounds{2500, 100, 450, 328} << two << qsizetype(1);
    QTest::newRow("across both, first wins") << TBounds{1700, 100, 450, 328} << two << qsizetype(0);
    QTest::newRow("first in the list wins")
        << TBounds{1700, 100, 450, 328} << QList<QRect>{RightOfFullHd, FullHd} << qsizetype(0);
    QTest::newRow("negative coordinates")
        << TBounds{-1000, 200, 450, 328} << QList<QRect>{FullHd, LeftOfFullHd} << qsizetype(1);
    // 32-bit sums would wrap negative here and miss the monitor.
    QTest::newRow("width near the int limit")
        << TBounds{100, 100, INT_MAX, 328} << one << qsizetype(0);
    QTest::newRow("height near the int limit")
        << TBounds{100, 100, 450, INT_MAX} << one << qsizetype(0);
    QTest::newRow("left near the int limit")
        << TBounds{INT_MAX - 10, 0, 1000, 328} << one << qsizetype(-1);
    QTest::newRow("left at the int minimum")
        << TBounds{INT_MIN, 0, INT_MAX, 328} << one << qsizetype(-1);
}

void TestGeometry::findMonitor() {
    QFETCH(TBounds, bounds);
    QFETCH(QList<QRect>, monitors);
    QFETCH(qsizetype, expected);
    QCOMPARE(FindMonitor(bounds, monitors), expected);
}

void TestGeometry::restoredBounds_data() {
    QTest::addColumn<TBounds>("stored");
    QTest::addColumn<TBounds>("expected");

    QTest::newRow("on screen") << TBounds{10, 20, 500, 400} << TBounds{10, 20, 500, 400};
    QTest::newRow("width 99 keeps the current width")
        << TBounds{10, 20, 99, 400} << TBounds{10, 20, 450, 400};
    QTest::newRow("width 100 is used") << TBounds{10, 20, 100, 400} << TBounds{10, 20, 100, 400};
    QTest::newRow("height 99 keeps the current height")
        << TBounds{10, 20, 500, 99} << TBounds{10, 20, 500, 328};
    QTest::newRow("negative width") << TBounds{10, 20, -5, 400} << TBounds{10, 20, 450, 400};
    QTest::newRow("no upper limit")
        << TBounds{10, 20, 100000, 90000} << TBounds{10, 20, 100000, 90000};
    QTest::newRow("off screen keeps the current bounds")
        << TBounds{5000, 20, 500, 400} << TBounds{1699, 815, 450, 328};
    // The fallback width decides whether the rectangle reaches the monitor.
    QTest::newRow("small width decides with the current width")
        << TBounds{-400, 20, 50, 400} << TBounds{-400, 20, 450, 400};
}

void TestGeometry::restoredBounds() {
    QFETCH(TBounds, stored);
    QFETCH(TBounds, expected);
    const TBounds current{1699, 815, 450, 328};
    QCOMPARE(RestoredBounds(current, stored, {FullHd}), expected);
}

void TestGeometry::visibleBounds_data() {
    QTest::addColumn<TBounds>("bounds");
    QTest::addColumn<TBounds>("expected");

    QTest::newRow("on screen stays") << TBounds{100, 100, 450, 328} << TBounds{100, 100, 450, 328};
    QTest::newRow("partly off stays")
        << TBounds{1699, 815, 450, 328} << TBounds{1699, 815, 450, 328};
    QTest::newRow("wholly off is centred")
        << TBounds{3000, 815, 450, 328} << TBounds{735, 356, 450, 328};
}

void TestGeometry::visibleBounds() {
    QFETCH(TBounds, bounds);
    QFETCH(TBounds, expected);
    // A work area without the task bar at the bottom.
    const QRect workArea(0, 0, 1920, 1040);
    QCOMPARE(VisibleBounds(bounds, {FullHd}, workArea), expected);
}

QTEST_APPLESS_MAIN(TestGeometry)
#include "tst_geometry.moc"
