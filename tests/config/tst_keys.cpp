// The key table: what a missing key reads as, what a number out of its range
// reads as, and how the readers and writers above it report.
#include "tst_config.h"

#include "controllerconfig.h"
#include "i18n.h"
#include "inifailuretext.h"
#include "padspeeds.h"
#include "placementconfig.h"
#include "settings.h"

#include <QDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString FileName = u"config.ini"_s;

// What the readers above the table make of a file: every number they clamp.
QMap<QString, int> ReadNumbers(const TIniFile &ini) {
    const TPadSpeeds speeds = ReadPadSpeeds(ini);
    return {{u"panSlow"_s, speeds.Slow.Pan},
            {u"tiltSlow"_s, speeds.Slow.Tilt},
            {u"zoomSlow"_s, speeds.Slow.Zoom},
            {u"panFast"_s, speeds.Fast.Pan},
            {u"tiltFast"_s, speeds.Fast.Tilt},
            {u"zoomFast"_s, speeds.Fast.Zoom},
            {u"deadzone"_s, ReadControllerSettings(ini).Stick.DeadzonePercent}};
}
} // namespace

void TestConfig::emptyFileReadsDefaults() {
    const TIniFile ini(Path(FileName));
    // The defaults the camera and the controller start with when there is no file at all.
    QCOMPARE(ReadPadSpeeds(ini), TPadSpeeds{});
    const TControllerSettings controller = ReadControllerSettings(ini);
    const TControllerSettings fresh;
    QCOMPARE(controller.Enabled, fresh.Enabled);
    QCOMPARE(controller.ActiveWindowOnly, fresh.ActiveWindowOnly);
    QCOMPARE(controller.Stick.DeadzonePercent, fresh.Stick.DeadzonePercent);
    QCOMPARE(controller.Stick.InvertTilt, fresh.Stick.InvertTilt);
    for (const QString &name : ButtonNames() + QStringList{LeftTriggerName, RightTriggerName})
        QCOMPARE(controller.Stick.Actions.value(name), fresh.Stick.Actions.value(name));
    // The defaults README documents.
    const QMap<QString, int> numbers{{u"panSlow"_s, 3},  {u"tiltSlow"_s, 2},  {u"zoomSlow"_s, 2},
                                     {u"panFast"_s, 12}, {u"tiltFast"_s, 10}, {u"zoomFast"_s, 6},
                                     {u"deadzone"_s, 15}};
    QCOMPARE(ReadNumbers(ini), numbers);
    QCOMPARE(ReadSetting(ini, Settings::SelectedCamera), 1);
    QCOMPARE(ReadSetting(ini, Settings::CameraHost), DefaultCameraHost);
    QCOMPARE(ReadSetting(ini, Settings::PresetEnabled), true);
    QCOMPARE(ReadSetting(ini, Settings::MorePresetEnabled), false);
    QCOMPARE(ReadSetting(ini, Settings::PreviewShown), false);
    QVERIFY(!ReadWindowPlacement(ini, {1, 2, 3, 4}));
}

void TestConfig::outOfRangeClamps_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("expected");

    const auto speed = [](const char *name, const char *key, const char *stored, int expected) {
        QTest::newRow(name) << u"speeds"_s << QString::fromLatin1(key)
                            << QString::fromLatin1(stored) << expected;
    };
    speed("pan slow below", "panSlow", "0", 1);
    speed("pan slow at the top", "panSlow", "24", 24);
    speed("pan fast above", "panFast", "25", 24);
    speed("tilt slow below", "tiltSlow", "-3", 1);
    speed("tilt fast above", "tiltFast", "21", 20);
    speed("zoom slow at the bottom", "zoomSlow", "0", 0);
    speed("zoom slow below", "zoomSlow", "-1", 0);
    speed("zoom fast above", "zoomFast", "8", 7);
    speed("largest integer", "panFast", "2147483647", 24);
    speed("smallest integer", "tiltFast", "-2147483648", 1);
    // Not a 32-bit integer: the default, not an end.
    speed("past 32 bits", "panSlow", "2147483648", 3);
    speed("not a number", "zoomFast", "fast", 6);
    QTest::newRow("deadzone above") << u"controller"_s << u"deadzone"_s << u"51"_s << 50;
    QTest::newRow("deadzone below") << u"controller"_s << u"deadzone"_s << u"-1"_s << 0;
    QTest::newRow("deadzone at the top") << u"controller"_s << u"deadzone"_s << u"50"_s << 50;
}

void TestConfig::outOfRangeClamps() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(int, expected);
    WriteFile(FileName, (u'[' + section + u"]\n"_s + key + u'=' + stored + u'\n').toUtf8());
    const TIniFile ini(Path(FileName));
    const QMap<QString, int> numbers = ReadNumbers(ini);
    QCOMPARE(numbers.value(key, -100), expected);
    // The other keys keep their defaults.
    QMap<QString, int> others = numbers;
    others.remove(key);
    QMap<QString, int> defaults = ReadNumbers(TIniFile(Path(u"none.ini"_s)));
    defaults.remove(key);
    QCOMPARE(others, defaults);
}

void TestConfig::batchReportsOnce() {
    // Written values read back, each write of a batch in one replacement.
    const TPadSpeeds speeds{{24, 20, 0, 2}, {1, 1, 7, 5}};
    TControllerSettings controller;
    controller.Enabled = false;
    controller.ActiveWindowOnly = true;
    controller.Stick.DeadzonePercent = 50;
    controller.Stick.InvertTilt = true;
    {
        TIniFile ini(Path(FileName));
        QVERIFY(WritePadSpeeds(ini, speeds).Ok());
        QVERIFY(WriteControllerSettings(ini, controller).Ok());
        QVERIFY(WriteWindowPlacement(ini, {-10, 20, 640, 480}, true).Ok());
    }
    const TIniFile reread(Path(FileName));
    QCOMPARE(ReadPadSpeeds(reread), speeds);
    const TControllerSettings read = ReadControllerSettings(reread);
    QCOMPARE(read.Enabled, false);
    QCOMPARE(read.ActiveWindowOnly, true);
    QCOMPARE(read.Stick.DeadzonePercent, 50);
    QCOMPARE(read.Stick.InvertTilt, true);
    const std::optional<TStoredPlacement> placement = ReadWindowPlacement(reread, {});
    QVERIFY(placement);
    QCOMPARE(QRect(placement->Left, placement->Top, placement->Width, placement->Height),
             QRect(-10, 20, 640, 480));
    QVERIFY(placement->Maximized);
    QVERIFY(placement->WidthStored);

    // A batch that cannot reach the disk says so once, and keeps nothing of it.
    WriteFile(u"blocker"_s, "not a directory");
    const QString directory = Path(u"blocker/Tellvane"_s);
    TIniFile blocked(directory + u"/config.ini"_s);
    const TIniFailure expected{
        TIniFailure::TKind::DirectoryNotCreated, QDir::toNativeSeparators(directory), {}};
    int batches = 0;
    const TWriteResult result = WriteBatch(blocked, [&](TSettingsBatch &batch) {
        ++batches;
        WritePadSpeeds(batch, speeds);
        WriteControllerSettings(batch, controller);
    });
    QCOMPARE(batches, 1);
    QCOMPARE(result.Failure, expected);
    QCOMPARE(WritePadSpeeds(blocked, speeds).Failure, expected);
    QCOMPARE(ReadPadSpeeds(blocked), TPadSpeeds{});
    QCOMPARE(ReadControllerSettings(blocked).Enabled, true);
}

void TestConfig::failureWords_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("expected");

    using TKind = TIniFailure::TKind;
    QTest::newRow("none") << int(lngEN) << int(TKind::None) << QString() << QString();
    QTest::newRow("unreadable, German")
        << int(lngDE) << int(TKind::Unreadable) << u"Permission denied"_s
        << u"Datei \"/c/config.ini\" konnte nicht gelesen werden: Permission denied"_s;
    QTest::newRow("not a file, English")
        << int(lngEN) << int(TKind::NotFile) << QString()
        << u"Could not read file \"/c/config.ini\": not a regular file. Tellvane leaves it "
           u"unchanged."_s;
    QTest::newRow("too large, English")
        << int(lngEN) << int(TKind::TooLarge) << QString()
        << u"Could not read file \"/c/config.ini\": larger than 1048576 bytes. Tellvane leaves "
           u"it unchanged."_s;
    QTest::newRow("directory, Polish")
        << int(lngPL) << int(TKind::DirectoryNotCreated) << QString()
        << u"Nie mo\u017cna utworzy\u0107 katalogu \"/c/config.ini\""_s;
    QTest::newRow("not created, English")
        << int(lngEN) << int(TKind::FileNotCreated) << u"Read-only file system"_s
        << u"Could not create file \"/c/config.ini\": Read-only file system"_s;
    QTest::newRow("not written, German, no reason")
        << int(lngDE) << int(TKind::FileNotWritten) << QString()
        << u"Datei \"/c/config.ini\" konnte nicht geschrieben werden"_s;
}

void TestConfig::failureWords() {
    QFETCH(int, language);
    QFETCH(int, kind);
    QFETCH(QString, reason);
    QFETCH(QString, expected);
    CurrentLanguage = TLanguage(language);
    QCOMPARE(IniFailureText({TIniFailure::TKind(kind), u"/c/config.ini"_s, reason}), expected);
}
