// The file on disk: what opening and releasing leave, failures, atomic
// replacement, and where the file lives.

#include "tst_config.h"

#include "config.h"
#include "i18n.h"
#include "inifailuretext.h"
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

#include <cerrno>
#include <cstring>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString FileName = QStringLiteral("config.ini");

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

void TestConfig::handEditKeptAtNextWrite() {
    WriteFile(FileName, "[camera]\nhost=cam1\n");
    TIniFile ini(Path(FileName));
    WriteFile(FileName, "[camera]\nhost=edited\n[mine]\nx=1\n");
    QCOMPARE(ini.ReadString(QStringLiteral("camera"), QStringLiteral("host"), QString()),
             QStringLiteral("cam1"));
    // The write merges its key into the file as it is now; memory then takes the file.
    QVERIFY(ini.WriteBool(QStringLiteral("ui.mainform"), QStringLiteral("maximized"), true).Ok());
    QCOMPARE(ReadFile(FileName),
             Lines("[camera]\nhost=edited\n[mine]\nx=1\n\n[ui.mainform]\nmaximized=1\n"));
    QCOMPARE(ini.ReadString(QStringLiteral("camera"), QStringLiteral("host"), QString()),
             QStringLiteral("edited"));
}

void TestConfig::twoWriters() {
    WriteFile(FileName, "[camera]\nhost=old\n");
    TIniFile a(Path(FileName));
    TIniFile b(Path(FileName));
    QVERIFY(a.Update([&] {
                 QVERIFY(a.WriteString(QStringLiteral("camera"), QStringLiteral("host"),
                                       QStringLiteral("new"))
                             .Ok());
                 QVERIFY(a.WriteString(QStringLiteral("preset0"), QStringLiteral("name"),
                                       QStringLiteral("Door"))
                             .Ok());
             }).Ok());
    // B closes later with its old copy: it stores its geometry and undoes nothing.
    QCOMPARE(b.ReadString(QStringLiteral("camera"), QStringLiteral("host"), QString()),
             QStringLiteral("old"));
    QVERIFY(b.WriteInteger(QStringLiteral("ui.mainform"), QStringLiteral("left"), 5).Ok());
    QCOMPARE(ReadFile(FileName),
             Lines("[camera]\nhost=new\n\n[preset0]\nname=Door\n\n[ui.mainform]\nleft=5\n"));
    QCOMPARE(b.ReadString(QStringLiteral("camera"), QStringLiteral("host"), QString()),
             QStringLiteral("new"));
    // A's next write keeps B's key too.
    QVERIFY(a.WriteInteger(QStringLiteral("ui.mainform"), QStringLiteral("left"), 7).Ok());
    QCOMPARE(a.ReadString(QStringLiteral("preset0"), QStringLiteral("name"), QString()),
             QStringLiteral("Door"));
    QCOMPARE(ReadFile(FileName),
             Lines("[camera]\nhost=new\n\n[preset0]\nname=Door\n\n[ui.mainform]\nleft=7\n"));
}

void TestConfig::twoProcessesUnderLock() {
    // Each writer stores its own key 300 times, in a race with the other: a write
    // between another's read and rename would lose that one's key.
    const int count = 300;
    QProcess first;
    QProcess second;
    first.start(QStringLiteral(CONFIG_WRITER),
                {Path(FileName), QStringLiteral("first"), QString::number(count)});
    second.start(QStringLiteral(CONFIG_WRITER),
                 {Path(FileName), QStringLiteral("second"), QString::number(count)});
    for (QProcess *writer : {&first, &second}) {
        QVERIFY(writer->waitForFinished(40000));
        QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer->exitCode(), 0);
    }
    const TIniFile ini(Path(FileName));
    QCOMPARE(ini.ReadInteger(QStringLiteral("first"), QStringLiteral("counter"), 0), count);
    QCOMPARE(ini.ReadInteger(QStringLiteral("second"), QStringLiteral("counter"), 0), count);
    // The lock leaves nothing behind.
    QCOMPARE(QDir(FDir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{FileName});
}

void TestConfig::updateIsOneReplacement() {
    const QByteArray before("[camera]\nhost=old\n");
    WriteFile(FileName, before);
    TIniFile ini(Path(FileName));
    QVERIFY(
        ini.Update([&] {
               QVERIFY(ini.WriteString(QStringLiteral("camera"), QStringLiteral("host"),
                                       QStringLiteral(" new "))
                           .Ok());
               QVERIFY(
                   ini.WriteBool(QStringLiteral("preset0"), QStringLiteral("enabled"), false).Ok());
               // Nothing reaches the disk before the end.
               QCOMPARE(ReadFile(FileName), before);
               QVERIFY(ini.Flush().Ok());
           })
            .Ok());
    QCOMPARE(ReadFile(FileName), Lines("[camera]\nhost=new\n\n[preset0]\nenabled=0\n"));
    QCOMPARE(ini.ReadString(QStringLiteral("camera"), QStringLiteral("host"), QString()),
             QStringLiteral("new"));
}

void TestConfig::failedUpdateChangesNothing() {
    const QByteArray before("[camera]\nhost=old\n");
    WriteFile(FileName, before);
    TIniFile ini(Path(FileName));
    // The file's directory turns into a file: nothing of the update can be stored.
    const QString moved = Path(QStringLiteral("moved"));
    QVERIFY(QDir().mkpath(moved));
    TIniFile blocked(moved + QStringLiteral("/sub/config.ini"));
    WriteFile(QStringLiteral("moved/sub"), "a file");
    // One stops halfway with an exception, the other cannot reach the disk.
    for (TIniFile *target : {&ini, &blocked}) {
        try {
            const TWriteResult result = target->Update([&] {
                QVERIFY(target
                            ->WriteString(QStringLiteral("camera"), QStringLiteral("host"),
                                          QStringLiteral("new"))
                            .Ok());
                QVERIFY(target
                            ->WriteString(QStringLiteral("preset0"), QStringLiteral("name"),
                                          QStringLiteral("Door"))
                            .Ok());
                if (target == &ini)
                    throw std::runtime_error("stopped halfway");
            });
            QVERIFY(target == &blocked);
            QVERIFY(!result.Ok());
        } catch (const std::runtime_error &) {
            QVERIFY(target == &ini);
        }
        QCOMPARE(target->ReadString(QStringLiteral("camera"), QStringLiteral("host"),
                                    QStringLiteral("none")),
                 target == &ini ? QStringLiteral("old") : QStringLiteral("none"));
        QCOMPARE(target->ReadString(QStringLiteral("preset0"), QStringLiteral("name"),
                                    QStringLiteral("none")),
                 QStringLiteral("none"));
    }
    QCOMPARE(ReadFile(FileName), before);
}

void TestConfig::fullDiskKeepsOldFile() {
    // 1,200 comment lines and a section after them: 94,813 bytes.
    QByteArray before;
    for (int i = 0; i < 1200; ++i)
        before += "; comment line " + QByteArray::number(i).rightJustified(4, '0') +
                  QByteArray(59, '.') + '\n';
    before += "[tail]\nend=1\n";
    WriteFile(FileName, before);
    const QString path = Path(FileName);
    const int status = RunInChild(
        [&path] {
            // No file may grow past 8 KiB here, as if the disk were full.
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{8192, 8192};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return ChildCouldNotStart;
            TIniFile ini(path);
            const TWriteResult result = ini.WriteString(
                QStringLiteral("stats"), QStringLiteral("lastRun"), QStringLiteral("now"));
            if (result.Ok())
                return 1;
            // The system's reason, not a short write's "Unknown error".
            const bool named = IniFailureText(result.Failure) ==
                               QStringLiteral("Could not write file \"%1\": %2")
                                   .arg(path, QString::fromLocal8Bit(std::strerror(EFBIG)));
            const bool old = !ini.SectionHasKeys(QStringLiteral("stats"));
            return named && old ? 0 : 2;
        },
        false);
    QCOMPARE(status, 0);
    QCOMPARE(ReadFile(FileName), before);
    QCOMPARE(QDir(FDir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{FileName});
}

void TestConfig::directoryCannotBeCreated() {
    // A regular file where a parent directory should be: no one, not even root, can create it.
    WriteFile(QStringLiteral("blocker"), "not a directory");
    const QString directory = Path(QStringLiteral("blocker/Tellvane"));
    TIniFile ini(directory + QStringLiteral("/config.ini"));
    QCOMPARE(IniFailureText(ini.WriteString(QStringLiteral("camera"), QStringLiteral("host"),
                                            QStringLiteral("cam2"))
                                .Failure),
             QStringLiteral("Could not create directory \"%1\"")
                 .arg(QDir::toNativeSeparators(directory)));
    // File, memory and what was read from it agree: nothing was stored.
    QCOMPARE(ini.ReadString(QStringLiteral("camera"), QStringLiteral("host"), QString()),
             QString());
    QCOMPARE(ReadFile(QStringLiteral("blocker")), QByteArray("not a directory"));
}

void TestConfig::fileCannotBeWritten() {
    TIniFile ini(Path(FileName));
    // A directory in the file's place is no configuration file, whoever runs the test.
    QVERIFY(QDir(FDir->path()).mkdir(FileName));
    QCOMPARE(
        IniFailureText(
            ini.WriteInteger(QStringLiteral("ui.mainform"), QStringLiteral("left"), 10).Failure),
        TrFmt(QStringLiteral("config.notFile"), {QDir::toNativeSeparators(Path(FileName))}));
    QCOMPARE(ini.ReadInteger(QStringLiteral("ui.mainform"), QStringLiteral("left"), 0), 0);
    // From now on it is left alone, and what is written stays in memory.
    QVERIFY(ini.WriteInteger(QStringLiteral("ui.mainform"), QStringLiteral("left"), 11).Ok());
    QCOMPARE(ini.ReadInteger(QStringLiteral("ui.mainform"), QStringLiteral("left"), 0), 11);
    QVERIFY(QFileInfo(Path(FileName)).isDir());
}

void TestConfig::readOnlyDirectory() {
    const QString directory = Path(QStringLiteral("readonly"));
    QVERIFY(QDir().mkpath(directory));
    WriteFile(QStringLiteral("readonly/config.ini"), "[camera]\nhost=cam1\n");
    QVERIFY(QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // As root, the child gives up its rights: the folders must be nobody's to enter.
    if (::geteuid() == 0) {
        for (const QString &path : {FDir->path(), directory, QString(directory + u"/config.ini")})
            QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
    }
    const int status = RunInChild(
        [&directory] {
            const QString path = directory + QStringLiteral("/config.ini");
            TIniFile ini(path);
            const TWriteResult result = ini.WriteString(
                QStringLiteral("camera"), QStringLiteral("host"), QStringLiteral("cam2"));
            if (result.Ok())
                return 1;
            const bool named = IniFailureText(result.Failure)
                                   .startsWith(QStringLiteral("Could not create file \"%1\": ")
                                                   .arg(QDir::toNativeSeparators(path)));
            const bool old = ini.ReadString(QStringLiteral("camera"), QStringLiteral("host"),
                                            QString()) == QStringLiteral("cam1");
            return named && old ? 0 : 2;
        },
        true);
    QVERIFY(QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner));
    QCOMPARE(status, 0);
    QCOMPARE(ReadFile(QStringLiteral("readonly/config.ini")), QByteArray("[camera]\nhost=cam1\n"));
}

void TestConfig::fileCannotBeRead() {
    QVERIFY(QDir(FDir->path()).mkdir(FileName));
    TIniFile ini(Path(FileName));
    QCOMPARE(IniFailureText(ini.Refusal()),
             TrFmt(QStringLiteral("config.notFile"), {QDir::toNativeSeparators(Path(FileName))}));
    QVERIFY(
        ini.WriteString(QStringLiteral("camera"), QStringLiteral("host"), QStringLiteral("cam2"))
            .Ok());
    QCOMPARE(ini.ReadString(QStringLiteral("camera"), QStringLiteral("host"), QString()),
             QStringLiteral("cam2"));
    QVERIFY(QFileInfo(Path(FileName)).isDir());
}

void TestConfig::killedWriteLeavesWholeFile() {
    // Large enough that a rewrite takes a while, so that kills land inside one.
    const QByteArray pad(1 << 19, 'x');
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

void TestConfig::refusedFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal");

    const QByteArray text("[camera]\nhost=cam1\n");
    const auto utf16 = [&text](bool le) {
        QByteArray bytes;
        for (char c : text) {
            const char unit[2] = {le ? c : '\0', le ? '\0' : c};
            bytes += QByteArray(unit, 2);
        }
        return bytes;
    };
    QTest::newRow("UTF-16 LE without a mark") << u"file"_s << utf16(true) << u"config.notText"_s;
    QTest::newRow("UTF-16 BE without a mark") << u"file"_s << utf16(false) << u"config.notText"_s;
    QTest::newRow("UTF-32 LE mark")
        << u"file"_s << QByteArray("\xff\xfe\0\0", 4) + utf16(true) << u"config.notText"_s;
    QTest::newRow("UTF-32 BE mark")
        << u"file"_s << QByteArray("\0\0\xfe\xff", 4) + utf16(false) << u"config.notText"_s;
    QTest::newRow("UTF-16 LE of an odd length")
        << u"file"_s << "\xff\xfe" + utf16(true) + 'x' << u"config.notText"_s;
    QTest::newRow("NUL byte in UTF-8")
        << u"file"_s << text + QByteArray(1, '\0') << u"config.notText"_s;
    QTest::newRow("larger than the limit")
        << u"file"_s << text + QByteArray(IniMaxFileSize, ';') << u"config.tooLarge"_s;
    QTest::newRow("directory") << u"directory"_s << QByteArray() << u"config.notFile"_s;
    QTest::newRow("FIFO") << u"fifo"_s << QByteArray() << u"config.notFile"_s;
    QTest::newRow("link to /dev/zero") << u"zero"_s << QByteArray() << u"config.notFile"_s;
    QTest::newRow("link loop") << u"loop"_s << QByteArray() << u"config.notFile"_s;
    QTest::newRow("dangling link") << u"dangling"_s << QByteArray() << u"config.notFile"_s;
}

void TestConfig::refusedFiles() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);

    const QString path = Path(FileName);
    const QByteArray name = QFile::encodeName(path);
    if (kind == u"file")
        WriteFile(FileName, bytes);
    else if (kind == u"directory")
        QVERIFY(QDir(FDir->path()).mkdir(FileName));
    else if (kind == u"fifo")
        QVERIFY(::mkfifo(name.constData(), 0600) == 0);
    else if (kind == u"zero")
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else if (kind == u"loop")
        QVERIFY(QFile::link(path, path));
    else
        QVERIFY(QFile::link(Path(QStringLiteral("nowhere")), path));
    struct stat before {};
    QVERIFY(::lstat(name.constData(), &before) == 0);

    TIniFile ini(path);
    const QString shown = QDir::toNativeSeparators(path);
    // Built whole: GCC's optimiser warns (wrongly) about a variant pushed in later.
    const std::vector<TFormatArg> args = refusal == u"config.tooLarge"
                                             ? std::vector<TFormatArg>{shown, int(IniMaxFileSize)}
                                             : std::vector<TFormatArg>{shown};
    QCOMPARE(IniFailureText(ini.Refusal()), TrFmt(refusal, args));
    QCOMPARE(ini.ReadString(QStringLiteral("camera"), QStringLiteral("host"), DefaultCameraHost),
             DefaultCameraHost);
    // Writes and a flush stay in memory; the path is left exactly as it was.
    QVERIFY(
        ini.WriteString(QStringLiteral("camera"), QStringLiteral("host"), QStringLiteral("cam2"))
            .Ok());
    QVERIFY(ini.Flush().Ok());
    QCOMPARE(ini.ReadString(QStringLiteral("camera"), QStringLiteral("host"), QString()),
             QStringLiteral("cam2"));
    struct stat after {};
    QVERIFY(::lstat(name.constData(), &after) == 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    if (kind == u"file")
        QCOMPARE(ReadFile(FileName), bytes);
    QCOMPARE(QDir(FDir->path())
                 .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{FileName});
}

void TestConfig::linkToFileStaysLink() {
    WriteFile(QStringLiteral("real.ini"), "[camera]\nhost=cam1\n");
    QVERIFY(QFile::link(Path(QStringLiteral("real.ini")), Path(FileName)));
    TIniFile ini(Path(FileName));
    QVERIFY(IniFailureText(ini.Refusal()).isEmpty());
    QCOMPARE(ini.ReadString(QStringLiteral("camera"), QStringLiteral("host"), QString()),
             QStringLiteral("cam1"));
    QVERIFY(
        ini.WriteString(QStringLiteral("camera"), QStringLiteral("host"), QStringLiteral("cam2"))
            .Ok());
    QVERIFY(QFileInfo(Path(FileName)).isSymLink());
    QCOMPARE(ReadFile(QStringLiteral("real.ini")), Lines("[camera]\nhost=cam2\n"));
}
