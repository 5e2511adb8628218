#include "heldsteering.h"

#include <QTest>

#include <vector>

Q_DECLARE_METATYPE(TSteerGroup)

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
    if (command.Group == TSteerGroup::Zoom)
        return QStringList{u"in"_s, u"out"_s, u"zoomstop"_s}.value(command.Code);
    if (command.Group == TSteerGroup::Focus)
        return QStringList{u"near"_s, u"far"_s, u"focusstop"_s}.value(command.Code);
    return command.Code == 8 ? u"stop"_s : Directions.value(command.Code);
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
    Add(sent, steering.Press(Mouse, TSteerGroup::PanTilt, first));
    Add(sent, steering.Press(Key, TSteerGroup::PanTilt, second));
    Add(sent, steering.Release(firstReleasedFirst ? Mouse : Key));
    Add(sent, steering.Release(firstReleasedFirst ? Key : Mouse));
    QCOMPARE(sent, expected);
    QVERIFY(!steering.IsHeld(Mouse) && !steering.IsHeld(Key));
}

void TestHeldSteering::zoomNewestWins_data() {
    QTest::addColumn<TSteerGroup>("group");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<bool>("firstReleasedFirst");
    QTest::addColumn<QStringList>("expected");
    const TSteerGroup zoom = TSteerGroup::Zoom;
    QTest::newRow("in, out, in released")
        << zoom << 0 << 1 << true << QStringList{u"in"_s, u"out"_s, u"zoomstop"_s};
    QTest::newRow("in, out, out released")
        << zoom << 0 << 1 << false << QStringList{u"in"_s, u"out"_s, u"in"_s, u"zoomstop"_s};
    QTest::newRow("out, in, in released")
        << zoom << 1 << 0 << false << QStringList{u"out"_s, u"in"_s, u"out"_s, u"zoomstop"_s};
    QTest::newRow("in twice") << zoom << 0 << 0 << true << QStringList{u"in"_s, u"zoomstop"_s};
    // Focus is combined the same way, with a stop of its own.
    const TSteerGroup focus = TSteerGroup::Focus;
    QTest::newRow("focus near, far, near released")
        << focus << 0 << 1 << true << QStringList{u"near"_s, u"far"_s, u"focusstop"_s};
    QTest::newRow("focus near, far, far released")
        << focus << 0 << 1 << false << QStringList{u"near"_s, u"far"_s, u"near"_s, u"focusstop"_s};
    QTest::newRow("focus far twice")
        << focus << 1 << 1 << false << QStringList{u"far"_s, u"focusstop"_s};
}

void TestHeldSteering::zoomNewestWins() {
    QFETCH(TSteerGroup, group);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(bool, firstReleasedFirst);
    QFETCH(QStringList, expected);
    THeldSteering steering;
    QStringList sent;
    Add(sent, steering.Press(Mouse, group, first));
    Add(sent, steering.Press(Key, group, second));
    Add(sent, steering.Release(firstReleasedFirst ? Mouse : Key));
    Add(sent, steering.Release(firstReleasedFirst ? Key : Mouse));
    QCOMPARE(sent, expected);
}

void TestHeldSteering::groupsStopOnTheirOwn() {
    THeldSteering steering;
    QStringList sent;
    Add(sent, steering.Press(Mouse, TSteerGroup::PanTilt, 3));
    Add(sent, steering.Press(Key, TSteerGroup::Zoom, 0));
    Add(sent, steering.Press(FocusKey, TSteerGroup::Focus, 1));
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
    Add(sent, steering.Press(Key, TSteerGroup::PanTilt, 2));
    Add(sent, steering.Press(Mouse, TSteerGroup::PanTilt, 0));
    // The key now pointing right counts as pressed last: right beats left.
    Add(sent, steering.Press(Key, TSteerGroup::PanTilt, 3));
    Add(sent, steering.Press(Key, TSteerGroup::PanTilt, 3));
    // Held, so no group can take it over.
    Add(sent, steering.Press(Key, TSteerGroup::Zoom, 0));
    Add(sent, steering.Release(Mouse));
    Add(sent, steering.Release(Key));
    QCOMPARE(sent, (QStringList{u"left"_s, u"leftup"_s, u"rightup"_s, u"right"_s, u"stop"_s}));
}

void TestHeldSteering::releaseAllStopsHeldGroupsOnce() {
    THeldSteering steering;
    QCOMPARE(steering.ReleaseAll(), std::vector<TSteerCommand>());
    steering.Press(Mouse, TSteerGroup::Zoom, 1);
    steering.Press(Key, TSteerGroup::PanTilt, 4);
    steering.Press(OtherKey, TSteerGroup::PanTilt, 7);
    steering.Press(FocusKey, TSteerGroup::Focus, 0);
    QCOMPARE(steering.ReleaseAll(),
             (std::vector<TSteerCommand>{
                 {TSteerGroup::PanTilt, 8}, {TSteerGroup::Zoom, 2}, {TSteerGroup::Focus, 2}}));
    QCOMPARE(steering.Release(Key), std::nullopt);
    QCOMPARE(steering.ReleaseAll(), std::vector<TSteerCommand>());
    // Afterwards a press starts from rest.
    QCOMPARE(steering.Press(Key, TSteerGroup::PanTilt, 4),
             (TSteerCommand{TSteerGroup::PanTilt, 4}));
}

void TestHeldSteering::heldInputChangesSpeed() {
    const THeldInput drag{THeldInput::Picture, 1};
    const TSteerSpeed slow{5, 1, 0};
    const TSteerSpeed fast{10, 1, 0};
    THeldSteering steering;
    using TSent = std::optional<TSteerCommand>;
    QCOMPARE(steering.Press(drag, TSteerGroup::PanTilt, 3, slow),
             (TSent{{TSteerGroup::PanTilt, 3, slow}}));
    QCOMPARE(steering.Press(drag, TSteerGroup::PanTilt, 3, slow), TSent());
    QCOMPARE(steering.Press(drag, TSteerGroup::PanTilt, 3, fast),
             (TSent{{TSteerGroup::PanTilt, 3, fast}}));
    // The newest input gives the speed, the pad's own when it has none.
    QCOMPARE(steering.Press(Mouse, TSteerGroup::PanTilt, 0), (TSent{{TSteerGroup::PanTilt, 5}}));
    QCOMPARE(steering.Release(Mouse), (TSent{{TSteerGroup::PanTilt, 3, fast}}));
    QCOMPARE(steering.Release(drag), (TSent{{TSteerGroup::PanTilt, 8}}));
    QCOMPARE(steering.Press(Key, TSteerGroup::Zoom, 0, TSteerSpeed{1, 1, 4}),
             (TSent{{TSteerGroup::Zoom, 0, TSteerSpeed{1, 1, 4}}}));
    QCOMPARE(steering.ReleaseAll(), (std::vector<TSteerCommand>{{TSteerGroup::Zoom, 2}}));
}

QTEST_APPLESS_MAIN(TestHeldSteering)
#include "tst_heldsteering.moc"
