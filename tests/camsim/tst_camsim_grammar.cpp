/*
 * Checks camsim::parsePtzQuery against a table of raw query strings. Each row gives the query and
 * the text camsim::describe must produce for the parsed command, or an empty string when the
 * parser must refuse it. The rows walk through every action word, the edges of each numeric range,
 * the defaults filled in for short forms, and the ways a query can be malformed. parse() runs one
 * row: it parses, requires a command exactly when an expected text is given, and then compares
 * that command's description.
 */
#include "ptzcommand.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestGrammar : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

void TestGrammar::parse_data() {
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QString>("expected"); // empty: rejected with 400

    // Every action word, as the client sends it.
    for (const char *word :
         {"up", "down", "left", "right", "leftup", "rightup", "leftdown", "rightdown", "ptzstop"}) {
        // Builds a query such as "ptzcmd&up&12&10" with the expected text "up 12 10". The query
        // doubles as the row name, so each word gets its own row.
        const QByteArray query = QByteArray("ptzcmd&") + word + "&12&10";
        QTest::newRow(query.constData()) << query << QString::fromLatin1(word) + u" 12 10"_s;
    }
    QTest::newRow("slow up") << "ptzcmd&up&3&2"_ba << u"up 3 2"_s;
    QTest::newRow("slowest speeds") << "ptzcmd&right&1&1"_ba << u"right 1 1"_s;
    // 24 and 20 are the highest pan and tilt speeds accepted; the rows with 25 and 21 further down
    // must be refused.
    QTest::newRow("fastest speeds") << "ptzcmd&left&24&20"_ba << u"left 24 20"_s;
    QTest::newRow("zoomin 0") << "ptzcmd&zoomin&0"_ba << u"zoomin 0"_s;
    QTest::newRow("zoomout 7") << "ptzcmd&zoomout&7"_ba << u"zoomout 7"_s;
    QTest::newRow("zoomstop 2") << "ptzcmd&zoomstop&2"_ba << u"zoomstop 2"_s;
    QTest::newRow("poscall 0") << "ptzcmd&poscall&0"_ba << u"poscall 0"_s;
    // Presets come in two ranges, 0 to 89 and 100 to 254. The edges 89 and 100 are accepted here,
    // while 90 to 99 and 255 and above are refused below.
    QTest::newRow("poscall 89") << "ptzcmd&poscall&89"_ba << u"poscall 89"_s;
    QTest::newRow("poscall 100") << "ptzcmd&poscall&100"_ba << u"poscall 100"_s;
    QTest::newRow("poscall 254") << "ptzcmd&poscall&254"_ba << u"poscall 254"_s;
    QTest::newRow("posset 0") << "ptzcmd&posset&0"_ba << u"posset 0"_s;
    QTest::newRow("posset 254") << "ptzcmd&posset&254"_ba << u"posset 254"_s;
    QTest::newRow("home") << "ptzcmd&home"_ba << u"home"_s;
    // The documented short forms.
    QTest::newRow("stop with speeds 0") << "ptzcmd&ptzstop&0&0"_ba << u"ptzstop 0 0"_s;
    // A bare ptzstop describes as "ptzstop 0 0", the same as giving zeros. For a move, zero speeds
    // are refused (row "move with speeds 0").
    QTest::newRow("stop without speeds") << "ptzcmd&ptzstop"_ba << u"ptzstop 0 0"_s;
    // Zoom and focus words without a speed are filled in with speed 2.
    QTest::newRow("zoomin without speed") << "ptzcmd&zoomin"_ba << u"zoomin 2"_s;
    QTest::newRow("zoomout without speed") << "ptzcmd&zoomout"_ba << u"zoomout 2"_s;
    QTest::newRow("zoomstop without speed") << "ptzcmd&zoomstop"_ba << u"zoomstop 2"_s;
    QTest::newRow("focusin 0") << "ptzcmd&focusin&0"_ba << u"focusin 0"_s;
    QTest::newRow("focusout 7") << "ptzcmd&focusout&7"_ba << u"focusout 7"_s;
    QTest::newRow("focusstop 3") << "ptzcmd&focusstop&3"_ba << u"focusstop 3"_s;
    QTest::newRow("focusin without speed") << "ptzcmd&focusin"_ba << u"focusin 2"_s;
    QTest::newRow("focusstop without speed") << "ptzcmd&focusstop"_ba << u"focusstop 2"_s;
    QTest::newRow("posset 89") << "ptzcmd&posset&89"_ba << u"posset 89"_s;
    QTest::newRow("posset 100") << "ptzcmd&posset&100"_ba << u"posset 100"_s;

    // Out of range, just past each edge.
    QTest::newRow("pan speed 0") << "ptzcmd&right&0&10"_ba << QString();
    QTest::newRow("pan speed 25") << "ptzcmd&right&25&10"_ba << QString();
    QTest::newRow("tilt speed 0") << "ptzcmd&up&12&0"_ba << QString();
    QTest::newRow("tilt speed 21") << "ptzcmd&up&12&21"_ba << QString();
    // Speeds given to ptzstop are still checked against the pan range, so 25 is refused even
    // though stopping ignores them.
    QTest::newRow("stop speed 25") << "ptzcmd&ptzstop&25&10"_ba << QString();
    QTest::newRow("zoom speed 8") << "ptzcmd&zoomin&8"_ba << QString();
    QTest::newRow("zoom speed -1") << "ptzcmd&zoomout&-1"_ba << QString();
    QTest::newRow("focus speed 8") << "ptzcmd&focusin&8"_ba << QString();
    QTest::newRow("focus speed -1") << "ptzcmd&focusout&-1"_ba << QString();
    // Focus words take at most one parameter.
    QTest::newRow("focus with extra") << "ptzcmd&focusin&2&2"_ba << QString();
    QTest::newRow("preset 90") << "ptzcmd&poscall&90"_ba << QString();
    QTest::newRow("posset 90") << "ptzcmd&posset&90"_ba << QString();
    QTest::newRow("preset 95") << "ptzcmd&poscall&95"_ba << QString();
    QTest::newRow("preset 99") << "ptzcmd&posset&99"_ba << QString();
    QTest::newRow("preset 255") << "ptzcmd&poscall&255"_ba << QString();
    QTest::newRow("posset 255") << "ptzcmd&posset&255"_ba << QString();
    QTest::newRow("preset 1000") << "ptzcmd&poscall&1000"_ba << QString();

    // Missing or extra parameters.
    QTest::newRow("move without tilt") << "ptzcmd&up&3"_ba << QString();
    QTest::newRow("move without speeds") << "ptzcmd&up"_ba << QString();
    QTest::newRow("move with speeds 0") << "ptzcmd&up&0&0"_ba << QString();
    QTest::newRow("poscall without preset") << "ptzcmd&poscall"_ba << QString();
    QTest::newRow("move with extra") << "ptzcmd&up&3&2&1"_ba << QString();
    // A trailing ampersand counts as an extra, empty part and is refused like any extra parameter.
    QTest::newRow("trailing ampersand") << "ptzcmd&up&3&2&"_ba << QString();
    QTest::newRow("home with extra") << "ptzcmd&home&1"_ba << QString();
    QTest::newRow("poscall with extra") << "ptzcmd&poscall&1&2"_ba << QString();

    // Numbers written otherwise than the client writes them.
    QTest::newRow("leading zero") << "ptzcmd&up&03&2"_ba << QString();
    QTest::newRow("plus sign") << "ptzcmd&up&+3&2"_ba << QString();
    QTest::newRow("space") << "ptzcmd&up&%203&2"_ba << QString();
    QTest::newRow("decimal point") << "ptzcmd&up&3.0&2"_ba << QString();
    QTest::newRow("empty speed") << "ptzcmd&zoomin&"_ba << QString();

    // Wrong words or shape.
    QTest::newRow("empty") << ""_ba << QString();
    QTest::newRow("command only") << "ptzcmd"_ba << QString();
    QTest::newRow("upper case") << "ptzcmd&UP&3&2"_ba << QString();
    // Only "ptzstop" stops pan and tilt; a plain "stop" is an unknown word.
    QTest::newRow("unknown word") << "ptzcmd&stop&3&2"_ba << QString();
    QTest::newRow("zoom alone") << "ptzcmd&zoom&2"_ba << QString();
    QTest::newRow("other command") << "ptzctrl&up&3&2"_ba << QString();
    QTest::newRow("no command") << "up&3&2"_ba << QString();
    // An empty part anywhere, whether at the front or between two ampersands, makes the query
    // invalid.
    QTest::newRow("empty first part") << "&ptzcmd&up&3&2"_ba << QString();
    QTest::newRow("doubled ampersand") << "ptzcmd&&up&3&2"_ba << QString();
}

void TestGrammar::parse() {
    QFETCH(QByteArray, query);
    QFETCH(QString, expected);

    const auto command = camsim::parsePtzQuery(query);
    // When has_value() matches the row, a refused row has nothing left to check. Only a parsed
    // command goes on to have its description compared.
    QCOMPARE(command.has_value(), !expected.isEmpty());
    if (command)
        QCOMPARE(camsim::describe(*command), expected);
}

// No application object is needed, because parsing uses no event loop.
QTEST_APPLESS_MAIN(TestGrammar)
#include "tst_camsim_grammar.moc"
