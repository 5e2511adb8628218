/*
 * Checks camsim::PlaceSideBySide, which places two window sizes next to each other inside an
 * available screen area, against expected rectangles. The rows cover centring, offset and negative
 * areas, too little width, and windows larger than the area.
 */
#include "placement.h"

#include <QTest>

class TestPlacement : public QObject {
    Q_OBJECT

private slots:
    void sideBySide_data();
    void sideBySide();
};

void TestPlacement::sideBySide_data() {
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("first");
    QTest::addColumn<QSize>("second");
    QTest::addColumn<QRect>("expectedFirst");
    QTest::addColumn<QRect>("expectedSecond");

    // Together the two windows are 1272 wide, and the taller one is 404 high.
    const QSize simulator(822, 404);
    const QSize tellvane(450, 328);
    // The pair is centred as one block: x = (1920 − 1272)/2 = 324 and y = (1080 − 404)/2 = 338.
    // Both windows share that top edge.
    QTest::newRow("room for both: centred")
        << QRect(0, 0, 1920, 1080) << simulator << tellvane << QRect(324, 338, 822, 404)
        << QRect(1146, 338, 450, 328);
    // The offsets carry through: y = 27 + (1053 − 404)/2 = 351, rounding the half pixel down.
    QTest::newRow("work area beside a panel")
        << QRect(64, 27, 1856, 1053) << simulator << tellvane << QRect(356, 351, 822, 404)
        << QRect(1178, 351, 450, 328);
    QTest::newRow("primary left of the origin")
        << QRect(-1280, 0, 1280, 1024) << simulator << tellvane << QRect(-1276, 310, 822, 404)
        << QRect(-454, 310, 450, 328);
    QTest::newRow("exactly wide enough") << QRect(0, 0, 1272, 800) << simulator << tellvane
                                         << QRect(0, 198, 822, 404) << QRect(822, 198, 450, 328);
    // When the area is too narrow, the second window keeps its right edge on the area's right edge
    // and overlaps the first by the shortfall.
    QTest::newRow("one pixel short: the least overlap")
        << QRect(0, 0, 1271, 800) << simulator << tellvane << QRect(0, 198, 822, 404)
        << QRect(821, 198, 450, 328);
    QTest::newRow("narrow") << QRect(0, 0, 1024, 768) << simulator << tellvane
                            << QRect(0, 182, 822, 404) << QRect(574, 182, 450, 328);
    // The first window is cut to the area's size. The second is then right-aligned at 800 − 450 =
    // 350.
    QTest::newRow("first larger than the area: shrunk")
        << QRect(0, 0, 800, 600) << QSize(1000, 700) << tellvane << QRect(0, 0, 800, 600)
        << QRect(350, 0, 450, 328);
    QTest::newRow("second wider than the area: its left edge on screen")
        << QRect(0, 0, 400, 800) << QSize(300, 300) << tellvane << QRect(0, 236, 300, 300)
        << QRect(0, 236, 450, 328);
    // The first window is cut to the area's height of 300, while the second keeps its own 328.
    QTest::newRow("second taller than the area: tops at the top")
        << QRect(0, 0, 1920, 300) << simulator << tellvane << QRect(324, 0, 822, 300)
        << QRect(1146, 0, 450, 328);
}

void TestPlacement::sideBySide() {
    QFETCH(QRect, area);
    QFETCH(QSize, first);
    QFETCH(QSize, second);
    QFETCH(QRect, expectedFirst);
    QFETCH(QRect, expectedSecond);

    const camsim::SideBySide placed = camsim::PlaceSideBySide(area, first, second);
    QCOMPARE(placed.first, expectedFirst);
    QCOMPARE(placed.second, expectedSecond);
}

QTEST_APPLESS_MAIN(TestPlacement)
#include "tst_camsim_placement.moc"
