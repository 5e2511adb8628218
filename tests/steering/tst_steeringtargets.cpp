#include "steering.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Records what it is told as "A:left", "A:stop", "B:zoomin"...
class TRecordingTarget : public TSteerTarget {
public:
    TRecordingTarget(QString name, QStringList &log)
        : FName(std::move(name))
        , FLog(log) {}

    void Steer(const TSteerCommand &command) override {
        static const QStringList PanTilt = {u"up"_s,       u"down"_s,      u"left"_s,
                                            u"right"_s,    u"leftup"_s,    u"rightup"_s,
                                            u"leftdown"_s, u"rightdown"_s, u"stop"_s};
        static const QStringList Zoom = {u"zoomin"_s, u"zoomout"_s, u"zoomstop"_s};
        static const QStringList Focus = {u"near"_s, u"far"_s, u"focusstop"_s};
        const QStringList &words = command.Group() == TMotionGroup::PanTilt ? PanTilt
                                   : command.Group() == TMotionGroup::Zoom  ? Zoom
                                                                            : Focus;
        const int code = std::visit([](auto c) { return int(c); }, command.Code);
        FLog.append(FName + u':' + words.value(code));
    }

private:
    QString FName;
    QStringList &FLog;
};

} // namespace

class TestSteeringTargets : public QObject {
    Q_OBJECT

private slots:
    void switchStopsTheOldTargetOnce_data();
    void switchStopsTheOldTargetOnce();
};

// Each step: "press INPUT CODE", "release INPUT", "switch A|B" or "all";
// inputs m (mouse), k and j (keys), z (a zoom key), f (a focus key).
void TestSteeringTargets::switchStopsTheOldTargetOnce_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("told");

    QTest::newRow("held pad: stop on the old, release sends nothing")
        << QStringList{u"press m left"_s, u"switch B"_s, u"release m"_s}
        << QStringList{u"A:left"_s, u"A:stop"_s};
    QTest::newRow("pressed again after the switch drives the new one")
        << QStringList{u"press m left"_s, u"switch B"_s, u"release m"_s, u"press m up"_s,
                       u"release m"_s}
        << QStringList{u"A:left"_s, u"A:stop"_s, u"B:up"_s, u"B:stop"_s};
    QTest::newRow("two keys and a zoom held: each group stops once")
        << QStringList{u"press k left"_s, u"press j up"_s, u"press z zoomin"_s, u"switch B"_s,
                       u"release k"_s,    u"release j"_s,  u"release z"_s}
        << QStringList{u"A:left"_s, u"A:leftup"_s, u"A:zoomin"_s, u"A:stop"_s, u"A:zoomstop"_s};
    QTest::newRow("one key let go of before the switch, the other held through it")
        << QStringList{u"press k left"_s,  u"press j up"_s, u"release k"_s, u"switch B"_s,
                       u"press k right"_s, u"release j"_s,  u"release k"_s}
        << QStringList{u"A:left"_s, u"A:leftup"_s, u"A:up"_s,
                       u"A:stop"_s, u"B:right"_s,  u"B:stop"_s};
    QTest::newRow("held focus: its stop on the old, nothing on the new until pressed again")
        << QStringList{u"press f near"_s, u"switch B"_s, u"release f"_s, u"press f far"_s,
                       u"release f"_s}
        << QStringList{u"A:near"_s, u"A:focusstop"_s, u"B:far"_s, u"B:focusstop"_s};
    QTest::newRow("pad, zoom and focus held: each group stops once")
        << QStringList{u"press m up"_s, u"press z zoomout"_s, u"press f far"_s, u"switch B"_s,
                       u"release f"_s,  u"release z"_s,       u"release m"_s}
        << QStringList{u"A:up"_s,   u"A:zoomout"_s,  u"A:far"_s,
                       u"A:stop"_s, u"A:zoomstop"_s, u"A:focusstop"_s};
    QTest::newRow("nothing held: a switch tells nobody anything")
        << QStringList{u"press m left"_s, u"release m"_s, u"switch B"_s, u"switch A"_s}
        << QStringList{u"A:left"_s, u"A:stop"_s};
    QTest::newRow("switching to the same target keeps the motion")
        << QStringList{u"press m left"_s, u"switch A"_s, u"release m"_s}
        << QStringList{u"A:left"_s, u"A:stop"_s};
    QTest::newRow("there and back while held: one stop each, the held input silent")
        << QStringList{u"press m left"_s, u"switch B"_s, u"switch A"_s, u"release m"_s}
        << QStringList{u"A:left"_s, u"A:stop"_s};
    QTest::newRow("all let go of: stops, then later releases send nothing")
        << QStringList{u"press m down"_s, u"press z zoomout"_s, u"all"_s, u"release m"_s,
                       u"release z"_s}
        << QStringList{u"A:down"_s, u"A:zoomout"_s, u"A:stop"_s, u"A:zoomstop"_s};
    QTest::newRow("all let go of while focusing: one focus stop")
        << QStringList{u"press f near"_s, u"press k far"_s, u"all"_s, u"release f"_s,
                       u"release k"_s}
        << QStringList{u"A:near"_s, u"A:far"_s, u"A:focusstop"_s};
}

void TestSteeringTargets::switchStopsTheOldTargetOnce() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, told);

    QStringList log;
    TRecordingTarget a(u"A"_s, log);
    TRecordingTarget b(u"B"_s, log);
    TSteering steering(&a);
    const QStringList panTilt = {u"up"_s, u"down"_s, u"left"_s, u"right"_s, u"leftup"_s};
    const QStringList zoom = {u"zoomin"_s, u"zoomout"_s};
    const QStringList focus = {u"near"_s, u"far"_s};
    const auto input = [](const QString &name) {
        if (name == u"m")
            return THeldInput{THeldInput::Mouse, Qt::LeftButton};
        return THeldInput{THeldInput::Key, name == u"k"   ? 1u
                                           : name == u"j" ? 2u
                                           : name == u"z" ? 3u
                                                          : 4u};
    };
    for (const QString &step : steps) {
        const QStringList word = step.split(u' ');
        if (word[0] == u"press") {
            if (zoom.contains(word[2]))
                steering.Press(input(word[1]), TZoomCode(zoom.indexOf(word[2])));
            else if (focus.contains(word[2]))
                steering.Press(input(word[1]), TFocusCode(focus.indexOf(word[2])));
            else
                steering.Press(input(word[1]), TPanTiltCode(panTilt.indexOf(word[2])));
        } else if (word[0] == u"release") {
            steering.Release(input(word[1]));
        } else if (word[0] == u"switch") {
            steering.SetTarget(word[1] == u"A" ? &a : &b);
        } else {
            steering.ReleaseAll();
        }
    }
    QCOMPARE(log, told);
}

QTEST_APPLESS_MAIN(TestSteeringTargets)
#include "tst_steeringtargets.moc"
