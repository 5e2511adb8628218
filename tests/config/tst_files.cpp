// The file on disk: what opening and releasing leave, failures, atomic
// replacement, and where the file lives.

#include "tst_config.h"

#include "config.h"
#include "inifile.h"
#include "initext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <unistd.h>

namespace {

const QString FileName = QStringLiteral("config.ini");

QString Message(const std::exception &e) {
    return QString::fromUtf8(e.what());
}

} // namespace

void TestConfig::openCreatesNothing() {
    const QString directory = Path(QStringLiteral("Tellvane"));
    {
        const TIniFile ini(directory + QStringLiteral("/config.ini"));
        QCOMPARE(
            ini.ReadString(QStringLiteral("camera"), QStringLiteral("host"), DefaultCameraHost),
            QStringLiteral("192.168.100.88"));
        QVERIFY(!ini.SectionHasKeys(QStringLiteral("ui.mainform")));
    }
    QVERIFY(!QFileInfo::exists(directory));
}

void TestConfig::releaseWritesNothing() {
    const QByteArray before("[camera]\nhost = cam1\n\n\n;kept as it is\n");
    WriteFile(FileName, before);
    {
        const TIniFile ini(Path(FileName));
        QCOMPARE(ini.ReadString(QStringLiteral("camera"), QStringLiteral("host"), QString()),
                 QStringLiteral("cam1"));
    }
    QCOMPARE(ReadFile(FileName), before);
}

void TestConfig::handEditLostAtNextWrite() {
    WriteFile(FileName, "[camera]\nhost=cam1\n");
    TIniFile ini(Path(FileName));
    WriteFile(FileName, "[camera]\nhost=edited\n[mine]\nx=1\n");
    QCOMPARE(ini.ReadString(QStringLiteral("camera"), QStringLiteral("host"), QString()),
             QStringLiteral("cam1"));
    ini.WriteBool(QStringLiteral("ui.mainform"), QStringLiteral("maximized"), true);
    QCOMPARE(ReadFile(FileName), Lines("[camera]\nhost=cam1\n\n[ui.mainform]\nmaximized=1\n"));
}

void TestConfig::directoryCannotBeCreated() {
    // A regular file where a parent directory should be: no one, not even root, can create it.
    WriteFile(QStringLiteral("blocker"), "not a directory");
    const QString directory = Path(QStringLiteral("blocker/Tellvane"));
    TIniFile ini(directory + QStringLiteral("/config.ini"));
    try {
        ini.WriteString(QStringLiteral("camera"), QStringLiteral("host"), QStringLiteral("cam2"));
        QFAIL("no TConfigError");
    } catch (const TConfigError &e) {
        QCOMPARE(Message(e), QStringLiteral("Could not create directory \"%1\"")
                                 .arg(QDir::toNativeSeparators(directory)));
    }
    QCOMPARE(ini.ReadString(QStringLiteral("camera"), QStringLiteral("host"), QString()),
             QStringLiteral("cam2"));
    QCOMPARE(ReadFile(QStringLiteral("blocker")), QByteArray("not a directory"));
}

void TestConfig::fileCannotBeWritten() {
    TIniFile ini(Path(FileName));
    // A directory in the file's place cannot be replaced by a file, whoever runs the test.
    QVERIFY(QDir(FDir->path()).mkdir(FileName));
    try {
        ini.WriteInteger(QStringLiteral("ui.mainform"), QStringLiteral("left"), 10);
        QFAIL("no TConfigError");
    } catch (const TConfigError &e) {
        QVERIFY2(Message(e).startsWith(QStringLiteral("Could not create file \"%1\": ")
                                           .arg(QDir::toNativeSeparators(Path(FileName)))),
                 e.what());
    }
    QCOMPARE(ini.ReadInteger(QStringLiteral("ui.mainform"), QStringLiteral("left"), 0), 10);
}

void TestConfig::readOnlyDirectory() {
    if (geteuid() == 0)
        QSKIP("could not leave root, who writes into read-only directories");
    const QString directory = Path(QStringLiteral("readonly"));
    QVERIFY(QDir().mkpath(directory));
    WriteFile(QStringLiteral("readonly/config.ini"), "[camera]\nhost=cam1\n");
    QVERIFY(QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    TIniFile ini(directory + QStringLiteral("/config.ini"));
    try {
        ini.WriteString(QStringLiteral("camera"), QStringLiteral("host"), QStringLiteral("cam2"));
        QFAIL("no TConfigError");
    } catch (const TConfigError &e) {
        QVERIFY2(Message(e).startsWith(
                     QStringLiteral("Could not create file \"%1\": ")
                         .arg(QDir::toNativeSeparators(directory + QStringLiteral("/config.ini")))),
                 e.what());
    }
    QVERIFY(QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner));
    QCOMPARE(ReadFile(QStringLiteral("readonly/config.ini")), QByteArray("[camera]\nhost=cam1\n"));
    QCOMPARE(ini.ReadString(QStringLiteral("camera"), QStringLiteral("host"), QString()),
             QStringLiteral("cam2"));
}

void TestConfig::fileCannotBeRead() {
    QVERIFY(QDir(FDir->path()).mkdir(FileName));
    try {
        const TIniFile ini(Path(FileName));
        QFAIL("no TConfigError");
    } catch (const TConfigError &e) {
        QVERIFY2(Message(e).startsWith(QStringLiteral("Could not read file \"%1\": ")
                                           .arg(QDir::toNativeSeparators(Path(FileName)))),
                 e.what());
    }
}

void TestConfig::killedWriteLeavesWholeFile() {
    // Large enough that a rewrite takes a while, so that kills land inside one.
    const QByteArray pad(1 << 20, 'x');
    const auto expected = [&pad](const QByteArray &counter) {
        return Lines("[a]\ncounter=" + counter + "\n\n[b]\npad=" + pad + "\n\n[z]\nend=1\n");
    };
    WriteFile(FileName, expected("0"));
    const QRegularExpression counterLine(QStringLiteral("^\\[a\\]\\r?\\ncounter=(\\d+)\\r?\\n"));

    QRandomGenerator random(7);
    for (int round = 0; round < 15; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(CONFIG_WRITER), {Path(FileName)});
        QVERIFY(writer.waitForReadyRead(30000));
        // The writer does nothing but rewrite the file now: any moment is inside a write.
        QTest::qWait(int(random.bounded(0, 40)));
        writer.kill();
        QVERIFY(writer.waitForFinished(30000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        const QByteArray file = ReadFile(FileName);
        const QRegularExpressionMatch match = counterLine.match(QString::fromLatin1(file.left(40)));
        QVERIFY2(match.hasMatch(), file.left(40).constData());
        const QByteArray counter = match.captured(1).toLatin1();
        QVERIFY(counter.toInt() >= 1);
        QVERIFY(file == expected(counter));
    }
}

void TestConfig::configDirectoryFollowsXdg() {
#ifndef Q_OS_LINUX
    QSKIP("XDG_CONFIG_HOME is a Linux convention");
#endif
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", FDir->path().toLocal8Bit());
    const QString directory = ConfigDirectory();
    if (wasSet)
        qputenv("XDG_CONFIG_HOME", saved);
    else
        qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(directory, FDir->path() + QStringLiteral("/Tellvane/"));
}

void TestConfig::configDirectorySeam_data() {
    QTest::addColumn<QString>("localAppData");
    QTest::addColumn<QString>("expected");

    QTest::newRow("under the system's directory")
        << QStringLiteral("/home/user/.config")
        << QDir::toNativeSeparators(QStringLiteral("/home/user/.config/Tellvane/"));
    QTest::newRow("trailing separator")
        << QStringLiteral("/home/user/.config/")
        << QDir::toNativeSeparators(QStringLiteral("/home/user/.config/Tellvane/"));
    QTest::newRow("system tells none: the executable's directory")
        << QString() << QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + u'/');
}

void TestConfig::configDirectorySeam() {
    QFETCH(QString, localAppData);
    QFETCH(QString, expected);

    QCOMPARE(ConfigDirectory(localAppData), expected);
}

void TestConfig::forceDirectories() {
    const QString nested = Path(QStringLiteral("a/b/c"));
    QVERIFY(ForceDirectories(nested));
    QVERIFY(QFileInfo(nested).isDir());
    QVERIFY(ForceDirectories(nested));
    WriteFile(QStringLiteral("file"), "x");
    QVERIFY(!ForceDirectories(Path(QStringLiteral("file/sub"))));
}
