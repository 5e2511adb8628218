#include "heldsteering.h"

#include <QTest>

#include <vector>

Q_DECLARE_METATYPE(TMotionCode)

using namespace Qt::StringLiterals;

namespace {

// Direction codes by name, in code order.
const QStringList Directions = {u"up"_s,     u"down"_s,    u"left"_s,     u"right"_s,
                                u"leftup"_s, u"rightup"_s, u"leftdown"_s, u"rightdown"_s};

// What the camera is told with the row's direction held first and the
// column's pressed while it is still held.
const char *const Together[8][8] = {
    // up        down        left        right        leftup    rightup    leftdown    rightdown
    {"up", "down", "leftup", "rightup", "leftup", "rightup", "leftdown", "rightdown"},
    {"up", "down", "leftdown", "rightdown", "leftup", "rightup", "leftdown", "rightdown"},
    {"leftup", "leftdown", "left", "right", "leftup", "rightup", "leftdown", "rightdown"},
    {"rightup", "rightdown", "left", "right", "leftup", "rightup", "leftdown", "rightdown"},
    {"leftup", "leftdown", "leftup", "rightup", "leftup", "rightup", "leftdown", "rightdown"},
    {"rightup", "rightdown", "leftup", "rightup", "leftup", "rightup", "leftdown", "rightdown"},
    {"leftup", "leftdown", "leftdown", "rightdown", "leftup", "rightup", "leftdown", "rightdown"},
    {"rightup", "rightdown", "leftdown", "rightdown", "leftup", "rightup", "leftdown", "rightdown"},
};

const THeldInput Mouse{THeldInput::Mouse, Qt::LeftButton};
const THeldInput Key{THeldInput::Key, 1};
const THeldInput OtherKey{THeldInput::Key, 2};
const THeldInput FocusKey{THeldInput::Key, 3};

QString Word(const TSteerCommand &command) {
    if (const auto *zoom = std::get_if<TZoomCode>(&command.Code))
        return QStringList{u"in"_s, u"out"_s, u"zoomstop"_s}.value(*zoom);
    if (const auto *focus = std::get_if<TFocusCode>(&command.Code))
        return QStringList{u"near"_s, u"far"_s, u"focusstop"_s}.value(*focus);
    const TPanTiltCode code = std::get<TPanTiltCode>(command.Code);
    return code == PanTiltStop ? u"stop"_s : Directions.value(code);
}

void Add(QStringList &sent, const std::optional<TSteerCommand> &command) {
    if (command)
        sent.append(Word(*command));
}

} // namespace

class TestHeldSteering : public QObject {
    Q_OBJECT

private slots:
    void everyPairEveryReleaseOrder_data();
    void everyPairEveryReleaseOrder();
    void zoomNewestWins_data();
    void zoomNewestWins();
    void groupsStopOnTheirOwn();
    void heldInputTurnsElsewhere();
    void releaseAllStopsHeldGroupsOnce();
    void severalLetGoTogether();
    void windowInputsGoRemoteStays_data();
    void windowInputsGoRemoteStays();
    void heldInputChangesSpeed();
};

void TestHeldSteering::everyPairEveryReleaseOrder_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<bool>("firstReleasedFirst");
    QTest::addColumn<QStringList>("expected");
    for (int first = 0; first < 8; ++first) {
        for (int second = 0; second < 8; ++second) {
            const QString both = QString::fromLatin1(Together[first][second]);
            for (const bool firstOut : {true, false}) {
                // One command per change of what the camera should do, then one stop.
                QStringList expected{Directions[first]};
                if (both != expected.last())
                    expected.append(both);
                const QString remaining = firstOut ? Directions[second] : Directions[first];
                if (remaining != expected.last())
                    expected.append(remaining);
                expected.append(u"stop"_s);
                QTest::addRow("%s+%s, %s out first", qPrintable(Directions[first]),
                              qPrintable(Directions[second]), firstOut ? "first" : "second")
                    << first << second << firstOut << expected;
            }
        }
    }
}

void TestHeldSteering::everyPairEveryReleaseOrder() {
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(bool, firstReleasedFirst);
    QFETCH(QStringList, expected);
    THeldSteering steering;
    QStringList sent;
    Add(sent, steering.Press(Mouse, TPanTiltCode(first)));
    Add(sent, steering.Press(Key, TPanTiltCode(second)));
    Add(sent, steering.Release(firstReleasedFirst ? Mouse : Key));
    Add(sent, steering.Release(firstReleasedFirst ? Key : Mouse));
    QCOMPARE(sent, expected);
    QVERIFY(!steering.IsHeld(Mouse) && !steering.IsHeld(Key));
}

void TestHeldSteering::zoomNewestWins_data() {
    QTest::addColumn<TMotionCode>("first");
    QTest::addColumn<TMotionCode>("second");
    QTest::addColumn<bool>("firstReleasedFirst");
    QTest::addColumn<QStringList>("expected");
    const TMotionCode in = ZoomIn;
    const TMotionCode out = ZoomOut;
    QTest::newRow("in, out, in released")
        << in << out << true << QStringList{u"in"_s, u"out"_s, u"zoomstop"_s};
    QTest::newRow("in, out, out released")
        << in << out << false << QStringList{u"in"_s, u"out"_s, u"in"_s, u"zoomstop"_s};
    QTest::newRow("out, in, in released")
        << out << in << false << QStringList{u"out"_s, u"in"_s, u"out"_s, u"zoomstop"_s};
    QTest::newRow("in twice") << in << in << true << QStringList{u"in"_s, u"zoomstop"_s};
    // Focus is combined the same way, with a stop of its own.
    const TMotionCode near = FocusNear;
    const TMotionCode far = FocusFar;
    QTest::newRow("focus near, far, near released")
        << near << far << true << QStringList{u"near"_s, u"far"_s, u"focusstop"_s};
    QTest::newRow("focus near, far, far released")
        << near << far << false << QStringList{u"near"_s, u"far"_s, u"near"_s, u"focusstop"_s};
    QTest::newRow("focus far twice")
        << far << far << false << QStringList{u"far"_s, u"focusstop"_s};
}

void TestHeldSteering::zoomNewestWins() {
    QFETCH(TMotionCode, first);
    QFETCH(TMotionCode, second);
    QFETCH(bool, firstReleasedFirst);
    QFETCH(QStringList, expected);
    THeldSteering steering;
    QStringList sent;
    Add(sent, steering.Press(Mouse, first));
    Add(sent, steering.Press(Key, second));
    Add(sent, steering.Release(firstReleasedFirst ? Mouse : Key));
    Add(sent, steering.Release(firstReleasedFirst ? Key : Mouse));
    QCOMPARE(sent, expected);
}

void TestHeldSteering::groupsStopOnTheirOwn() {
    THeldSteering steering;
    QStringList sent;
    Add(sent, steering.Press(Mouse, PanTiltRight));
    Add(sent, steering.Press(Key, ZoomIn));
    Add(sent, steering.Press(FocusKey, FocusFar));
    // A key pressed and let go of elsewhere leaves the mouse's move alone.
    Add(sent, steering.Release(Key));
    Add(sent, steering.Release(OtherKey));
    Add(sent, steering.Release(FocusKey));
    Add(sent, steering.Release(Mouse));
    Add(sent, steering.Release(Mouse));
    QCOMPARE(sent, (QStringList{u"right"_s, u"in"_s, u"far"_s, u"zoomstop"_s, u"focusstop"_s,
                                u"stop"_s}));
}

void TestHeldSteering::heldInputTurnsElsewhere() {
    THeldSteering steering;
    QStringList sent;
    Add(sent, steering.Press(Key, PanTiltLeft));
    Add(sent, steering.Press(Mouse, PanTiltUp));
    // The key now pointing right counts as pressed last: right beats left.
    Add(sent, steering.Press(Key, PanTiltRight));
    Add(sent, steering.Press(Key, PanTiltRight));
    // Held, so no group can take it over.
    Add(sent, steering.Press(Key, ZoomIn));
    Add(sent, steering.Release(Mouse));
    Add(sent, steering.Release(Key));
    QCOMPARE(sent, (QStringList{u"left"_s, u"leftup"_s, u"rightup"_s, u"right"_s, u"stop"_s}));
}

void TestHeldSteering::releaseAllStopsHeldGroupsOnce() {
    THeldSteering steering;
    QCOMPARE(steering.ReleaseAll(), std::vector<TSteerCommand>());
    steering.Press(Mouse, ZoomOut);
    steering.Press(Key, PanTiltLeftUp);
    steering.Press(OtherKey, PanTiltRightDown);
    steering.Press(FocusKey, FocusNear);
    QCOMPARE(steering.ReleaseAll(),
             (std::vector<TSteerCommand>{{PanTiltStop}, {ZoomStop}, {FocusStop}}));
    QCOMPARE(steering.Release(Key), std::nullopt);
    QCOMPARE(steering.ReleaseAll(), std::vector<TSteerCommand>());
    // Afterwards a press starts from rest.
    QCOMPARE(steering.Press(Key, PanTiltLeftUp), (TSteerCommand{PanTiltLeftUp}));
}

void TestHeldSteering::severalLetGoTogether() {
    const THeldInput first{THeldInput::Remote, 1};
    const THeldInput second{THeldInput::Remote, 2};
    THeldSteering steering;
    steering.Press(first, PanTiltLeft);
    steering.Press(second, PanTiltUp);
    steering.Press(Key, ZoomIn);
    // Not "up" on the way to the stop, nor "left".
    QCOMPARE(steering.Release({first, second}), std::vector<TSteerCommand>{{PanTiltStop}});
    QCOMPARE(steering.Release({first, second}), std::vector<TSteerCommand>());
    // What stays held keeps its direction; one of several going leaves the others'.
    steering.Press(first, PanTiltLeft);
    steering.Press(second, PanTiltUp);
    QCOMPARE(steering.Release(std::vector<THeldInput>{second}),
             std::vector<TSteerCommand>{{PanTiltLeft}});
    QCOMPARE(steering.Release({first, Key}),
             (std::vector<TSteerCommand>{{PanTiltStop}, {ZoomStop}}));
}

void TestHeldSteering::windowInputsGoRemoteStays_data() {
    QTest::addColumn<TMotionCode>("local");
    QTest::addColumn<TMotionCode>("remote");
    QTest::addColumn<QStringList>("released"); // what letting go of the local input tells
    QTest::newRow("same group: the remote's direction goes on")
        << TMotionCode(PanTiltUp) << TMotionCode(PanTiltLeft) << QStringList{u"left"_s};
    QTest::newRow("same group, same direction: nothing")
        << TMotionCode(PanTiltLeft) << TMotionCode(PanTiltLeft) << QStringList();
    QTest::newRow("other group: the local group's stop alone")
        << TMotionCode(ZoomIn) << TMotionCode(PanTiltRight) << QStringList{u"zoomstop"_s};
    QTest::newRow("focus beside zoom")
        << TMotionCode(FocusFar) << TMotionCode(ZoomOut) << QStringList{u"focusstop"_s};
}

void TestHeldSteering::windowInputsGoRemoteStays() {
    QFETCH(TMotionCode, local);
    QFETCH(TMotionCode, remote);
    QFETCH(QStringList, released);
    const THeldInput api{THeldInput::Remote, 1};
    THeldSteering steering;
    steering.Press(api, remote);
    steering.Press(Key, local);
    QStringList sent;
    for (const TSteerCommand &command : steering.ReleaseAllExcept(THeldInput::Remote))
        sent.append(Word(command));
    QCOMPARE(sent, released);
    QVERIFY(steering.IsHeld(api));
    QVERIFY(!steering.IsHeld(Key));
    QCOMPARE(steering.ReleaseAllExcept(THeldInput::Remote), std::vector<TSteerCommand>());
    // The remote hold's own stop ends it, once.
    QCOMPARE(steering.Release(api), TSteerCommand(StopOf(GroupOf(remote))));
    QCOMPARE(steering.ReleaseAll(), std::vector<TSteerCommand>());
}

void TestHeldSteering::heldInputChangesSpeed() {
    const THeldInput drag{THeldInput::Picture, 1};
    const TSteerSpeed slow{5, 1, 0};
    const TSteerSpeed fast{10, 1, 0};
    THeldSteering steering;
    using TSent = std::optional<TSteerCommand>;
    QCOMPARE(steering.Press(drag, PanTiltRight, slow), (TSent{{PanTiltRight, slow}}));
    QCOMPARE(steering.Press(drag, PanTiltRight, slow), TSent());
    QCOMPARE(steering.Press(drag, PanTiltRight, fast), (TSent{{PanTiltRight, fast}}));
    // The newest input gives the speed, the pad's own when it has none.
    QCOMPARE(steering.Press(Mouse, PanTiltUp), (TSent{{PanTiltRightUp}}));
    QCOMPARE(steering.Release(Mouse), (TSent{{PanTiltRight, fast}}));
    QCOMPARE(steering.Release(drag), (TSent{{PanTiltStop}}));
    QCOMPARE(steering.Press(Key, ZoomIn, TSteerSpeed{1, 1, 4}),
             (TSent{{ZoomIn, TSteerSpeed{1, 1, 4}}}));
    QCOMPARE(steering.ReleaseAll(), (std::vector<TSteerCommand>{{ZoomStop}}));
}

QTEST_APPLESS_MAIN(TestHeldSteering)
#include "tst_heldsteering.moc"
