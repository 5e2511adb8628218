/*
 * Tests command-line handling in two ways. In process, argument lists that start with the program
 * name go through DeclareOptions, ReadRequest, UsageError and WithoutQtOptions. As a child
 * process, the built program runs with its display variables removed, and the test checks its exit
 * code, standard output and standard error. Qt's own options, with or without values, must pass
 * without being taken as the program's options or as errors. An unknown option, a positional word
 * or a value given to a switch must lead to exit code 2 and a single usage line on standard error.
 */
#include "commandline.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Registers the request type so it can be the type of a QTest data column.
Q_DECLARE_METATYPE(TCommandLineRequest)

namespace {

// The program itself, with an environment in which no display can be found.
QProcessEnvironment WithoutDisplay() {
    // Removes all three variables so the child finds no display of any kind.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        environment.remove(name);
    // Appends with a space so options already set by the caller are kept.
    environment.insert(u"TSAN_OPTIONS"_s, environment.value(u"TSAN_OPTIONS"_s) +
                                              u" ignore_noninstrumented_modules=1"_s);
    return environment;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void request_data();
    void request();
    void usageError_data();
    void usageError();
    void withoutQtOptions_data();
    void withoutQtOptions();
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
    void wrongArgumentExitsWithUsage();
    void wrongArgumentWithoutDisplay_data();
    void wrongArgumentWithoutDisplay();
    void qtArgumentsStillWork();
};

void TestCommandLine::request_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<TCommandLineRequest>("expected");

    using enum TCommandLineRequest;
    // No arguments means an ordinary run.
    QTest::newRow("nothing") << QStringList() << Run;
    QTest::newRow("--help") << QStringList{u"--help"_s} << Help;
    QTest::newRow("-h") << QStringList{u"-h"_s} << Help;
    QTest::newRow("--version") << QStringList{u"--version"_s} << Version;
    QTest::newRow("-v") << QStringList{u"-v"_s} << Version;
    // Qt options that take values, placed first, must not hide a later --help.
    QTest::newRow("after Qt's options")
        << QStringList{u"-style"_s, u"fusion"_s, u"-platform"_s, u"xcb"_s, u"--help"_s} << Help;
    // Read as letter clusters these would hold -h or -v.
    QTest::newRow("-stylesheet") << QStringList{u"-stylesheet"_s, u"a.qss"_s} << Run;
    QTest::newRow("-reverse") << QStringList{u"-reverse"_s} << Run;
    QTest::newRow("-platformtheme") << QStringList{u"-platformtheme"_s, u"gtk3"_s} << Run;
    // Left for the usage error once Qt has taken its own.
    QTest::newRow("unknown") << QStringList{u"--bogus"_s} << Run;
}

void TestCommandLine::request() {
    QFETCH(QStringList, arguments);
    QFETCH(TCommandLineRequest, expected);

    // A fresh parser for each row, with options declared before reading. The program name is
    // prepended because the parser skips the first element.
    QCommandLineParser parser;
    DeclareOptions(parser);
    QCOMPARE(ReadRequest(parser, QStringList{u"tellvane"_s} + arguments), expected);
}

void TestCommandLine::usageError_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    // The usage text starts with a space because it follows the message sentence. An empty QString
    // means there is no error.
    const QString usage = u" Usage: tellvane [--help | --version] [Qt options]"_s;
    QTest::newRow("nothing left") << QStringList() << QString();
    QTest::newRow("unknown option")
        << QStringList{u"--bogus"_s} << u"Unknown option 'bogus'."_s + usage;
    QTest::newRow("unknown single dash")
        << QStringList{u"-x"_s} << u"Unknown option 'x'."_s + usage;
    QTest::newRow("positional") << QStringList{u"camera.example"_s}
                                << u"Unexpected argument 'camera.example'."_s + usage;
    // --version is a switch, so a value joined to it with = is an error.
    QTest::newRow("value to a switch")
        << QStringList{u"--version=2"_s} << u"Unexpected value after '--version'."_s + usage;
}

void TestCommandLine::usageError() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);

    QCommandLineParser parser;
    DeclareOptions(parser);
    QCOMPARE(UsageError(parser, QStringList{u"tellvane"_s} + arguments), expected);
}

void TestCommandLine::withoutQtOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("nothing") << QStringList() << QStringList();
    // Options with values, bare switches, double-dash forms and joined =value forms are all
    // removed.
    QTest::newRow("with values") << QStringList{u"-platform"_s,   u"offscreen"_s, u"-style"_s,
                                                u"fusion"_s,      u"-session"_s,  u"1234"_s,
                                                u"-stylesheet"_s, u"a.qss"_s,     u"-display"_s,
                                                u":1"_s}
                                 << QStringList();
    QTest::newRow("switches") << QStringList{u"-reverse"_s, u"-nograb"_s} << QStringList();
    QTest::newRow("two dashes as Qt reads them")
        << QStringList{u"--style"_s, u"fusion"_s, u"--reverse"_s} << QStringList();
    QTest::newRow("joined value") << QStringList{u"-style=fusion"_s, u"-stylesheet=a.qss"_s}
                                  << QStringList();
    QTest::newRow("ours stay") << QStringList{u"-style"_s, u"fusion"_s, u"--version"_s}
                               << QStringList{u"--version"_s};
    // The program's own options, unknown options and positional words stay, in their order.
    QTest::newRow("unknown stays")
        << QStringList{u"--bogus"_s, u"-reverse"_s} << QStringList{u"--bogus"_s};
    // The value is Qt's, whatever it looks like; a word of its own is not.
    QTest::newRow("value like an option")
        << QStringList{u"-platform"_s, u"--bogus"_s} << QStringList();
    QTest::newRow("positional stays")
        << QStringList{u"-reverse"_s, u"camera"_s} << QStringList{u"camera"_s};
    QTest::newRow("value missing at the end")
        << QStringList{u"-style"_s} << QStringList{u"-style"_s};
    QTest::newRow("prefix of a Qt option")
        << QStringList{u"-styles"_s, u"x"_s} << QStringList{u"-styles"_s, u"x"_s};
}

void TestCommandLine::withoutQtOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    // The program name is kept at the front of the result.
    QCOMPARE(WithoutQtOptions(QStringList{u"tellvane"_s} + arguments),
             QStringList{u"tellvane"_s} + expected);
}

void TestCommandLine::answersWithoutDisplay_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("expected"); // the start of standard output

    // Help output starts with a usage line that names the path the program was started from.
    const QString usage = u"Usage: %1 [options]\n"_s.arg(QStringLiteral(TELLVANE_PATH));
    QTest::newRow("--version") << u"--version"_s << u"Tellvane " TELLVANE_VERSION "\n"_s;
    QTest::newRow("--help") << u"--help"_s << usage;
    QTest::newRow("-h") << u"-h"_s << usage;
}

void TestCommandLine::answersWithoutDisplay() {
    QFETCH(QString, argument);
    QFETCH(QString, expected);

    QProcess process;
    process.setProcessEnvironment(WithoutDisplay());
    process.start(QStringLiteral(TELLVANE_PATH), {argument});
    // The child gets 20 seconds to finish; a timeout fails the row.
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(output.startsWith(expected), qPrintable(output));
    // Standard error must be empty, so nothing complained about the missing display.
    QCOMPARE(process.readAllStandardError(), QByteArray());
}

void TestCommandLine::wrongArgumentExitsWithUsage() {
    QProcess process;
    QProcessEnvironment environment = WithoutDisplay();
    // Unlike the other child tests, this one gives an offscreen platform so Qt starts and takes
    // -style fusion first; only --bogus is left to report.
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TELLVANE_PATH), {u"-style"_s, u"fusion"_s, u"--bogus"_s});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    // Qt may have warned about the environment before.
    const QByteArray error = '\n' + process.readAllStandardError();
    QVERIFY2(error.endsWith(
                 "\nUnknown option 'bogus'. Usage: tellvane [--help | --version] [Qt options]\n"),
             error.constData());
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
}

void TestCommandLine::wrongArgumentWithoutDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray usage = " Usage: tellvane [--help | --version] [Qt options]\n";
    QTest::newRow("unknown option")
        << QStringList{u"--bogus"_s} << "Unknown option 'bogus'." + usage;
    QTest::newRow("after Qt's options")
        << QStringList{u"-style"_s, u"fusion"_s, u"-x"_s} << "Unknown option 'x'." + usage;
    QTest::newRow("positional") << QStringList{u"camera"_s}
                                << "Unexpected argument 'camera'." + usage;
}

void TestCommandLine::wrongArgumentWithoutDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, expected);
    // No platform at all: Qt would abort looking for its display.
    QProcess process;
    process.setProcessEnvironment(WithoutDisplay());
    process.start(QStringLiteral(TELLVANE_PATH), arguments);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Without any platform, the error and exit code 2 must come before Qt looks for a display.
    // Standard error must match exactly.
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(process.readAllStandardError(), expected);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
}

void TestCommandLine::qtArgumentsStillWork() {
    // Tellvane comes up, with a camera that refuses on a loopback port, and
    // has written its start time: none of Qt's arguments was refused.
    QTcpServer closed;
    // Port 0 gets a free port; closing the server right after leaves nothing listening there.
    QVERIFY(closed.listen(QHostAddress(u"127.0.0.1"_s), 0));
    const quint16 port = closed.serverPort();
    closed.close();
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath(u"Tellvane"_s));
    QFile config(home.path() + u"/Tellvane/config.ini"_s);
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[camera]\nhost=127.0.0.1:" + QByteArray::number(port) + '\n');
    config.close();

    QProcess process;
    QProcessEnvironment environment = WithoutDisplay();
    // The child reads Tellvane/config.ini from the temporary folder given as XDG_CONFIG_HOME.
    environment.insert(u"XDG_CONFIG_HOME"_s, home.path());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TELLVANE_PATH),
                  {u"-platform"_s, u"offscreen"_s, u"-style"_s, u"fusion"_s, u"-session"_s,
                   u"1234"_s, u"-reverse"_s});
    QVERIFY(process.waitForStarted(20000));
    const auto started = [&] {
        QFile written(config.fileName());
        // Reopens the file on every try, so it sees what the child has written since the last
        // look.
        return written.open(QIODevice::ReadOnly) && written.readAll().contains("lastRun=");
    };
    // Ends when the child has exited or has written lastRun=; the next check tells those two cases
    // apart.
    QTRY_VERIFY_WITH_TIMEOUT(process.state() != QProcess::Running || started(), 20000);
    QCOMPARE(process.state(), QProcess::Running);
    // Nothing more is needed from the running child, so it is killed.
    process.kill();
    QVERIFY(process.waitForFinished(20000));
    QVERIFY(!process.readAllStandardError().contains("Usage:"));
}

// The test itself has no widgets, so it needs no GUI application; only the child brings up a
// window.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
