#include "fakecamera.h"
#include "fleet.h"
#include "station.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

Q_DECLARE_METATYPE(TMotionCode)

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QByteArray LinkQuestion = "/cgi-bin/param.cgi?get_device_conf"_ba;
// Long enough for a command that was queued to reach its camera on a loaded machine.
constexpr auto Arrival = 5000ms;
// What may follow a command that should not come: looked for this long.
constexpr auto Settle = 500ms;
// The close's budget, and what a loaded machine may add before a test calls it a hang.
constexpr auto Budget = 5000ms;
constexpr auto Slack = 1500ms;
const THeldInput Mouse{THeldInput::Mouse, quint32(Qt::LeftButton)};

QByteArrayList TargetsOf(const TFakeCamera &camera) {
    QByteArrayList targets;
    const QList<TFakeRequest> requests = camera.requests();
    for (const TFakeRequest &request : requests)
        if (request.target() != LinkQuestion)
            targets.append(request.target());
    return targets;
}

bool WaitForTargets(const TFakeCamera &camera, qsizetype count) {
    return QTest::qWaitFor([&] { return TargetsOf(camera).size() >= count; }, int(Arrival.count()));
}

TCameraConfig ConfigFor(const QString &host, const QString &name = QString()) {
    TCameraConfig config;
    config.Host = host;
    config.Name = name;
    return config;
}

// A fleet over cameras at these hosts, the first selected; no game controller.
std::unique_ptr<TCameraFleet> MakeFleet(const QStringList &hosts, int selected = 0) {
    std::vector<std::unique_ptr<TStation>> stations;
    for (int i = 0; i < hosts.size(); ++i)
        stations.push_back(std::make_unique<TStation>(i + 1, ConfigFor(hosts[i])));
    return std::make_unique<TCameraFleet>(std::move(stations), selected, [] { return false; });
}

} // namespace

// The cameras without a window: which one is steered, what each is told when
// the selection or the list changes, and how long the close may take.
class TestFleet : public QObject {
    Q_OBJECT

private slots:
    void selection_data();
    void selection();
    void switchWhileHeld_data();
    void switchWhileHeld();
    void reconcileKeepsWorkers();
    void removedSelectedStopsThenRetires();
    void shutdownWithinOneBudget_data();
    void shutdownWithinOneBudget();
};

void TestFleet::selection_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("step"); // else select
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("selected"); // -1: unchanged, no signal
    QTest::newRow("select another") << 0 << false << 2 << 2;
    QTest::newRow("select the selected") << 1 << false << 1 << -1;
    QTest::newRow("select past the end") << 0 << false << 3 << -1;
    QTest::newRow("select before the start") << 0 << false << -1 << -1;
    QTest::newRow("next") << 0 << true << 1 << 1;
    QTest::newRow("next from the last wraps") << 2 << true << 1 << 0;
    QTest::newRow("previous from the first wraps") << 0 << true << -1 << 2;
    QTest::newRow("previous") << 2 << true << -1 << 1;
}

void TestFleet::selection() {
    QFETCH(int, from);
    QFETCH(bool, step);
    QFETCH(int, value);
    QFETCH(int, selected);
    TFakeCamera cameras[3];
    auto fleet = MakeFleet({cameras[0].host(), cameras[1].host(), cameras[2].host()}, from);
    QCOMPARE(fleet->SelectedIndex(), from);
    QSignalSpy changed(fleet.get(), &TCameraFleet::SelectionChanged);
    if (step)
        fleet->Step(value);
    else
        fleet->Select(value);
    const int now = selected < 0 ? from : selected;
    QCOMPARE(fleet->SelectedIndex(), now);
    QCOMPARE(&fleet->Selected(), &fleet->Station(now));
    QCOMPARE(changed.size(), selected < 0 ? 0 : 1);
    if (selected >= 0)
        QCOMPARE(changed.at(0).at(0).toInt(), selected);
    // Selecting sends nothing by itself.
    QTest::qWait(int(Settle.count()));
    for (const TFakeCamera &camera : cameras)
        QCOMPARE(TargetsOf(camera), QByteArrayList());
}

void TestFleet::switchWhileHeld_data() {
    QTest::addColumn<TMotionCode>("code");
    QTest::newRow("pan and tilt") << TMotionCode(PanTiltUp);
    QTest::newRow("zoom") << TMotionCode(ZoomIn);
    QTest::newRow("focus") << TMotionCode(FocusNear);
}

void TestFleet::switchWhileHeld() {
    QFETCH(TMotionCode, code);
    TFakeCamera old;
    TFakeCamera next;
    auto fleet = MakeFleet({old.host(), next.host()});
    fleet->Steering().Press(Mouse, code);
    QVERIFY(WaitForTargets(old, 1));
    fleet->Select(1);
    // Exactly one stop on the old camera, at the switch.
    QVERIFY(WaitForTargets(old, 2));
    // Still held, let go of, pressed elsewhere: nothing of it reaches the new camera.
    fleet->Steering().Release(Mouse);
    QTest::qWait(int(Settle.count()));
    const QByteArrayList told = TargetsOf(old);
    QCOMPARE(told.size(), 2);
    QVERIFY2(!told.at(0).contains("stop"), told.at(0).constData());
    QVERIFY2(told.at(1).contains("stop"), told.at(1).constData());
    QCOMPARE(TargetsOf(next), QByteArrayList());
}

void TestFleet::reconcileKeepsWorkers() {
    TFakeCamera first;
    TFakeCamera second;
    TFakeCamera moved;
    auto fleet = MakeFleet({first.host(), second.host()}, 1);
    TStation *const firstStation = &fleet->Station(0);
    TStation *const secondStation = &fleet->Station(1);
    TCamera *const secondCamera = &secondStation->Camera();
    QList<const TStation *> added;
    connect(fleet.get(), &TCameraFleet::StationAdded, this,
            [&](const TStation *station) { added.append(station); });
    QList<const TStation *> forgotten;
    connect(fleet.get(), &TCameraFleet::StationForgotten, this,
            [&](const TStation *station) { forgotten.append(station); });
    // The second renamed and moved to the front, the first moved to another
    // address, and a new one at the end.
    const bool selectionMoved =
        fleet->Reconcile({{ConfigFor(second.host(), u"Renamed"_s), {}, false, 1},
                          {ConfigFor(moved.host()), {}, false, 0},
                          {ConfigFor(first.host()), {}, false, -1}});
    QVERIFY(selectionMoved);
    QCOMPARE(fleet->Count(), 3);
    QCOMPARE(&fleet->Station(0), secondStation);
    QCOMPARE(&fleet->Station(0).Camera(), secondCamera);
    QCOMPARE(fleet->Station(0).DisplayName(), u"Renamed"_s);
    QCOMPARE(fleet->Station(0).Number(), 1);
    QCOMPARE(&fleet->Station(1), firstStation);
    QCOMPARE(fleet->Station(1).Camera().Host(), moved.host());
    QCOMPARE(fleet->Station(1).Number(), 2);
    // The selection follows its camera to its new place.
    QCOMPARE(fleet->SelectedIndex(), 0);
    QCOMPARE(added, QList<const TStation *>{&fleet->Station(2)});
    // Only the moved one's lines are over.
    QCOMPARE(forgotten, QList<const TStation *>{firstStation});
    // The same list again changes nothing.
    QVERIFY(!fleet->Reconcile({{ConfigFor(second.host(), u"Renamed"_s), {}, false, 0},
                               {ConfigFor(moved.host()), {}, false, 1},
                               {ConfigFor(first.host()), {}, false, 2}}));
    QCOMPARE(&fleet->Station(0), secondStation);
    QCOMPARE(forgotten.size(), 1);
    QCOMPARE(added.size(), 1);
    fleet->Selected().Camera().Home();
    QVERIFY(WaitForTargets(second, 1));
    QTest::qWait(int(Settle.count()));
    for (const TFakeCamera *camera : {&first, &moved})
        QCOMPARE(TargetsOf(*camera), QByteArrayList());
}

void TestFleet::removedSelectedStopsThenRetires() {
    TFakeCamera removed;
    TFakeCamera kept;
    auto fleet = MakeFleet({removed.host(), kept.host()});
    const TStation *const gone = &fleet->Station(0);
    QList<const TStation *> forgotten;
    connect(fleet.get(), &TCameraFleet::StationForgotten, this,
            [&](const TStation *station) { forgotten.append(station); });
    fleet->Steering().Press(Mouse, PanTiltLeft);
    QVERIFY(WaitForTargets(removed, 1));
    QVERIFY(fleet->Reconcile({{ConfigFor(kept.host()), {}, false, 1}}));
    QCOMPARE(fleet->Count(), 1);
    QCOMPARE(fleet->SelectedIndex(), 0);
    QCOMPARE(forgotten, QList<const TStation *>{gone});
    // Its stop drains after it was taken out of the list.
    QVERIFY(WaitForTargets(removed, 2));
    fleet->Steering().Release(Mouse);
    QTest::qWait(int(Settle.count()));
    const QByteArrayList told = TargetsOf(removed);
    QCOMPARE(told.size(), 2);
    QVERIFY2(told.at(1).contains("stop"), told.at(1).constData());
    QCOMPARE(TargetsOf(kept), QByteArrayList());
    fleet->Shutdown(std::chrono::steady_clock::now());
    QCOMPARE(TargetsOf(removed).size(), 2);
}

void TestFleet::shutdownWithinOneBudget_data() {
    QTest::addColumn<int>("closedAgoMs");
    QTest::addColumn<bool>("oneRemoved"); // just before the close, while it moved
    QTest::newRow("closed now, one removed") << 0 << true;
    // What the close left of the budget, not a budget of its own.
    QTest::newRow("closed two seconds ago") << 2000 << false;
}

void TestFleet::shutdownWithinOneBudget() {
    QFETCH(int, closedAgoMs);
    QFETCH(bool, oneRemoved);
    // Eight cameras whose connections hang.
    TFullBacklog unanswering;
    QStringList hosts;
    for (int i = 0; i < 8; ++i)
        hosts.append(unanswering.host());
    auto fleet = MakeFleet(hosts);
    fleet->Steering().Press(Mouse, PanTiltRight);
    if (oneRemoved) {
        QList<TFleetCamera> kept;
        for (int i = 1; i < 8; ++i)
            kept.append({ConfigFor(unanswering.host()), {}, false, i});
        QVERIFY(fleet->Reconcile(kept));
    }
    for (int i = 0; i < fleet->Count(); ++i)
        fleet->Station(i).Camera().Home();
    QTest::qWait(200);
    const auto closed = std::chrono::steady_clock::now() - std::chrono::milliseconds(closedAgoMs);
    fleet->Shutdown(closed);
    const auto took = std::chrono::steady_clock::now() - closed;
    QVERIFY2(took <= Budget + Slack,
             qPrintable(u"%1 ms"_s.arg(
                 std::chrono::duration_cast<std::chrono::milliseconds>(took).count())));
}

QTEST_MAIN(TestFleet)
#include "tst_fleet.moc"
