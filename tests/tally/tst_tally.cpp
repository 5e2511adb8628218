// The board: what the sources say, merged per camera, and told once per change.

#include "tallyboard.h"

#include <QList>
#include <QTest>

#include <utility>

namespace {

using TChange = std::pair<int, TTally>;

constexpr TTally U = TTally::Unknown, O = TTally::Off, V = TTally::Preview, P = TTally::Program;

// The board's changes as they are told.
class TChanges {
public:
    explicit TChanges(TTallyBoard &board) {
        QObject::connect(&board, &TTallyBoard::Changed, &FContext,
                         [this](int camera, TTally tally) {
                             FSeen.append({camera, tally});
                         });
    }
    QList<TChange> Take() { return std::exchange(FSeen, {}); }

private:
    QObject FContext;
    QList<TChange> FSeen;
};

} // namespace

class TestTally : public QObject {
    Q_OBJECT

private slots:
    void merge_data();
    void merge();
    void changedOnlyWhenMergedChanges();
    void forgetTurnsUnknownNeverStale();
    void setAllDropsWhatItNoLongerNames();
    void noCameraBelowOne();
    void slotSettingAgainSeesTheNewTally();
};

void TestTally::merge_data() {
    QTest::addColumn<TTally>("obs");
    QTest::addColumn<TTally>("tsl");
    QTest::addColumn<TTally>("remote");
    QTest::addColumn<TTally>("merged");
    QTest::newRow("none knows") << U << U << U << U;
    QTest::newRow("one says off") << U << O << U << O;
    QTest::newRow("off beside unknown is off, not unknown") << O << U << U << O;
    QTest::newRow("preview over off") << O << V << O << V;
    QTest::newRow("program over preview") << V << U << P << P;
    QTest::newRow("program over off and unknown") << P << O << U << P;
    QTest::newRow("all program") << P << P << P << P;
    QTest::newRow("remote alone") << U << U << V << V;
}

void TestTally::merge() {
    QFETCH(TTally, obs);
    QFETCH(TTally, tsl);
    QFETCH(TTally, remote);
    QFETCH(TTally, merged);
    const TTally said[] = {obs, tsl, remote};
    QCOMPARE(MergeTally(said), merged);

    // The board merges alike, whatever order the sources speak in.
    for (const bool reversed : {false, true}) {
        TTallyBoard board;
        TChanges changes(board);
        const QList<std::pair<TTallySource, TTally>> words{
            {TTallySource::Obs, obs}, {TTallySource::Tsl, tsl}, {TTallySource::Remote, remote}};
        for (qsizetype i = 0; i < words.size(); ++i) {
            const auto &[source, tally] = words[reversed ? words.size() - 1 - i : i];
            board.Set(source, 3, tally);
            QCOMPARE(board.Said(source, 3), tally);
        }
        QCOMPARE(board.Of(3), merged);
        QCOMPARE(board.Of(2), U);
        const QList<TChange> seen = changes.Take();
        if (merged == U)
            QVERIFY(seen.isEmpty());
        else
            QCOMPARE(seen.last(), TChange(3, merged));
    }
}

void TestTally::changedOnlyWhenMergedChanges() {
    TTallyBoard board;
    TChanges changes(board);
    board.Set(TTallySource::Obs, 1, P);
    QCOMPARE(changes.Take(), (QList<TChange>{{1, P}}));
    // Told again, or another source saying less: the merged tally stays, nothing is told.
    board.Set(TTallySource::Obs, 1, P);
    board.Set(TTallySource::Tsl, 1, V);
    board.Set(TTallySource::Remote, 1, O);
    QCOMPARE(changes.Take(), QList<TChange>{});
    // The program source steps down: the next one's word shows.
    board.Set(TTallySource::Obs, 1, O);
    QCOMPARE(changes.Take(), (QList<TChange>{{1, V}}));
    board.Set(TTallySource::Tsl, 1, U);
    QCOMPARE(changes.Take(), (QList<TChange>{{1, O}}));
    // Other cameras are their own.
    board.Set(TTallySource::Tsl, 2, P);
    QCOMPARE(changes.Take(), (QList<TChange>{{2, P}}));
    QCOMPARE(board.Of(1), O);
    // Unknown of a camera nobody knew of changes nothing.
    board.Set(TTallySource::Remote, 9, U);
    QCOMPARE(changes.Take(), QList<TChange>{});
}

void TestTally::forgetTurnsUnknownNeverStale() {
    TTallyBoard board;
    board.Set(TTallySource::Obs, 1, P);
    board.Set(TTallySource::Obs, 2, V);
    board.Set(TTallySource::Obs, 4, O);
    board.Set(TTallySource::Tsl, 2, O);
    TChanges changes(board);
    board.Forget(TTallySource::Obs);
    // Camera 2 keeps what TSL says; the others turn Unknown, each told once.
    QCOMPARE(changes.Take(), (QList<TChange>{{1, U}, {2, O}, {4, U}}));
    for (const int camera : {1, 2, 4})
        QCOMPARE(board.Said(TTallySource::Obs, camera), U);
    QCOMPARE(board.Of(1), U);
    QCOMPARE(board.Of(2), O);
    QCOMPARE(board.Of(4), U);
    board.Forget(TTallySource::Obs);
    QCOMPARE(changes.Take(), QList<TChange>{});
    // A source that comes back starts from nothing.
    board.Set(TTallySource::Obs, 4, O);
    QCOMPARE(changes.Take(), (QList<TChange>{{4, O}}));
}

void TestTally::setAllDropsWhatItNoLongerNames() {
    TTallyBoard board;
    board.Set(TTallySource::Remote, 5, V);
    TChanges changes(board);
    board.SetAll(TTallySource::Obs, {{1, P}, {2, V}, {3, O}});
    QCOMPARE(changes.Take(), (QList<TChange>{{1, P}, {2, V}, {3, O}}));
    // Camera 2 is gone from OBS's word, camera 1 goes to preview, 5 is OBS's program now.
    board.SetAll(TTallySource::Obs, {{1, V}, {3, O}, {5, P}});
    QCOMPARE(changes.Take(), (QList<TChange>{{2, U}, {1, V}, {5, P}}));
    QCOMPARE(board.Said(TTallySource::Remote, 5), V);
    board.SetAll(TTallySource::Obs, {});
    QCOMPARE(changes.Take(), (QList<TChange>{{1, U}, {3, U}, {5, V}}));
}

void TestTally::noCameraBelowOne() {
    TTallyBoard board;
    TChanges changes(board);
    board.Set(TTallySource::Tsl, 0, P);
    board.Set(TTallySource::Tsl, -1, P);
    board.SetAll(TTallySource::Obs, {{0, P}, {1, V}});
    QCOMPARE(changes.Take(), (QList<TChange>{{1, V}}));
    QCOMPARE(board.Of(0), U);
    QCOMPARE(board.Of(-1), U);
}

void TestTally::slotSettingAgainSeesTheNewTally() {
    // A receiver that answers a change with a word of its own (the control API
    // clearing its tally once OBS knows) meets a board already in its new state.
    TTallyBoard board;
    QList<TChange> seen;
    QObject context;
    connect(&board, &TTallyBoard::Changed, &context, [&](int camera, TTally tally) {
        seen.append({camera, tally});
        QCOMPARE(board.Of(camera), tally);
        if (tally == P)
            board.Set(TTallySource::Remote, camera, U);
    });
    board.Set(TTallySource::Remote, 1, P);
    QCOMPARE(seen, (QList<TChange>{{1, P}, {1, U}}));
    QCOMPARE(board.Of(1), U);
    QCOMPARE(board.Said(TTallySource::Remote, 1), U);
}

QTEST_GUILESS_MAIN(TestTally)
#include "tst_tally.moc"
