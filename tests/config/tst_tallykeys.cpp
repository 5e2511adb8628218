// Tally in config.ini: [tally] says where it comes from, each camera's
// [cameraN.tally] what it answers to; a file without them stays as it is.

#include "tst_config.h"

#include "cameraconfig.h"
#include "tallyconfig.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString FileName = u"config.ini"_s;

// Every field the readers give, as text, for comparing a whole reading at once.
QMap<QString, QString> TallyFields(const TIniFile &ini) {
    const TTallySettings settings = ReadTallySettings(ini);
    const TCameraTally camera = ReadCameraTally(ini, 2);
    return {{u"obsHost"_s, settings.ObsHost},
            {u"obsPort"_s, QString::number(settings.ObsPort)},
            {u"tslPort"_s, QString::number(settings.TslPort)},
            {u"tslTransport"_s, QString::number(int(settings.TslTransport))},
            {u"tslProgram"_s, QString::number(int(settings.TslProgram))},
            {u"sources"_s, camera.Sources.join(u'|')},
            {u"tslIndex"_s, QString::number(camera.TslIndex)},
            {u"tslScreen"_s, QString::number(camera.TslScreen)}};
}

} // namespace

void TestConfig::tallyDefaults() {
    WriteFile(FileName, "[camera]\nhost=10.0.0.2\n[camera2]\nhost=10.0.0.3\n");
    const TIniFile ini(Path(FileName));
    // No source, nothing opened.
    const QMap<QString, QString> defaults{
        {u"obsHost"_s, {}},
        {u"obsPort"_s, u"4455"_s},
        {u"tslPort"_s, u"0"_s},
        {u"tslTransport"_s, QString::number(int(TTslTransport::Both))},
        {u"tslProgram"_s, QString::number(int(TTslProgramSide::Left))},
        {u"sources"_s, {}},
        {u"tslIndex"_s, u"0"_s},
        {u"tslScreen"_s, u"0"_s}};
    QCOMPARE(TallyFields(ini), defaults);
    QCOMPARE(ReadTallySettings(ini), TTallySettings{});
    for (const TCameraConfig &camera : ReadCameras(ini))
        QCOMPARE(camera.Tally, TCameraTally{});
}

void TestConfig::tallyValues_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");

    const auto tally = [](const char *name, const char *key, const char *stored,
                          const QString &expected) {
        QTest::newRow(name) << u"tally"_s << QString::fromLatin1(key) << QString::fromLatin1(stored)
                            << expected;
    };
    const auto camera = [](const char *name, const char *key, const char *stored,
                           const QString &expected) {
        QTest::newRow(name) << u"camera2.tally"_s << QString::fromLatin1(key)
                            << QString::fromLatin1(stored) << expected;
    };
    const auto number = [](auto value) {
        return QString::number(int(value));
    };
    tally("OBS host, trimmed", "obsHost", "  127.0.0.1 ", u"127.0.0.1"_s);
    tally("OBS port", "obsPort", "4466", u"4466"_s);
    tally("OBS port 0 is no port", "obsPort", "0", u"1"_s);
    tally("OBS port above", "obsPort", "65536", u"65535"_s);
    tally("OBS port not a number", "obsPort", "obs", u"4455"_s);
    tally("TSL port", "tslPort", "8900", u"8900"_s);
    tally("TSL port below", "tslPort", "-1", u"0"_s);
    tally("TSL port above", "tslPort", "99999", u"65535"_s);
    tally("UDP", "tslTransport", "udp", number(TTslTransport::Udp));
    tally("TCP in capitals", "tslTransport", " TCP ", number(TTslTransport::Tcp));
    tally("both", "tslTransport", "both", number(TTslTransport::Both));
    tally("no such transport", "tslTransport", "serial", number(TTslTransport::Both));
    tally("right side", "tslProgram", "Right", number(TTslProgramSide::Right));
    tally("left side", "tslProgram", "left", number(TTslProgramSide::Left));
    tally("no such side", "tslProgram", "top", number(TTslProgramSide::Left));
    camera("one source", "sources", "Cam 2", u"Cam 2"_s);
    camera("sources", "sources", "Cam 2 wide, Cam 2 tight ,Stage\\, left",
           u"Cam 2 wide|Cam 2 tight|Stage, left"_s);
    camera("quoted sources", "sources", "\" Cam 2\\ \"", u"Cam 2 "_s);
    camera("index", "tslIndex", "12", u"12"_s);
    // 0xFFFF is every display's address, no camera's own.
    camera("index of everyone", "tslIndex", "65535", u"65534"_s);
    camera("index below", "tslIndex", "-4", u"0"_s);
    camera("screen", "tslScreen", "3", u"3"_s);
    camera("screen of everyone", "tslScreen", "65535", u"65534"_s);
}

void TestConfig::tallyValues() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    WriteFile(FileName, (u'[' + section + u"]\n"_s + key + u'=' + stored + u'\n').toUtf8());
    const TIniFile ini(Path(FileName));
    const QMap<QString, QString> fields = TallyFields(ini);
    QCOMPARE(fields.value(key, u"missing"_s), expected);
    // The other keys keep their defaults.
    QMap<QString, QString> others = fields;
    others.remove(key);
    QMap<QString, QString> defaults = TallyFields(TIniFile(Path(u"none.ini"_s)));
    defaults.remove(key);
    QCOMPARE(others, defaults);
}

void TestConfig::tallyWritesOnlyWhatDiffers() {
    const QByteArray before = "[camera]\nhost=10.0.0.2\n\n[tally]\n; by hand\ntslPort = 8900\n";
    WriteFile(FileName, before);
    TIniFile ini(Path(FileName));
    // What it reads, written back, and the cameras alike: not a byte changes.
    QVERIFY(WriteTallySettings(ini, ReadTallySettings(ini)).Ok());
    QVERIFY(WriteCameras(ini, ReadCameras(ini)).Ok());
    const QByteArray presets = ReadFile(FileName).mid(before.size());
    QVERIFY(!presets.contains("tally"));
    QVERIFY(WriteCameras(ini, ReadCameras(ini)).Ok());
    QCOMPARE(ReadFile(FileName), before + presets);

    TTallySettings settings;
    settings.ObsHost = u"127.0.0.1"_s;
    settings.TslPort = 8901;
    settings.TslTransport = TTslTransport::Udp;
    settings.TslProgram = TTslProgramSide::Right;
    QList<TCameraConfig> cameras = ReadCameras(ini);
    cameras[0].Tally = {{u" Cam 1"_s, u"Wide, left"_s, u"back\\slash"_s}, 7, 2};
    QVERIFY(WriteTallySettings(ini, settings).Ok());
    QVERIFY(WriteCameras(ini, cameras).Ok());
    const QByteArray written = ReadFile(FileName);
    QVERIFY(written.contains(Lines("; by hand\ntslPort=8901\n")));
    QVERIFY(
        written.contains(Lines("[camera.tally]\nsources=\\ Cam 1, Wide\\, left, back\\\\slash\n")));
    QVERIFY(!written.contains("obsPort"));
    const TIniFile reread(Path(FileName));
    QCOMPARE(ReadTallySettings(reread), settings);
    QCOMPARE(ReadCameras(reread), cameras);

    // Back to the defaults: the keys stay, saying so, rather than leaving the old values behind.
    cameras[0].Tally = {};
    QVERIFY(WriteTallySettings(ini, {}).Ok());
    QVERIFY(WriteCameras(ini, cameras).Ok());
    const TIniFile cleared(Path(FileName));
    QCOMPARE(ReadTallySettings(cleared), TTallySettings{});
    QCOMPARE(ReadCameras(cleared), cameras);
}

void TestConfig::tallyFollowsItsCamera() {
    // Camera 2 of three goes: camera 3's tally becomes camera 2's, and no
    // [camera3.tally] is left for a camera added later to inherit.
    TIniFile ini(Path(FileName));
    QList<TCameraConfig> cameras(3);
    for (int i = 0; i < 3; ++i) {
        cameras[i].Host = u"127.0.0.%1"_s.arg(i + 1);
        cameras[i].Tally = {{u"Source %1"_s.arg(i + 1)}, i + 1, 0};
    }
    QVERIFY(WriteCameras(ini, cameras).Ok());
    cameras.removeAt(1);
    QVERIFY(WriteCameras(ini, cameras).Ok());
    QCOMPARE(ReadCameras(ini), cameras);
    QVERIFY(!ReadFile(FileName).contains("[camera3"));
    QCOMPARE(ReadCameraTally(ini, 3), TCameraTally{});
}

void TestConfig::sourceList_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("empty") << QString() << QStringList{};
    QTest::newRow("blanks only") << u" \t "_s << QStringList{};
    QTest::newRow("empty names dropped") << u" , ,a,,"_s << QStringList{u"a"_s};
    QTest::newRow("blanks inside kept") << u"  Cam  2  "_s << QStringList{u"Cam  2"_s};
    QTest::newRow("escaped comma") << u"a\\,b,c"_s << QStringList{u"a,b"_s, u"c"_s};
    QTest::newRow("escaped blanks at the ends") << u"\\  x \\ "_s << QStringList{u"  x  "_s};
    QTest::newRow("escaped backslash") << u"a\\\\,b"_s << QStringList{u"a\\"_s, u"b"_s};
    QTest::newRow("lone backslash at the end") << u"a\\"_s << QStringList{u"a\\"_s};
    QTest::newRow("escaped letter") << u"\\a"_s << QStringList{u"a"_s};
    QTest::newRow("twice keeps the first place") << u"b,a,b"_s << QStringList{u"b"_s, u"a"_s};
    QTest::newRow("names differ in case") << u"Cam,cam"_s << QStringList{u"Cam"_s, u"cam"_s};
    QTest::newRow("not Latin") << u"Kamera \u017c\u00f3\u0142ta, \U0001F3A5"_s
                               << QStringList{u"Kamera \u017c\u00f3\u0142ta"_s, u"\U0001F3A5"_s};
}

void TestConfig::sourceList() {
    QFETCH(QString, stored);
    QFETCH(QStringList, names);
    QCOMPARE(TallySourceList(stored), names);
    // What is read, written, reads back the same, through the file too.
    const QString text = TallySourceListText(names);
    QCOMPARE(TallySourceList(text), names);
    TIniFile ini(Path(FileName));
    QList<TCameraConfig> cameras(2);
    cameras[1].Tally.Sources = names;
    QVERIFY(WriteCameras(ini, cameras).Ok());
    QCOMPARE(ReadCameras(TIniFile(Path(FileName))), cameras);
}
