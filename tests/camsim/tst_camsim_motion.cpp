/*
 * Drives camsim::MotionModel with parsed queries on a clock that advances only when a test adds to
 * it. Rig owns a millisecond counter that the model reads through a lambda. send() parses a query
 * and applies it at the current time, and at() advances the counter before reading the position. A
 * position therefore follows from elapsed time at the moment it is read. The tests check movement
 * rates, range limits, the independence of pan/tilt, zoom and focus, preset store and recall over
 * MotionModel::RecallTime, and home.
 */
#include "motionmodel.h"
#include "ptzcommand.h"

#include <QTest>

#include <array>
#include <cmath>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using camsim::MotionModel;

namespace {

// The model on a clock that moves only when told.
struct Rig {
    std::chrono::milliseconds now{0};
    // The lambda captures this. A copied or moved Rig would still read the original Rig's counter,
    // so each test builds its Rig in place.
    MotionModel model{[this] {
        return now;
    }};

    void send(const QByteArray &query) {
        const auto command = camsim::parsePtzQuery(query);
        // A parse failure records the failure and returns from send() without applying anything.
        // The calling test goes on and usually fails at a later check.
        QVERIFY2(command, query.constData());
        model.apply(*command);
    }
    // The clock is advanced before reading, so calls add up: at(500ms) twice reads the position at
    // 500 ms and then at 1000 ms.
    camsim::PtzPosition at(std::chrono::milliseconds later) {
        now += later;
        return model.position();
    }
};

// An absolute tolerance for positions computed from rates and times in floating point.
bool near(double a, double b) {
    return std::abs(a - b) < 1e-9;
}

} // namespace

class TestMotion : public QObject {
    Q_OBJECT

private slots:
    void directions_data();
    void directions();
    void rateGrowsWithSpeed();
    void stopHolds();
    void limits_data();
    void limits();
    void newDirectionReplacesOld();
    void zoomAndPanTiltAreIndependent();
    void focusMovesWhileHeld_data();
    void focusMovesWhileHeld();
    void presetRecall();
    void presetSlots();
    void unsetPresetStays();
    void startPresets();
    void home();
    void stopDuringRecall();
};

void TestMotion::directions_data() {
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<double>("pan");
    QTest::addColumn<double>("tilt");

    // One second at pan speed 12 (60°/s) and tilt speed 10 (40°/s).
    QTest::newRow("up") << "ptzcmd&up&12&10"_ba << 0.0 << 40.0;
    // One second down at 40°/s would reach −40°, but tilt stops at its lower limit of −30°.
    QTest::newRow("down") << "ptzcmd&down&12&10"_ba << 0.0 << -30.0; // tilt limit
    QTest::newRow("left") << "ptzcmd&left&12&10"_ba << -60.0 << 0.0;
    QTest::newRow("right") << "ptzcmd&right&12&10"_ba << 60.0 << 0.0;
    QTest::newRow("leftup") << "ptzcmd&leftup&12&10"_ba << -60.0 << 40.0;
    QTest::newRow("rightup") << "ptzcmd&rightup&12&10"_ba << 60.0 << 40.0;
    QTest::newRow("leftdown") << "ptzcmd&leftdown&12&10"_ba << -60.0 << -30.0;
    QTest::newRow("rightdown") << "ptzcmd&rightdown&12&10"_ba << 60.0 << -30.0;
}

void TestMotion::directions() {
    QFETCH(QByteArray, query);
    QFETCH(double, pan);
    QFETCH(double, tilt);

    Rig rig;
    rig.send(query);
    QVERIFY(rig.model.isMoving());
    const auto half = rig.at(500ms);
    // At half the time, pan must be half the distance, so motion is linear in time.
    QVERIFY(near(half.pan, pan / 2));
    const auto position = rig.at(500ms);
    QVERIFY2(near(position.pan, pan), qPrintable(QString::number(position.pan)));
    QVERIFY2(near(position.tilt, tilt), qPrintable(QString::number(position.tilt)));
    QCOMPARE(position.zoom, 1.0);
}

void TestMotion::rateGrowsWithSpeed() {
    double previous = 0;
    // Each speed gets a fresh Rig, and its one-second pan must be strictly larger than at the
    // speed before. Speed 24 ends at 120°/s.
    for (int speed = 1; speed <= 24; ++speed) {
        Rig rig;
        rig.send("ptzcmd&right&" + QByteArray::number(speed) + "&1");
        const double pan = rig.at(1s).pan;
        QVERIFY2(pan > previous, qPrintable(QString::number(speed)));
        previous = pan;
    }
    QCOMPARE(previous, 120.0);

    previous = 0;
    for (int speed = 1; speed <= 20; ++speed) {
        Rig rig;
        rig.send("ptzcmd&up&1&" + QByteArray::number(speed));
        const double tilt = rig.at(1s).tilt;
        QVERIFY2(tilt > previous, qPrintable(QString::number(speed)));
        previous = tilt;
    }
    QCOMPARE(previous, 80.0);

    // Zoom starts at 1, and even speed 0 must move it. Each higher speed must end farther in after
    // one second.
    previous = 1;
    for (int speed = 0; speed <= 7; ++speed) {
        Rig rig;
        rig.send("ptzcmd&zoomin&" + QByteArray::number(speed));
        const double zoom = rig.at(1s).zoom;
        QVERIFY2(zoom > previous, qPrintable(QString::number(speed)));
        previous = zoom;
    }
}

void TestMotion::stopHolds() {
    Rig rig;
    rig.send("ptzcmd&rightup&24&20");
    // Adding to now without reading places the stop at 250 ms. At 120°/s and 80°/s that gives pan
    // 30° and tilt 20°.
    rig.now += 250ms;
    rig.send("ptzcmd&ptzstop&24&20");
    QVERIFY(!rig.model.isMoving());
    const auto stopped = rig.model.position();
    QVERIFY(near(stopped.pan, 30.0));
    QVERIFY(near(stopped.tilt, 20.0));

    // Ten seconds later nothing has moved, so a stop freezes the position rather than easing out.
    const auto later = rig.at(10s);
    QCOMPARE(later.pan, stopped.pan);
    QCOMPARE(later.tilt, stopped.tilt);
    QVERIFY(!rig.model.isMoving());
}

void TestMotion::limits_data() {
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<double>("pan");
    QTest::addColumn<double>("tilt");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("focus");
    QTest::addColumn<QByteArray>("reverse");

    // Pan, tilt and zoom moves must leave focus at the default position's value.
    const double focus = camsim::PtzPosition{}.focus;
    // The limits are pan ±170°, tilt −30° to 90°, zoom 1 to 20, and focus MotionModel::FocusMin to
    // FocusMax. Each row also gives the move that backs away from the limit.
    QTest::newRow("right") << "ptzcmd&right&24&20"_ba << 170.0 << 0.0 << 1.0 << focus
                           << "ptzcmd&left&24&20"_ba;
    QTest::newRow("left") << "ptzcmd&left&24&20"_ba << -170.0 << 0.0 << 1.0 << focus
                          << "ptzcmd&right&24&20"_ba;
    QTest::newRow("up") << "ptzcmd&up&24&20"_ba << 0.0 << 90.0 << 1.0 << focus
                        << "ptzcmd&down&24&20"_ba;
    QTest::newRow("down") << "ptzcmd&down&24&20"_ba << 0.0 << -30.0 << 1.0 << focus
                          << "ptzcmd&up&24&20"_ba;
    // The slowest speeds are used here to show that even they reach both limits within the 90 s
    // below.
    QTest::newRow("rightup") << "ptzcmd&rightup&1&1"_ba << 170.0 << 90.0 << 1.0 << focus
                             << "ptzcmd&leftdown&1&1"_ba;
    QTest::newRow("leftdown") << "ptzcmd&leftdown&1&1"_ba << -170.0 << -30.0 << 1.0 << focus
                              << "ptzcmd&rightup&1&1"_ba;
    QTest::newRow("zoomin") << "ptzcmd&zoomin&0"_ba << 0.0 << 0.0 << 20.0 << focus
                            << "ptzcmd&zoomout&0"_ba;
    QTest::newRow("focusin") << "ptzcmd&focusin&0"_ba << 0.0 << 0.0 << 1.0 << MotionModel::FocusMax
                             << "ptzcmd&focusout&0"_ba;
    QTest::newRow("focusout") << "ptzcmd&focusout&0"_ba << 0.0 << 0.0 << 1.0
                              << MotionModel::FocusMin << "ptzcmd&focusin&0"_ba;
}

void TestMotion::limits() {
    QFETCH(QByteArray, query);
    QFETCH(double, pan);
    QFETCH(double, tilt);
    QFETCH(double, zoom);
    QFETCH(double, focus);
    QFETCH(QByteArray, reverse);

    Rig rig;
    rig.send(query);
    rig.now += 100ms;
    // After 100 ms the move is still underway.
    QVERIFY(rig.model.isMoving());
    // Slowest speeds cross every range within 90 s.
    const auto position = rig.at(90s);
    QCOMPARE(position.pan, pan);
    QCOMPARE(position.tilt, tilt);
    QVERIFY(near(position.zoom, zoom));
    QCOMPARE(position.focus, focus);
    // Reaching a limit ends the motion on its own, without any stop command.
    QVERIFY(!rig.model.isMoving());

    // The way back starts at once: the time spent at the limit is not owed.
    rig.send(reverse);
    const auto back = rig.at(100ms);
    const double moved = std::abs(back.pan - pan) + std::abs(back.tilt - tilt) +
                         std::abs(std::log(back.zoom / zoom)) + std::abs(back.focus - focus);
    QVERIFY2(moved > 0.01, qPrintable(QString::number(moved)));
}

void TestMotion::newDirectionReplacesOld() {
    Rig rig;
    rig.send("ptzcmd&right&12&10");
    rig.now += 500ms;
    rig.send("ptzcmd&up&12&10");
    const auto position = rig.at(500ms);
    // The first 500 ms right at 60°/s gives pan 30°. The up command replaces the right move, so
    // pan holds at 30° while tilt rises 500 ms × 40°/s = 20°.
    QVERIFY(near(position.pan, 30.0));
    QVERIFY(near(position.tilt, 20.0));
}

void TestMotion::zoomAndPanTiltAreIndependent() {
    Rig rig;
    rig.send("ptzcmd&right&12&10");
    rig.send("ptzcmd&zoomin&2");
    rig.now += 1s;
    // ptzstop halts only pan and tilt, and zoom keeps going. After 2 s of zooming at speed 2 the
    // zoom is exp(2 × zoomRate(2)), so zoomRate is a log rate per second.
    rig.send("ptzcmd&ptzstop&12&10");
    QVERIFY(rig.model.isMoving()); // zoom goes on
    auto position = rig.at(1s);
    QVERIFY(near(position.pan, 60.0));
    QVERIFY(near(position.zoom, std::exp(2 * MotionModel::zoomRate(2))));

    // One second left at 60°/s brings pan from 60° back to 0°. The zoomstop sent at the same
    // instant keeps zoom where the previous check left it.
    rig.send("ptzcmd&left&12&10");
    rig.send("ptzcmd&zoomstop&2");
    QVERIFY(rig.model.isMoving()); // pan goes on
    position = rig.at(1s);
    QVERIFY(near(position.pan, 0.0));
    QVERIFY(near(position.zoom, std::exp(2 * MotionModel::zoomRate(2))));
}

void TestMotion::focusMovesWhileHeld_data() {
    QTest::addColumn<QByteArray>("move");
    QTest::addColumn<QByteArray>("stop");
    QTest::addColumn<double>("rate"); // focus units per second

    // The expected rates are 40 per second at speed 0, 120 at the default speed 2, and 320 outward
    // at speed 7.
    QTest::newRow("in, slowest") << "ptzcmd&focusin&0"_ba
                                 << "ptzcmd&focusstop&0"_ba << 40.0;
    QTest::newRow("in, default") << "ptzcmd&focusin"_ba
                                 << "ptzcmd&focusstop"_ba << 120.0;
    QTest::newRow("out, fastest") << "ptzcmd&focusout&7"_ba
                                  << "ptzcmd&focusstop&7"_ba << -320.0;
}

void TestMotion::focusMovesWhileHeld() {
    QFETCH(QByteArray, move);
    QFETCH(QByteArray, stop);
    QFETCH(double, rate);

    Rig rig;
    // This drives focus down for a second and then up for 1.5 s at 320 per second. The check of
    // 480 relies on the first second leaving focus at 0 before the 1.5 s climb.
    rig.send("ptzcmd&focusout&7");
    rig.now += 1s;
    rig.send("ptzcmd&focusin&7");
    rig.now += 1500ms;
    rig.send("ptzcmd&focusstop");
    const double start = rig.model.position().focus;
    QVERIFY(near(start, 480.0));
    QVERIFY(!rig.model.isMoving());

    rig.send(move);
    // After a quarter second the focus is start + rate/4, and it is still moving until stop is
    // sent.
    QVERIFY(near(rig.at(250ms).focus, start + rate / 4));
    QVERIFY(rig.model.isMoving());
    rig.send(stop);
    QVERIFY(!rig.model.isMoving());
    const auto stopped = rig.at(5s);
    // Five seconds after focusstop, focus has not drifted from where the stop left it.
    QVERIFY(near(stopped.focus, start + rate / 4));
    // Focus moves nothing else.
    QCOMPARE(stopped.pan, 0.0);
    QCOMPARE(stopped.tilt, 0.0);
    QCOMPARE(stopped.zoom, 1.0);
}

// Stores preset 5 after moving all four axes, then moves every axis away and recalls it. The
// recall takes MotionModel::RecallTime: halfway through, pan and tilt sit at the midpoint, and at
// the end every axis matches the stored position and the model stops.
void TestMotion::presetRecall() {
    Rig rig;
    rig.send("ptzcmd&rightup&12&10");
    rig.send("ptzcmd&zoomin&6");
    rig.send("ptzcmd&focusin&3");
    rig.now += 1s;
    rig.send("ptzcmd&ptzstop&12&10");
    rig.send("ptzcmd&zoomstop&6");
    rig.send("ptzcmd&focusstop&3");
    const auto stored = rig.model.position();
    rig.send("ptzcmd&posset&5");

    rig.send("ptzcmd&leftdown&24&20");
    rig.send("ptzcmd&zoomout&7");
    rig.send("ptzcmd&focusout&7");
    rig.now += 2s;
    rig.send("ptzcmd&ptzstop&24&20");
    rig.send("ptzcmd&zoomstop&7");
    rig.send("ptzcmd&focusstop&7");
    const auto away = rig.model.position();

    rig.send("ptzcmd&poscall&5");
    QVERIFY(rig.model.isMoving());
    const auto halfway = rig.at(MotionModel::RecallTime / 2);
    QVERIFY(near(halfway.pan, (away.pan + stored.pan) / 2));
    QVERIFY(near(halfway.tilt, (away.tilt + stored.tilt) / 2));
    const auto arrived = rig.at(MotionModel::RecallTime / 2);
    QVERIFY(near(arrived.pan, stored.pan));
    QVERIFY(near(arrived.tilt, stored.tilt));
    QVERIFY(near(arrived.zoom, stored.zoom));
    QVERIFY(near(arrived.focus, stored.focus));
    QVERIFY(!rig.model.isMoving());
    QCOMPARE(rig.at(5s).pan, arrived.pan);
}

void TestMotion::presetSlots() {
    // The edges of both ranges are separate slots.
    Rig rig;
    // Each pass pans right for 1 s at speed 1 (5°/s), so the four presets hold pan 5°, 10°, 15°
    // and 20°. Presets 0, 89, 100 and 254 get distinct values.
    const std::array<int, 4> presets{0, 89, 100, 254};
    for (const int preset : presets) {
        rig.send("ptzcmd&right&1&1");
        rig.now += 1s;
        rig.send("ptzcmd&ptzstop&1&1");
        rig.send("ptzcmd&posset&" + QByteArray::number(preset));
    }
    // Counts i down from 3 to 0 with an unsigned index without wrapping. Preset presets[i] must
    // bring pan back to 5 × (i + 1).
    for (std::size_t i = presets.size(); i-- > 0;) {
        rig.send("ptzcmd&poscall&" + QByteArray::number(presets[i]));
        QVERIFY(near(rig.at(MotionModel::RecallTime).pan, 5.0 * (i + 1)));
    }
}

void TestMotion::unsetPresetStays() {
    Rig rig;
    rig.send("ptzcmd&right&12&10");
    rig.now += 1s;
    rig.send("ptzcmd&ptzstop&12&10");
    // Preset 7 was never stored, so recalling it starts no motion and pan stays at 60°.
    rig.send("ptzcmd&poscall&7");
    QVERIFY(!rig.model.isMoving());
    QVERIFY(near(rig.at(1s).pan, 60.0));
}

void TestMotion::startPresets() {
    Rig rig;
    // Presets 0 to 5 are loaded from MotionModel::StartPresets. Each recall starts from wherever
    // the previous one ended.
    for (int preset = 0; preset < 6; ++preset) {
        rig.send("ptzcmd&poscall&" + QByteArray::number(preset));
        const auto position = rig.at(MotionModel::RecallTime);
        const auto &expected = MotionModel::StartPresets.at(preset);
        QVERIFY(near(position.pan, expected.pan));
        QVERIFY(near(position.tilt, expected.tilt));
        QVERIFY(near(position.zoom, expected.zoom));
        // Each comes in focus.
        QVERIFY(near(position.focus, camsim::bestFocus(position.zoom)));
    }
    // Storing replaces a start preset; 6 and above start unset.
    rig.send("ptzcmd&home");
    rig.now += MotionModel::RecallTime;
    rig.send("ptzcmd&posset&5");
    rig.send("ptzcmd&poscall&6");
    QVERIFY(!rig.model.isMoving());
    rig.send("ptzcmd&poscall&1");
    rig.now += MotionModel::RecallTime;
    rig.send("ptzcmd&poscall&5");
    QVERIFY(near(rig.at(MotionModel::RecallTime).pan, 0.0));
}

void TestMotion::home() {
    Rig rig;
    // Pan and tilt keep moving for the full 2 s until home replaces them. Focus goes out at speed
    // 1 (80 per second) for 1 s, ending 80 below the default.
    rig.send("ptzcmd&leftup&12&10");
    rig.send("ptzcmd&zoomin&7");
    rig.now += 1s;
    rig.send("ptzcmd&zoomstop&7");
    rig.send("ptzcmd&focusout&1");
    rig.now += 1s;
    rig.send("ptzcmd&focusstop&1");
    const double zoom = rig.model.position().zoom;
    rig.send("ptzcmd&home");
    const auto position = rig.at(MotionModel::RecallTime);
    QCOMPARE(position.pan, 0.0);
    QCOMPARE(position.tilt, 0.0);
    QCOMPARE(position.zoom, zoom);                                // home turns, it does not zoom
    QCOMPARE(position.focus, camsim::PtzPosition{}.focus - 80.0); // nor focus
    QVERIFY(!rig.model.isMoving());
}

// Preset 1 is stored at pan 0, and one second right moves pan to 60°. One fifth of the way through
// the recall, pan is 60 − 60/5 = 48°. ptzstop then ends the recall, and pan holds at 48°.
void TestMotion::stopDuringRecall() {
    Rig rig;
    rig.send("ptzcmd&posset&1");
    rig.send("ptzcmd&right&12&10");
    rig.now += 1s;
    rig.send("ptzcmd&poscall&1");
    rig.now += MotionModel::RecallTime / 5;
    rig.send("ptzcmd&ptzstop&12&10");
    QVERIFY(!rig.model.isMoving());
    QVERIFY(near(rig.at(2s).pan, 48.0));
}

// No application object is needed, since the clock is the Rig counter.
QTEST_APPLESS_MAIN(TestMotion)
#include "tst_camsim_motion.moc"
