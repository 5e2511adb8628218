/*
 * Checks the window-placement functions from geometry.h against tables of rectangles: FindMonitor
 * returns the index of the monitor a window overlaps, RestoredBounds decides how much of a stored
 * window rectangle to reuse, and OpeningBounds fits a window onto the monitors' work areas. Each
 * slot pair follows the QtTest data pattern. The _data slot adds typed columns and named rows, and
 * the test slot fetches one row and compares a single call's result with the expected value. The
 * rows pin down edge contact, list order, negative coordinates and sizes at the int limits.
 */
#include "geometry.h"

#include <QTest>
#include <QWidget>

#include <climits>

// Registers TBounds and TMonitor as metatypes so that QTest::addColumn and QFETCH can carry them
// in data rows.
Q_DECLARE_METATYPE(TBounds)
Q_DECLARE_METATYPE(TMonitor)

// Found by QCOMPARE, so that a failure shows the bounds.
char *toString(const TBounds &bounds) {
    return QTest::toString(
        QString::asprintf("%d,%d %dx%d", bounds.Left, bounds.Top, bounds.Width, bounds.Height));
}

namespace {

// RightOfFullHd starts exactly where FullHd ends, and LeftOfFullHd lies wholly at negative x,
// ending at 0.
const QRect FullHd(0, 0, 1920, 1080);
const QRect RightOfFullHd(1920, 0, 1920, 1080);
const QRect LeftOfFullHd(-1280, 0, 1280, 1024);

// Monitors with a task bar of 40 px along the bottom.
TMonitor WithTaskBar(const QRect &bounds) {
    // The work area is the monitor shortened by 40 at the bottom: FullHd gives 0,0 1920x1040, the
    // size the oversized rows are cut to.
    return {bounds, bounds.adjusted(0, 0, 0, -40)};
}

} // namespace

class TestGeometry : public QObject {
    Q_OBJECT

private slots:
    void findMonitor_data();
    void findMonitor();
    void restoredBounds_data();
    void restoredBounds();
    void openingBounds_data();
    void openingBounds();
};

void TestGeometry::findMonitor_data() {
    QTest::addColumn<TBounds>("bounds");
    QTest::addColumn<QList<QRect>>("monitors");
    QTest::addColumn<qsizetype>("expected");

    const QList<QRect> one = {FullHd};
    const QList<QRect> two = {FullHd, RightOfFullHd};
    QTest::newRow("inside") << TBounds{100, 100, 450, 328} << one << qsizetype(0);
    // The right edge is -449 + 450 = 1, so one column lies on the monitor; at -450 the right edge
    // is 0 and only touches, which counts as no monitor (-1).
    QTest::newRow("one pixel in from the left")
        << TBounds{-449, 0, 450, 328} << one << qsizetype(0);
    QTest::newRow("right edge touches left edge")
        << TBounds{-450, 0, 450, 328} << one << qsizetype(-1);
    QTest::newRow("left edge touches right edge")
        << TBounds{1920, 0, 450, 328} << one << qsizetype(-1);
    // 1919 leaves one column inside the 1920-wide monitor, while 1920 in the row above only
    // touches its edge.
    QTest::newRow("one pixel in from the right")
        << TBounds{1919, 0, 450, 328} << one << qsizetype(0);
    QTest::newRow("bottom edge touches top edge")
        << TBounds{0, -328, 450, 328} << one << qsizetype(-1);
    QTest::newRow("top edge touches bottom edge")
        << TBounds{0, 1080, 450, 328} << one << qsizetype(-1);
    QTest::newRow("no monitors") << TBounds{0, 0, 450, 328} << QList<QRect>() << qsizetype(-1);
    QTest::newRow("monitor gone") << TBounds{2500, 100, 450, 328} << one << qsizetype(-1);
    QTest::newRow("second monitor") << TBounds{2500, 100, 450, 328} << two << qsizetype(1);
    // The window spans x 1700..2150 and lies on both monitors; the next row swaps the list and
    // still expects index 0, so the earlier entry wins, not the larger overlap.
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
    // INT_MAX - 10 lies far right of every monitor, so adding the width must not wrap back onto
    // one.
    QTest::newRow("left near the int limit")
        << TBounds{INT_MAX - 10, 0, 1000, 328} << one << qsizetype(-1);
    // INT_MIN + INT_MAX is -1, so this window ends just left of FullHd and overlaps nothing.
    QTest::newRow("left at the int minimum")
        << TBounds{INT_MIN, 0, INT_MAX, 328} << one << qsizetype(-1);
}

void TestGeometry::findMonitor() {
    QFETCH(TBounds, bounds);
    QFETCH(QList<QRect>, monitors);
    QFETCH(qsizetype, expected);
    QCOMPARE(FindMonitor(bounds, monitors), expected);
}

// Each row gives a stored rectangle and what RestoredBounds makes of it. A stored width or height
// below 100, negative included, falls back to the current one, and there is no upper limit.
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
    // x 5000 overlaps no monitor, so the whole current rectangle comes back, not only its size.
    QTest::newRow("off screen keeps the current bounds")
        << TBounds{5000, 20, 500, 400} << TBounds{1699, 815, 450, 328};
    // The fallback width decides whether the rectangle reaches the monitor.
    QTest::newRow("small width decides with the current width")
        << TBounds{-400, 20, 50, 400} << TBounds{-400, 20, 450, 400};
}

void TestGeometry::restoredBounds() {
    QFETCH(TBounds, stored);
    QFETCH(TBounds, expected);
    // Same as layout in the opening rows. For the small-width row, width 50 would end the stored
    // rectangle at -350, off screen, but the fallback 450 ends it at 50 on FullHd, so the stored
    // position is kept with width 450.
    const TBounds current{1699, 815, 450, 328};
    QCOMPARE(RestoredBounds(current, stored, {FullHd}), expected);
}

// primary indexes into monitors, or is -1 with no monitors; firstStart asks for centring, and
// movable says whether the position may be changed at all.
void TestGeometry::openingBounds_data() {
    QTest::addColumn<TBounds>("bounds");
    QTest::addColumn<QList<TMonitor>>("monitors");
    QTest::addColumn<qsizetype>("primary");
    QTest::addColumn<bool>("firstStart");
    QTest::addColumn<bool>("movable");
    QTest::addColumn<TBounds>("expected");

    const QList<TMonitor> one = {WithTaskBar(FullHd)};
    const QList<TMonitor> two = {WithTaskBar(FullHd), WithTaskBar(RightOfFullHd)};
    // A lower second monitor: its right-hand part of the row at y 800 is off screen.
    const QList<TMonitor> uneven = {WithTaskBar(FullHd), WithTaskBar({1920, 0, 1280, 720})};
    // Leaves a strip from x 1920 to 2000 that no monitor covers.
    const QList<TMonitor> gap = {WithTaskBar(FullHd), WithTaskBar({2000, 0, 1920, 1080})};
    const TBounds layout{1699, 815, 450, 328};
    // layout pulled just inside FullHd's work area: 1920 - 450 = 1470 and 1040 - 328 = 712.
    // Centring gives (1920 - 450) / 2 = 735 and (1040 - 328) / 2 = 356.
    const TBounds layoutMoved{1470, 712, 450, 328};
    // The layout's size in the middle of the work area above the task bar.
    const TBounds layoutCentred{735, 356, 450, 328};

    QTest::newRow("on screen stays") << TBounds{100, 100, 450, 328} << one << qsizetype(0) << false
                                     << true << TBounds{100, 100, 450, 328};
    QTest::newRow("top edge on screen, bottom off, stays")
        << TBounds{100, 900, 450, 328} << one << qsizetype(0) << false << true
        << TBounds{100, 900, 450, 328};
    // The top row at y 1079 still lies on the monitor, so the window stays though most of it is
    // below.
    QTest::newRow("top edge on the last pixel row stays")
        << TBounds{100, 1079, 450, 328} << one << qsizetype(0) << false << true
        << TBounds{100, 1079, 450, 328};
    // 1471 + 450 = 1921 passes the right edge by one, and the window is pulled back to 1470.
    QTest::newRow("top edge one pixel beyond the right is moved")
        << TBounds{1471, 100, 450, 328} << one << qsizetype(0) << false << true
        << TBounds{1470, 100, 450, 328};
    QTest::newRow("first start, layout partly off, centred")
        << layout << one << qsizetype(0) << true << true << layoutCentred;
    QTest::newRow("first start, on screen, still centred")
        << TBounds{100, 100, 450, 328} << one << qsizetype(0) << true << true << layoutCentred;
    QTest::newRow("first start centred on the primary, not where it lies")
        << layout << QList<TMonitor>{WithTaskBar(RightOfFullHd), one[0]} << qsizetype(1) << true
        << true << layoutCentred;
    // The work area is -1280,30 1280x994, so centring gives -1280 + (1280 - 450) / 2 = -865 and 30
    // + (994 - 328) / 2 = 363.
    QTest::newRow("first start on a monitor left of the origin")
        << layout << QList<TMonitor>{{LeftOfFullHd, LeftOfFullHd.adjusted(0, 30, 0, 0)}}
        << qsizetype(0) << true << true << TBounds{-865, 363, 450, 328};
    QTest::newRow("first start larger than the work area fills it")
        << TBounds{100, 50, 7000, 4000} << one << qsizetype(0) << true << true
        << TBounds{0, 0, 1920, 1040};
    // With movable false the position is left alone and only the size is fitted; layout already
    // fits, so it comes back unchanged.
    QTest::newRow("first start placed by the platform: only the size")
        << layout << one << qsizetype(0) << true << false << layout;
    // Only a corner lies on screen; the window is pushed to the work area's top-left.
    QTest::newRow("a sliver on screen") << TBounds{-400, -300, 450, 328} << one << qsizetype(0)
                                        << false << true << TBounds{0, 0, 450, 328};
    // The primary is index 1, FullHd, so a window on no monitor lands at layoutMoved inside its
    // work area.
    QTest::newRow("on no monitor goes to the primary")
        << TBounds{5000, 815, 450, 328} << QList<TMonitor>{WithTaskBar(RightOfFullHd), one[0]}
        << qsizetype(1) << false << true << layoutMoved;
    QTest::newRow("top edge across two monitors stays")
        << TBounds{1700, 100, 450, 328} << two << qsizetype(0) << false << true
        << TBounds{1700, 100, 450, 328};
    // The second monitor ends at y 720, so at y 800 only x 1700..1920 of the top row is on screen,
    // and the window moves into FullHd's work area.
    QTest::newRow("top edge partly above a lower monitor")
        << TBounds{1700, 800, 450, 328} << uneven << qsizetype(0) << false << true
        << TBounds{1470, 712, 450, 328};
    // The top row covers 120 px of FullHd (1800..1920) and 250 px of the second monitor
    // (2000..2250), so it moves onto the second, at x 2000.
    QTest::newRow("top edge across a gap goes to the monitor with most")
        << TBounds{1800, 100, 450, 328} << gap << qsizetype(0) << false << true
        << TBounds{2000, 100, 450, 328};
    // At y -10 the top row is off screen; 120 px of its width lies over FullHd and 330 over the
    // right monitor, which wins and gives 1920,0.
    QTest::newRow("above the monitors goes to the monitor with most")
        << TBounds{1800, -10, 450, 328} << two << qsizetype(0) << false << true
        << TBounds{1920, 0, 450, 328};
    QTest::newRow("above the monitors at first start goes to the primary")
        << TBounds{1800, -10, 450, 328} << two << qsizetype(0) << true << true << layoutCentred;
    QTest::newRow("size at the int limit") << TBounds{0, 0, INT_MAX, INT_MAX} << one << qsizetype(0)
                                           << false << true << TBounds{0, 0, 1920, 1040};
    QTest::newRow("larger than the monitor") << TBounds{100, 50, 7000, 4000} << one << qsizetype(0)
                                             << false << true << TBounds{0, 0, 1920, 1040};
    // 100 + INT_MAX overflows inside QRect.
    QTest::newRow("left 100, width at the int limit")
        << TBounds{100, 50, INT_MAX, 400} << one << qsizetype(0) << false << true
        << TBounds{0, 50, 1920, 400};
    QTest::newRow("left at the int minimum")
        << TBounds{INT_MIN, 50, INT_MAX, 400} << QList<TMonitor>{WithTaskBar(LeftOfFullHd)}
        << qsizetype(0) << false << true << TBounds{-1280, 50, 1280, 400};
    // The window lies on RightOfFullHd at index 2 and is cut to that monitor's 1920x1040 work
    // area, not to the 1280-wide primary's.
    QTest::newRow("size of the monitor it lies on, not the primary's")
        << TBounds{2000, 100, 7000, 4000}
        << QList<TMonitor>{WithTaskBar(LeftOfFullHd), two[0], two[1]} << qsizetype(0) << false
        << true << TBounds{1920, 0, 1920, 1040};
    QTest::newRow("placed by the platform: only the size")
        << TBounds{-400, -300, INT_MAX, INT_MAX} << one << qsizetype(0) << false << false
        << TBounds{-400, -300, 1920, 1040};
    // With no monitors and primary -1, the width is capped at QWIDGETSIZE_MAX and the left edge
    // moved so that left + width is still INT_MAX.
    QTest::newRow("no monitors: within Qt's limits")
        << TBounds{INT_MAX - 10, 50, INT_MAX, 400} << QList<TMonitor>() << qsizetype(-1) << true
        << true << TBounds{INT_MAX - QWIDGETSIZE_MAX, 50, QWIDGETSIZE_MAX, 400};
}

void TestGeometry::openingBounds() {
    QFETCH(TBounds, bounds);
    QFETCH(QList<TMonitor>, monitors);
    QFETCH(qsizetype, primary);
    QFETCH(bool, firstStart);
    QFETCH(bool, movable);
    QFETCH(TBounds, expected);
    QCOMPARE(OpeningBounds(bounds, monitors, primary, firstStart, movable), expected);
}

// No application object is created; these tests build no widgets.
QTEST_APPLESS_MAIN(TestGeometry)
#include "tst_geometry.moc"
