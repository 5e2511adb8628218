// Several cameras in config.ini: camera 1 in the sections it always had, the
// others in numbered sections of their own, and the batches that write them.

#include "tst_config.h"

#include "cameraconfig.h"
#include "config.h"
#include "inifailuretext.h"
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Every test reads and writes this one name, resolved through Path.
const QString FileName = QStringLiteral("config.ini");

// Written by hand as a user of one camera might have left it: comments,
// spacing, a quoted name, the keys in another order.
const QByteArray OneCameraFile("; Tellvane\n"
                               "[camera]\n"
                               "host = 10.1.2.3   \n"
                               "\n"
                               "[camera.login]\n"
                               "user=admin\n"
                               "[ui]\n"
                               "language=en\n"
                               "[preset0]\n"
                               "enabled = 1\n"
                               "name = \"Door\"\n"
                               "[preset1]\n"
                               "name=Stage ; not a comment\n"
                               "enabled=0\n"
                               "[preset2]\n"
                               "name=\n"
                               "enabled=yes\n"
                               "[preset3]\n"
                               "name=Preset 3\n"
                               "enabled=1\n"
                               "[preset4]\n"
                               "name=Preset 4\n"
                               "enabled=1\n"
                               "[preset5]\n"
                               "name=Preset 5\n"
                               "enabled=1\n"
                               "[preset6]\n"
                               "name=Preset 6\n"
                               "enabled=1\n"
                               "[preset7]\n"
                               "name=Preset 7\n"
                               "enabled=1\n"
                               "[preset8]\n"
                               "name=Preset 8\n"
                               "enabled=1\n"
                               "[preset9]\n"
                               "name=Preset 9\n"
                               "enabled=1\n"
                               "[stats]\n"
                               "lastRun=07.03.2024 14:03:05\n");

// Every field depends on the number, so no two cameras are alike. Odd numbers get no user,
// multiples of 3 get a picture URL, and preset i is disabled when number + i divides by 3. Camera
// 2, for example, has user "user2", no picture and preset 1 disabled (2 + 1 = 3).
TCameraConfig Camera(int number) {
    TCameraConfig camera;
    camera.Name = QStringLiteral("Camera %1").arg(number);
    camera.Host = QStringLiteral("127.0.0.%1").arg(number);
    camera.User = number % 2 ? QString() : QStringLiteral("user%1").arg(number);
    if (number % 3 == 0)
        camera.Picture = QStringLiteral("rtsp://127.0.0.%1:8554/main").arg(number);
    for (int i = 0; i < PresetButtonCount; ++i)
        camera.Presets[i] = {QStringLiteral("P%1.%2").arg(number).arg(i), (number + i) % 3 != 0};
    return camera;
}

QList<TCameraConfig> Cameras(int count) {
    QList<TCameraConfig> cameras;
    // Numbers start at 1, so list index i holds camera i + 1.
    for (int number = 1; number <= count; ++number)
        cameras.append(Camera(number));
    return cameras;
}

QStringList SectionNames(const QByteArray &bytes) {
    // Header lines are kept exactly as written, brackets included, so the checks can match names
    // like "[camera16]".
    QStringList names;
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.startsWith('['))
            names.append(QString::fromUtf8(line));
    }
    return names;
}

} // namespace

void TestConfig::oneCameraFileUnchanged() {
    WriteFile(FileName, OneCameraFile);
    TIniFile ini(Path(FileName));
    const QList<TCameraConfig> cameras = ReadCameras(ini);
    QCOMPARE(cameras.size(), 1);
    // Surrounding spaces are gone from the host, and a missing name reads as empty.
    QCOMPARE(cameras[0].Host, QStringLiteral("10.1.2.3"));
    QCOMPARE(cameras[0].User, QStringLiteral("admin"));
    QCOMPARE(cameras[0].Name, QString());
    QCOMPARE(cameras[0].Presets[0], (TPresetConfig{QStringLiteral("Door"), true}));
    QCOMPARE(cameras[0].Presets[1],
             (TPresetConfig{QStringLiteral("Stage ; not a comment"), false}));
    // "enabled=yes" reads as disabled, and an empty name stays empty.
    QCOMPARE(cameras[0].Presets[2], (TPresetConfig{QString(), false}));
    // Writing back the same values must leave the hand-written layout, comments and spacing alone.
    // WriteSelectedCamera with index 0 stores selected=1.
    QVERIFY(WriteCameras(ini, cameras).Ok());
    QVERIFY(WriteSelectedCamera(ini, 0).Ok());
    // Only the new section for the selection is added; every other byte stays.
    QCOMPARE(ReadFile(FileName), OneCameraFile + Lines("\n[cameras]\nselected=1\n"));
    QCOMPARE(ReadCameras(ini), cameras);
}

void TestConfig::oneCameraWritesTodaysKeys() {
    // The keys the settings dialog has always written for the one camera.
    TIniFile ini(Path(FileName));
    TCameraConfig camera;
    camera.Host = QStringLiteral("10.0.0.2");
    camera.Presets[1] = {QStringLiteral("Door"), false};
    QVERIFY(WriteCameras(ini, {camera}).Ok());
    // A new file gets [camera] with the host and one section for each preset button. Untouched
    // presets hold an empty name and enabled=1, and no name or login key appears while both are
    // empty.
    QByteArray expected = "[camera]\nhost=10.0.0.2\n";
    for (int i = 0; i < PresetButtonCount; ++i)
        expected += "\n[preset" + QByteArray::number(i) + "]\nname=" + (i == 1 ? "Door" : "") +
                    "\nenabled=" + (i == 1 ? "0" : "1") + "\n";
    QCOMPARE(ReadFile(FileName), Lines(expected));
    // A name and a user get keys of their own.
    camera.Name = QStringLiteral("Hall");
    camera.User = QStringLiteral("admin");
    // Camera 1's name goes under [cameras] as name1, and its user goes under [camera.login].
    QVERIFY(WriteCameras(ini, {camera}).Ok());
    QCOMPARE(ReadFile(FileName),
             Lines(expected + "\n[cameras]\nname1=Hall\n\n[camera.login]\nuser=admin\n"));
    // Cleared, they are kept empty rather than left behind.
    camera.Name.clear();
    camera.User.clear();
    QVERIFY(WriteCameras(ini, {camera}).Ok());
    QCOMPARE(ReadFile(FileName),
             Lines(expected + "\n[cameras]\nname1=\n\n[camera.login]\nuser=\n"));
    QCOMPARE(ReadCameras(ini), QList<TCameraConfig>{camera});
}

void TestConfig::sixteenCamerasRoundTrip() {
    {
        TIniFile ini(Path(FileName));
        QVERIFY(WriteCameras(ini, Cameras(MaxCameras)).Ok());
        QCOMPARE(ReadCameras(ini), Cameras(MaxCameras));
    }
    // A second object reading the file shows the values came from disk, not from the first
    // object's memory.
    const TIniFile reopened(Path(FileName));
    QCOMPARE(ReadCameras(reopened), Cameras(MaxCameras));
    const QStringList sections = SectionNames(ReadFile(FileName));
    // Camera 16 is even, so it has a user and a login section. Only multiples of 3 get a picture
    // section, and camera 1 keeps the old unnumbered sections rather than [camera1].
    QVERIFY(sections.contains(QStringLiteral("[camera16]")));
    QVERIFY(sections.contains(QStringLiteral("[camera16.login]")));
    QVERIFY(sections.contains(QStringLiteral("[camera16.preset9]")));
    QVERIFY(sections.contains(QStringLiteral("[camera15.picture]")));
    QVERIFY(!sections.contains(QStringLiteral("[camera16.picture]")));
    QVERIFY(!sections.contains(QStringLiteral("[camera1]")));
}

void TestConfig::valuesRoundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // These must come back unchanged: surrounding whitespace, quotes, '=', brackets, ';', and
    // non-ASCII text including a character outside the basic plane.
    const QStringList exact{
        QStringLiteral("Hall"),        QStringLiteral(" leading"),
        QStringLiteral("trailing\t"),  QStringLiteral("\"quoted\""),
        QStringLiteral("'single'"),    QStringLiteral("\""),
        QStringLiteral("a=b"),         QStringLiteral("[camera3]"),
        QStringLiteral(";no comment"), QStringLiteral("B\u00fchne \u017c\u00f3\u0142w \U0001F3A5")};
    for (const QString &text : exact)
        QTest::addRow("%s", qPrintable(text)) << text << text;
    // A value is one line: a break cannot start a key or a section of its own.
    QTest::newRow("line feed") << QStringLiteral("x\n[camera2]\nhost=203.0.113.9")
                               << QStringLiteral("x [camera2] host=203.0.113.9");
    // CR LF collapses to a single space, not two.
    QTest::newRow("CR LF") << QStringLiteral("x\r\nhost=203.0.113.9")
                           << QStringLiteral("x host=203.0.113.9");
}

void TestConfig::valuesRoundTrip() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QList<TCameraConfig> cameras = Cameras(2);
    for (TCameraConfig &camera : cameras) {
        camera.Name = text;
        camera.Host = text;
        camera.Presets[4].Name = text;
    }
    {
        TIniFile ini(Path(FileName));
        QVERIFY(WriteCameras(ini, cameras).Ok());
    }
    const TIniFile ini(Path(FileName));
    const QList<TCameraConfig> read = ReadCameras(ini);
    QCOMPARE(read.size(), 2);
    for (const TCameraConfig &camera : read) {
        QCOMPARE(camera.Name, expected);
        QCOMPARE(camera.Host, expected);
        QCOMPARE(camera.Presets[4].Name, expected);
    }
    // Nothing but the two cameras' sections, each once.
    QStringList sections = SectionNames(ReadFile(FileName));
    // With values like "[camera3]" stored, duplicate or extra headers would mean a value had
    // broken out of its line.
    QCOMPARE(sections.removeDuplicates(), 0);
    // Camera 1 is odd, so it has no login section. That gives [camera] and [cameras] (for name1)
    // plus its presets, and camera 2 adds [camera2] and [camera2.login] plus its presets.
    QCOMPARE(sections.size(), 1 + 1 + PresetButtonCount + 2 + PresetButtonCount);
}

void TestConfig::handAddedCamera() {
    WriteFile(FileName, "[camera]\nhost=10.0.0.1\n"
                        "[camera3]\nname=Gallery\n"
                        "[camera3.preset2]\nenabled=0\n"
                        "[camera5]\n; no keys: no camera\n");
    TIniFile ini(Path(FileName));
    const QList<TCameraConfig> cameras = ReadCameras(ini);
    // [camera5] holds only a comment and yields no camera, so the hand-added [camera3] becomes the
    // second camera. Its missing keys take defaults: DefaultCameraHost, and presets enabled except
    // preset 2.
    QCOMPARE(cameras.size(), 2);
    TCameraConfig gallery;
    gallery.Name = QStringLiteral("Gallery");
    gallery.Host = DefaultCameraHost;
    gallery.Presets[2].Enabled = false;
    QCOMPARE(cameras[1], gallery);
    // Written back it is the second camera.
    QVERIFY(WriteCameras(ini, cameras).Ok());
    const QStringList sections = SectionNames(ReadFile(FileName));
    QVERIFY(sections.contains(QStringLiteral("[camera2]")));
    QVERIFY(!sections.contains(QStringLiteral("[camera3]")));
    QVERIFY(!sections.contains(QStringLiteral("[camera3.preset2]")));
    QCOMPARE(ReadCameras(ini), cameras);
}

void TestConfig::removedCameraErased() {
    {
        WriteFile(FileName, "[ui]\nlanguage = pl ; mine\n");
        TIniFile ini(Path(FileName));
        // The [ui] section with its inline comment comes before any camera section, so the later
        // truncation check also covers keeping foreign text.
        QVERIFY(WriteCameras(ini, Cameras(3)).Ok());
    }
    const QByteArray three = ReadFile(FileName);
    TIniFile ini(Path(FileName));
    QVERIFY(WriteCameras(ini, Cameras(2)).Ok());
    // Camera 3's sections came last: all of them go, every byte before them stays.
    const qsizetype third = three.indexOf("[camera3]");
    // A positive index shows camera 3's sections exist and are not at the very start, so the
    // prefix keeps [ui] and cameras 1 and 2.
    QVERIFY(third > 0);
    QCOMPARE(ReadFile(FileName), three.first(third));
    QCOMPARE(ReadCameras(ini), Cameras(2));
    // A fresh object reading the file agrees with what is in memory.
    QCOMPARE(ReadCameras(TIniFile(Path(FileName))), Cameras(2));
}

void TestConfig::severalCamerasReadTheOldWay() {
    {
        TIniFile ini(Path(FileName));
        QVERIFY(WriteCameras(ini, Cameras(4)).Ok());
    }
    const TIniFile ini(Path(FileName));
    // With four cameras written, camera 1 still sits under [camera] and the plain preset sections.
    // PresetSection(3) therefore yields camera 1's preset "P1.3".
    QCOMPARE(ini.ReadString(QStringLiteral("camera"), QStringLiteral("host"), DefaultCameraHost),
             QStringLiteral("127.0.0.1"));
    QCOMPARE(ini.ReadString(PresetSection(3), QStringLiteral("name"), QString()),
             QStringLiteral("P1.3"));
}

void TestConfig::selectedCamera_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expected");
    // The file stores a 1-based number and the read returns a 0-based index. A missing value, one
    // outside 1..count, or one that is not a number gives 0.
    QTest::newRow("missing") << QByteArray() << 3 << 0;
    QTest::newRow("first") << QByteArray("[cameras]\nselected=1\n") << 3 << 0;
    QTest::newRow("last") << QByteArray("[cameras]\nselected=3\n") << 3 << 2;
    QTest::newRow("beyond") << QByteArray("[cameras]\nselected=4\n") << 3 << 0;
    QTest::newRow("zero") << QByteArray("[cameras]\nselected=0\n") << 3 << 0;
    QTest::newRow("negative") << QByteArray("[cameras]\nselected=-2\n") << 3 << 0;
    QTest::newRow("not a number") << QByteArray("[cameras]\nselected=two\n") << 3 << 0;
}

void TestConfig::selectedCamera() {
    QFETCH(QByteArray, file);
    QFETCH(int, count);
    QFETCH(int, expected);
    WriteFile(FileName, file);
    TIniFile ini(Path(FileName));
    QCOMPARE(ReadSelectedCamera(ini, count), expected);
    for (int index = 0; index < count; ++index) {
        QVERIFY(WriteSelectedCamera(ini, index).Ok());
        // Each write is read back through a fresh object, so the check goes through the file
        // rather than memory.
        QCOMPARE(ReadSelectedCamera(TIniFile(Path(FileName)), count), index);
    }
}

void TestConfig::nestedUpdateJoinsOuter() {
    const QByteArray before("[ui]\nlanguage=en\n");
    WriteFile(FileName, before);
    TIniFile ini(Path(FileName));
    // WriteCameras and WriteSelectedCamera are batches of their own. Inside Update they join the
    // outer batch, and nothing reaches disk until it ends.
    const TWriteResult result = ini.Update([&] {
        QVERIFY(
            ini.WriteString(QStringLiteral("ui"), QStringLiteral("language"), QStringLiteral("de"))
                .Ok());
        QVERIFY(WriteCameras(ini, Cameras(2)).Ok());
        QVERIFY(WriteSelectedCamera(ini, 1).Ok());
        // Nothing of the inner batches reached the disk yet.
        QCOMPARE(ReadFile(FileName), before);
    });
    QVERIFY(result.Ok());
    const TIniFile reread(Path(FileName));
    QCOMPARE(ReadCameras(reread), Cameras(2));
    QCOMPARE(ReadSelectedCamera(reread, 2), 1);
    QCOMPARE(reread.ReadString(QStringLiteral("ui"), QStringLiteral("language"), QString()),
             QStringLiteral("de"));
}

void TestConfig::camerasNotWritten() {
    // A regular file where the directory should be: the batch fails as a whole.
    WriteFile(QStringLiteral("blocker"), "not a directory");
    // The parent path is a regular file, so the directory cannot be created. The failure text
    // names it with native separators.
    const QString directory = Path(QStringLiteral("blocker/Tellvane"));
    TIniFile ini(directory + QStringLiteral("/config.ini"));
    const QString expected = QStringLiteral("Could not create directory \"%1\"")
                                 .arg(QDir::toNativeSeparators(directory));
    QCOMPARE(IniFailureText(WriteCameras(ini, Cameras(2)).Failure), expected);
    QCOMPARE(IniFailureText(WriteSelectedCamera(ini, 1).Failure), expected);
    // Inside the batch the inner write reports success, and the directory failure surfaces only in
    // the outer result.
    const TWriteResult outer = ini.Update([&] { QVERIFY(WriteCameras(ini, Cameras(3)).Ok()); });
    QCOMPARE(IniFailureText(outer.Failure), expected);
    // Memory is as before: camera 1 from the defaults only.
    QCOMPARE(ReadCameras(ini).size(), 1);
    QCOMPARE(ReadCameras(ini)[0].Host, DefaultCameraHost);
    QCOMPARE(ReadSelectedCamera(ini, 2), 0);
}

void TestConfig::morePresetsRoundTrip() {
    QList<TCameraConfig> cameras = Cameras(2);
    // MorePresets holds presets past the buttons, keyed by preset number. Camera 2's preset 25 has
    // no name but is enabled, which is enough to get a section.
    cameras[0].MorePresets = {{25, {QStringLiteral("Pulpit"), true}},
                              {150, {QStringLiteral("Organ"), false}}};
    cameras[1].MorePresets = {{25, {QString(), true}}, {150, {QStringLiteral("Choir"), true}}};
    {
        TIniFile ini(Path(FileName));
        QVERIFY(WriteCameras(ini, cameras).Ok());
    }
    const QByteArray written = ReadFile(FileName);
    QCOMPARE(ReadCameras(TIniFile(Path(FileName))), cameras);
    const QStringList sections = SectionNames(written);
    for (const char *section :
         {"[preset25]", "[preset150]", "[camera2.preset25]", "[camera2.preset150]"})
        QVERIFY2(sections.contains(QString::fromLatin1(section)), section);
    // Only the presets that have something to keep get a section.
    QCOMPARE(sections.size(), 1 + 1 + PresetButtonCount + 2 + PresetButtonCount + 4);
    QVERIFY(written.contains(Lines("[preset150]\nname=Organ\nenabled=0\n")));

    // Cleared again: their sections stay, emptied, and read as missing.
    cameras[0].MorePresets.clear();
    TIniFile ini(Path(FileName));
    QVERIFY(WriteCameras(ini, cameras).Ok());
    QVERIFY(ReadFile(FileName).contains(Lines("[preset150]\nname=\nenabled=0\n")));
    QCOMPARE(ReadCameras(TIniFile(Path(FileName))), cameras);
    // A camera that goes takes its presets along.
    QVERIFY(WriteCameras(ini, {cameras[0]}).Ok());
    QVERIFY(!ReadFile(FileName).contains("[camera2."));
}

void TestConfig::morePresetsDefaultToNoButton() {
    // For extra presets a missing enabled key means disabled. preset27, disabled with an empty
    // name, reads as absent, and preset26 is kept for its enabled=1 alone.
    WriteFile(FileName, "[preset25]\nname=Pulpit\n"
                        "[preset26]\nenabled=1\n"
                        "[preset27]\nenabled=0\nname=\n"
                        "[camera2]\nhost=127.0.0.2\n"
                        "[camera2.preset200]\nname=Gallery\nenabled=1\n");
    const QList<TCameraConfig> cameras = ReadCameras(TIniFile(Path(FileName)));
    QCOMPARE(cameras.size(), 2);
    const QMap<int, TPresetConfig> first{{25, {QStringLiteral("Pulpit"), false}},
                                         {26, {QString(), true}}};
    QCOMPARE(cameras[0].MorePresets, first);
    const QMap<int, TPresetConfig> second{{200, {QStringLiteral("Gallery"), true}}};
    QCOMPARE(cameras[1].MorePresets, second);
}

void TestConfig::reservedPresetSectionsLeftAlone() {
    // 90..99 start the camera's special functions: never read, never written.
    const QByteArray file("[camera]\nhost=10.0.0.1\n"
                          "[preset95]\nname=Menu\nenabled=1\n"
                          "[preset255]\nname=Beyond\nenabled=1\n"
                          "[camera2]\nhost=10.0.0.2\n"
                          "[camera2.preset90]\nenabled=1\n");
    WriteFile(FileName, file);
    TIniFile ini(Path(FileName));
    const QList<TCameraConfig> cameras = ReadCameras(ini);
    QCOMPARE(cameras.size(), 2);
    QVERIFY(cameras[0].MorePresets.isEmpty());
    QVERIFY(cameras[1].MorePresets.isEmpty());
    QVERIFY(WriteCameras(ini, cameras).Ok());
    const QByteArray written = ReadFile(FileName);
    QVERIFY(written.contains("[preset95]\nname=Menu\nenabled=1\n"));
    QVERIFY(written.contains("[preset255]\nname=Beyond\nenabled=1\n"));
    QVERIFY(written.contains("[camera2.preset90]\nenabled=1\n"));
}
