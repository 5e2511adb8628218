// Tally from the real OBS Studio: scenes and colour sources named like the
// cameras, made through OBS's websocket by a client of the test's own, which
// switches program and preview; the board must tell each camera's tally
// within 100 ms of a second client of the test's, which only listens,
// hearing OBS's event (the one that asks hears its events behind its answers).

#include "obsstudio.h"
#include "obstally.h"
#include "tallyboard.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
constexpr auto kWithin = 100ms;
// Cameras 1 to 5 and the sources that show them; camera 6 has none.
const QMap<int, QStringList> kCameraSources{{1, {u"Cam 1"_s}}, {2, {u"Cam 2"_s, u"Cam 2 wide"_s}},
                                            {3, {u"Cam 3"_s}}, {4, {u"Cam 4"_s}},
                                            {5, {u"Cam 5"_s}}, {6, {}}};

QString Word(TTally tally) {
    switch (tally) {
    case TTally::Unknown:
        return u"unknown"_s;
    case TTally::Off:
        return u"off"_s;
    case TTally::Preview:
        return u"preview"_s;
    case TTally::Program:
        return u"program"_s;
    }
    return {};
}
} // namespace

class TestObsStudio : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void programSwitch_data();
    void programSwitch();
    void hiddenItems_data();
    void hiddenItems();
    void studioMode();
    void sceneMadeWhileConnected();
    void obsKilled();
    void obsHung();
    void wrongPassword();

private:
    // Every camera's tally, as "program off unknown ..." for cameras 1 to 6.
    QString Tallies(const TTallyBoard &board) const;
    // The board says expected within kWithin of the remote hearing the event
    // at atNs; the message says what it said instead.
    bool TalliesBy(const QString &expected, qint64 atNs, QString *said);
    // Sends a request, then waits for the remote to hear the event it causes.
    qint64 Cause(const QString &request, const QJsonObject &data, const QString &event,
                 const QString &scene = {});

    QElapsedTimer FClock;
    std::unique_ptr<TObsStudio> FStudio;
    std::unique_ptr<TObsRemote> FRemote;
    std::unique_ptr<TObsRemote> FListener;
    std::unique_ptr<TTallyBoard> FBoard;
    std::unique_ptr<TObsTally> FTally;
    qint64 FChangedNs = 0; // the board's latest change
    qint64 FLatestNs = 0;  // the board's latest change after the listener's event
};

QString TestObsStudio::Tallies(const TTallyBoard &board) const {
    QStringList words;
    for (int camera = 1; camera <= 6; ++camera)
        words.append(Word(board.Of(camera)));
    return words.join(u' ');
}

bool TestObsStudio::TalliesBy(const QString &expected, qint64 atNs, QString *said) {
    const qint64 deadline = atNs + std::chrono::nanoseconds(kWithin).count();
    const qint64 left = std::max<qint64>(0, deadline - FClock.nsecsElapsed()) / 1000000;
    const bool told = QTest::qWaitFor([&] { return Tallies(*FBoard) == expected; }, int(left));
    *said = Tallies(*FBoard);
    if (*said == expected)
        FLatestNs = std::max(FLatestNs, FChangedNs - atNs);
    return told || *said == expected;
}

qint64 TestObsStudio::Cause(const QString &request, const QJsonObject &data, const QString &event,
                            const QString &scene) {
    const qsizetype from = FListener->Events().size();
    const TObsRemote::TAnswer answer = FRemote->Request(request, data);
    if (!answer.Succeeded) {
        qWarning().noquote() << request << "failed:" << answer.Comment;
        return -1;
    }
    const TObsRemote::TEvent *heard = FListener->WaitForEvent(event, scene, from);
    if (!heard)
        qWarning().noquote() << "OBS did not tell" << event;
    return heard ? heard->AtNs : -1;
}

#define EXPECT_TALLIES(expected, at)                                                               \
    do {                                                                                           \
        QString said;                                                                              \
        QVERIFY2((at) >= 0, "OBS did not tell the event");                                         \
        QVERIFY2(TalliesBy(expected, at, &said),                                                   \
                 qPrintable(u"within 100 ms: "_s + said + u" instead of "_s + (expected)));        \
    } while (false)

void TestObsStudio::initTestCase() {
    FClock.start();
    FStudio = std::make_unique<TObsStudio>(u"tally-pass-7"_s);
    if (const QString why = FStudio->Start(); !why.isEmpty())
        QSKIP(qPrintable(u"OBS Studio cannot start here: "_s + why));
    qInfo() << "network: " << (TObsStudio::LoopbackOnly() ? "loopback only" : "the machine's");

    FRemote = std::make_unique<TObsRemote>(FClock);
    QVERIFY2(FRemote->Connect(FStudio->Port(), FStudio->Password()), "the test's own client");
    FListener = std::make_unique<TObsRemote>(FClock);
    QVERIFY2(FListener->Connect(FStudio->Port(), FStudio->Password()), "the test's listener");
    const auto request = [this](const QString &type, const QJsonObject &data) {
        const TObsRemote::TAnswer answer = FRemote->Request(type, data);
        if (!answer.Succeeded)
            qWarning().noquote() << type << data << answer.Comment;
        return answer.Succeeded;
    };
    const auto color = [&request](const QString &scene, const QString &name) {
        return request(u"CreateInput"_s,
                       {{u"sceneName"_s, scene},
                        {u"inputName"_s, name},
                        {u"inputKind"_s, u"color_source_v3"_s},
                        {u"inputSettings"_s, QJsonObject{{u"width"_s, 64}, {u"height"_s, 64}}}});
    };
    const auto nest = [&request](const QString &scene, const QString &source) {
        return request(u"CreateSceneItem"_s, {{u"sceneName"_s, scene}, {u"sourceName"_s, source}});
    };
    // Main: Cam 1 and the scene Sub (Cam 2); Two: Cam 4 and Cam 2 wide;
    // Grouped (from the collection): the group Cam Group (Cam 3).
    for (const QString &scene : {u"Main"_s, u"Sub"_s, u"Two"_s})
        QVERIFY(request(u"CreateScene"_s, {{u"sceneName"_s, scene}}));
    QVERIFY(color(u"Main"_s, u"Cam 1"_s));
    QVERIFY(color(u"Sub"_s, u"Cam 2"_s));
    QVERIFY(nest(u"Main"_s, u"Sub"_s));
    QVERIFY(color(u"Two"_s, u"Cam 4"_s));
    QVERIFY(color(u"Two"_s, u"Cam 2 wide"_s));
    QVERIFY(request(u"SetCurrentProgramScene"_s, {{u"sceneName"_s, u"Grouped"_s}}));

    FBoard = std::make_unique<TTallyBoard>();
    connect(FBoard.get(), &TTallyBoard::Changed, this,
            [this] { FChangedNs = FClock.nsecsElapsed(); });
    FTally = std::make_unique<TObsTally>(*FBoard);
    FTally->SetCameraSources(kCameraSources);
    FTally->Open(u"127.0.0.1"_s, FStudio->Port(), FStudio->Password());
    QTRY_COMPARE_WITH_TIMEOUT(FTally->Status(), TObsStatus::Connected, 10000);
    QCOMPARE(Tallies(*FBoard), u"off off program off off unknown"_s);
    QCOMPARE(FTally->Inputs(),
             (QStringList{u"Cam 1"_s, u"Cam 2"_s, u"Cam 2 wide"_s, u"Cam 3"_s, u"Cam 4"_s}));
}

void TestObsStudio::cleanupTestCase() {
    qInfo() << "the board told each switch at most" << double(FLatestNs) / 1e6
            << "ms after the listener heard it";
    FTally.reset();
    FBoard.reset();
    FListener.reset();
    FRemote.reset();
    FStudio.reset();
    // What the sockets left to be deleted later goes now: no event loop
    // runs after the last test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestObsStudio::programSwitch_data() {
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QString>("tallies");
    QTest::newRow("nested scene") << u"Main"_s << u"program program off off off unknown"_s;
    QTest::newRow("a second source") << u"Two"_s << u"off program off program off unknown"_s;
    QTest::newRow("group") << u"Grouped"_s << u"off off program off off unknown"_s;
    QTest::newRow("the nested scene alone") << u"Sub"_s << u"off program off off off unknown"_s;
}

void TestObsStudio::programSwitch() {
    QFETCH(QString, scene);
    QFETCH(QString, tallies);
    const qint64 at = Cause(u"SetCurrentProgramScene"_s, {{u"sceneName"_s, scene}},
                            u"CurrentProgramSceneChanged"_s);
    EXPECT_TALLIES(tallies, at);
}

void TestObsStudio::hiddenItems_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("scene"); // that holds the item
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("hidden");
    QTest::addColumn<QString>("shown");
    QTest::newRow("item") << u"Two"_s << u"Two"_s << u"Cam 4"_s
                          << u"off program off off off unknown"_s
                          << u"off program off program off unknown"_s;
    QTest::newRow("nested scene") << u"Main"_s << u"Main"_s << u"Sub"_s
                                  << u"program off off off off unknown"_s
                                  << u"program program off off off unknown"_s;
    QTest::newRow("in a nested scene")
        << u"Main"_s << u"Sub"_s << u"Cam 2"_s << u"program off off off off unknown"_s
        << u"program program off off off unknown"_s;
    QTest::newRow("group") << u"Grouped"_s << u"Grouped"_s << u"Cam Group"_s
                           << u"off off off off off unknown"_s
                           << u"off off program off off unknown"_s;
    QTest::newRow("in a group") << u"Grouped"_s << u"Cam Group"_s << u"Cam 3"_s
                                << u"off off off off off unknown"_s
                                << u"off off program off off unknown"_s;
}

void TestObsStudio::hiddenItems() {
    QFETCH(QString, program);
    QFETCH(QString, scene);
    QFETCH(QString, source);
    QFETCH(QString, hidden);
    QFETCH(QString, shown);
    const TObsRemote::TAnswer id =
        FRemote->Request(u"GetSceneItemId"_s, {{u"sceneName"_s, scene}, {u"sourceName"_s, source}});
    QVERIFY2(id.Succeeded, qPrintable(id.Comment));
    const int itemId = id.Data[u"sceneItemId"_s].toInt();
    FRemote->Request(u"SetCurrentProgramScene"_s, {{u"sceneName"_s, program}});
    QTRY_COMPARE_WITH_TIMEOUT(Tallies(*FBoard), shown, 5000);
    for (const bool enabled : {false, true}) {
        const qint64 at = Cause(
            u"SetSceneItemEnabled"_s,
            {{u"sceneName"_s, scene}, {u"sceneItemId"_s, itemId}, {u"sceneItemEnabled"_s, enabled}},
            u"SceneItemEnableStateChanged"_s);
        EXPECT_TALLIES(enabled ? shown : hidden, at);
    }
}

void TestObsStudio::studioMode() {
    FRemote->Request(u"SetCurrentProgramScene"_s, {{u"sceneName"_s, u"Two"_s}});
    QTRY_COMPARE_WITH_TIMEOUT(Tallies(*FBoard), u"off program off program off unknown"_s, 5000);
    qint64 at = Cause(u"SetStudioModeEnabled"_s, {{u"studioModeEnabled"_s, true}},
                      u"StudioModeStateChanged"_s);
    // Studio mode starts with program in preview too: program wins.
    EXPECT_TALLIES(u"off program off program off unknown"_s, at);
    at = Cause(u"SetCurrentPreviewScene"_s, {{u"sceneName"_s, u"Main"_s}},
               u"CurrentPreviewSceneChanged"_s);
    EXPECT_TALLIES(u"preview program off program off unknown"_s, at);
    at = Cause(u"SetCurrentPreviewScene"_s, {{u"sceneName"_s, u"Grouped"_s}},
               u"CurrentPreviewSceneChanged"_s);
    EXPECT_TALLIES(u"off program preview program off unknown"_s, at);
    // The take: Grouped goes on air at once; preview then shows what OBS
    // puts there, which it may tell a moment later.
    at = Cause(u"TriggerStudioModeTransition"_s, {}, u"CurrentProgramSceneChanged"_s);
    QVERIFY(at >= 0);
    QString said;
    QVERIFY2(TalliesBy(u"off preview program preview off unknown"_s, at, &said) ||
                 said.section(u' ', 2, 2) == u"program"_s,
             qPrintable(said));
    QString previewScene;
    const auto told = [&] {
        previewScene = FRemote->Request(u"GetCurrentPreviewScene"_s)
                           .Data[u"currentPreviewSceneName"_s]
                           .toString();
        return Tallies(*FBoard) == (previewScene == u"Two"_s
                                        ? u"off preview program preview off unknown"_s
                                        : u"off off program off off unknown"_s);
    };
    QVERIFY2(QTest::qWaitFor(told, 5000), qPrintable(previewScene + u": "_s + Tallies(*FBoard)));
    at = Cause(u"SetStudioModeEnabled"_s, {{u"studioModeEnabled"_s, false}},
               u"StudioModeStateChanged"_s);
    EXPECT_TALLIES(u"off off program off off unknown"_s, at);
}

void TestObsStudio::sceneMadeWhileConnected() {
    QSignalSpy inputs(FTally.get(), &TObsTally::InputsChanged);
    QVERIFY(FRemote->Request(u"CreateScene"_s, {{u"sceneName"_s, u"Five"_s}}).Succeeded);
    QVERIFY(FRemote
                ->Request(u"CreateInput"_s, {{u"sceneName"_s, u"Five"_s},
                                             {u"inputName"_s, u"Cam 5"_s},
                                             {u"inputKind"_s, u"color_source_v3"_s}})
                .Succeeded);
    // At once, while the board's client may still be reading the new scene.
    const qint64 at = Cause(u"SetCurrentProgramScene"_s, {{u"sceneName"_s, u"Five"_s}},
                            u"CurrentProgramSceneChanged"_s);
    EXPECT_TALLIES(u"off off off off program unknown"_s, at);
    QTRY_VERIFY(FTally->Inputs().contains(u"Cam 5"_s));
    QVERIFY(!inputs.isEmpty());
}

void TestObsStudio::obsKilled() {
    QSignalSpy told(FTally.get(), &TObsTally::StatusChanged);
    const qint64 killed = FClock.nsecsElapsed();
    FStudio->Kill();
    QTRY_COMPARE_WITH_TIMEOUT(Tallies(*FBoard),
                              u"unknown unknown unknown unknown unknown unknown"_s,
                              int(TObsTally::kSilentAtMost.count()) + 2000);
    qInfo() << "unknown after" << (FClock.nsecsElapsed() - killed) / 1000000 << "ms";
    QCOMPARE(FTally->Status(), TObsStatus::Lost);
    // The retries that fail meanwhile tell nothing more.
    QTest::qWait(int(TObsTally::kReconnectAtMost.count()));
    QCOMPARE(told.size(), 1);

    const QString why = FStudio->Restart();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const qint64 listening = FClock.nsecsElapsed();
    QTRY_COMPARE_WITH_TIMEOUT(FTally->Status(), TObsStatus::Connected,
                              int(TObsTally::kReconnectAtMost.count()) + 5000);
    qInfo() << "back" << (FClock.nsecsElapsed() - listening) / 1000000
            << "ms after OBS listened again";
    QCOMPARE(told.size(), 2);
    FRemote = std::make_unique<TObsRemote>(FClock);
    QVERIFY(FRemote->Connect(FStudio->Port(), FStudio->Password()));
    FListener = std::make_unique<TObsRemote>(FClock);
    QVERIFY(FListener->Connect(FStudio->Port(), FStudio->Password()));
    // What was made before the kill may not have been saved: a scene of its own.
    QVERIFY(FRemote->Request(u"CreateScene"_s, {{u"sceneName"_s, u"Back"_s}}).Succeeded);
    QVERIFY(FRemote
                ->Request(u"CreateSceneItem"_s,
                          {{u"sceneName"_s, u"Back"_s}, {u"sourceName"_s, u"Cam 3"_s}})
                .Succeeded);
    const qint64 at = Cause(u"SetCurrentProgramScene"_s, {{u"sceneName"_s, u"Back"_s}},
                            u"CurrentProgramSceneChanged"_s);
    EXPECT_TALLIES(u"off off program off off unknown"_s, at);
}

void TestObsStudio::obsHung() {
    QTRY_COMPARE_WITH_TIMEOUT(FBoard->Of(3), TTally::Program, 5000);
    const qint64 paused = FClock.nsecsElapsed();
    FStudio->Pause();
    QTRY_COMPARE_WITH_TIMEOUT(FBoard->Of(3), TTally::Unknown,
                              int((TObsTally::kSilentAtMost + TObsTally::kPingEvery).count()) +
                                  2000);
    const qint64 took = (FClock.nsecsElapsed() - paused) / 1000000;
    qInfo() << "unknown" << took << "ms after OBS hung";
    QVERIFY(took >= TObsTally::kSilentAtMost.count() - 100);
    FStudio->Resume();
    QTRY_COMPARE_WITH_TIMEOUT(
        FBoard->Of(3), TTally::Program,
        int((TObsTally::kReconnectAtMost + TObsTally::kAnswerWithin).count()));
}

void TestObsStudio::wrongPassword() {
    TTallyBoard board;
    TObsTally tally(board);
    QSignalSpy told(&tally, &TObsTally::StatusChanged);
    tally.SetCameraSources(kCameraSources);
    tally.Open(u"127.0.0.1"_s, FStudio->Port(), u"not the password"_s);
    QTRY_COMPARE_WITH_TIMEOUT(tally.Status(), TObsStatus::PasswordRefused, 5000);
    // Told once, however often it is tried again.
    QTest::qWait(int(TObsTally::kFirstRetry.count() * 4));
    QCOMPARE(told.size(), 2); // Connecting, then PasswordRefused
    QCOMPARE(told.last().first().value<TObsStatus>(), TObsStatus::PasswordRefused);
    QCOMPARE(Tallies(board), u"unknown unknown unknown unknown unknown unknown"_s);
    QVERIFY(ObsStatusLine(TObsStatus::PasswordRefused, tally.Address()).contains(u"password"_s));
}

QTEST_GUILESS_MAIN(TestObsStudio)
#include "tst_obsstudio.moc"
