/*
 * Checks the translation layer against fixed expectations: key lookup in a three-column table for
 * German, English and Polish, printf-style formatting with typed arguments and the text of its
 * errors, counted plural forms, the shown name of default presets, conversion between language
 * codes and the enumeration, the language-change callback, and system-language detection. Every
 * check sets the global CurrentLanguage, either directly or through SetLanguage, and then calls
 * one free function. Data-driven checks pair a _data method that builds named rows with a method
 * of the same name that fetches each row and compares. init resets both globals before each test
 * function, so one test's state cannot reach the next.
 */
#include "i18n.h"
#include "presetname.h"

#include <QTest>

#include <climits>

using TArgs = std::vector<TFormatArg>;
// Registering TArgs and TLanguage as metatypes lets them serve as QTest column types;
// QTest::addColumn and QFETCH need this for any type Qt does not already know.
Q_DECLARE_METATYPE(TArgs)
Q_DECLARE_METATYPE(TLanguage)

class TestI18n : public QObject {
    Q_OBJECT

private slots:
    void init();

    void table_data();
    void table();
    void untranslatedKey_data();
    void untranslatedKey();
    void languageOutsideTheEnumeration();
    void format_data();
    void format();
    void formatError_data();
    void formatError();
    void countedText_data();
    void countedText();
    void presetDisplayName_data();
    void presetDisplayName();
    void languageFromCode_data();
    void languageFromCode();
    void languageToCode_data();
    void languageToCode();
    void setLanguage_data();
    void setLanguage();
    void listenerEmptiesItself();
    void detectSeam_data();
    void detectSeam();
    void systemLanguage();
};

// Starts every test from German with no listener, so tests that call SetLanguage without choosing
// a starting language begin from a known one. Clearing OnLanguageChanged also drops any lambda an
// earlier test left behind that still refers to that test's locals.
void TestI18n::init() {
    CurrentLanguage = lngDE;
    OnLanguageChanged = {};
}

// One row per key, named after the key, with the expected bytes for each language; table compares
// Tr's result converted to UTF-8 against these bytes, which pins every character exactly.
void TestI18n::table_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("de");
    QTest::addColumn<QByteArray>("en");
    QTest::addColumn<QByteArray>("pl");

    // UTF-8 bytes spelled out, so that the source file's encoding cannot hide a fault.
    const auto row = [](const char *key, const char *de, const char *en, const char *pl) {
        // The key is both the row's data tag and its first column, so a failing row is reported
        // under the key it tests.
        QTest::newRow(key) << QString::fromUtf8(key) << QByteArray(de) << QByteArray(en)
                           << QByteArray(pl);
    };
    row("app.title", "Kamerasteuerung", "Camera control", "Sterowanie kamer\xc4\x85");
    row("main.presets", "Positionen", "Presets", "Pozycje");
    row("main.settings", "Einstellungen\xe2\x80\xa6", "Settings\xe2\x80\xa6",
        "Ustawienia\xe2\x80\xa6");
    row("main.fast", "Schnell", "Fast", "Szybko");
    // Tr returns placeholders such as %d untouched; only TrFmt fills them, so the table keeps the
    // raw directive text.
    row("main.preset.default", "Position %d", "Preset %d", "Pozycja %d");
    // A literal is split where an escape is followed by a letter from a to f, since \x takes every
    // hex digit that follows it and would otherwise swallow that letter into the escape.
    row("main.preset.store", "Aktuelle Position als %s speichern", "Store current position as %s",
        "Zapisz bie\xc5\xbc\xc4\x85"
        "c\xc4\x85 pozycj\xc4\x99 jako %s");
    row("main.link.untried", "Noch nicht versucht", "Not yet tried",
        "Jeszcze nie pr\xc3\xb3"
        "bowano");
    row("main.link.answering", "Kamera antwortet", "Camera answering", "Kamera odpowiada");
    row("main.link.noanswer", "Keine Antwort seit %s", "No answer since %s",
        "Brak odpowiedzi od %s");
    row("settings.title", "Einstellungen", "Settings", "Ustawienia");
    row("settings.hostname",
        "IP/Hostname der Kamera:", "Camera IP/hostname:", "IP/nazwa hosta kamery:");
    row("settings.presets", "Positionen:", "Presets:", "Pozycje:");
    row("settings.preset.row", "Position %d", "Preset %d", "Pozycja %d");
    row("settings.active", "aktiv", "active", "aktywna");
    row("settings.language", "Sprache:", "Language:", "J\xc4\x99zyk:");
    row("settings.ok", "OK", "OK", "OK");
    row("settings.cancel", "Abbrechen", "Cancel", "Anuluj");
    // Each language name reads the same in all three columns, so every language is listed in its
    // own words whatever language is current.
    row("language.de", "Deutsch", "Deutsch", "Deutsch");
    row("language.en", "English", "English", "English");
    row("language.pl", "Polski", "Polski", "Polski");
    row("config.notFile",
        "Datei \"%s\" konnte nicht gelesen werden: keine regul\xc3\xa4re Datei. Tellvane "
        "l\xc3\xa4sst sie unver\xc3\xa4ndert.",
        "Could not read file \"%s\": not a regular file. Tellvane leaves it unchanged.",
        "Nie mo\xc5\xbcna odczyta\xc4\x87 pliku \"%s\": to nie jest zwyk\xc5\x82y plik. Tellvane "
        "pozostawia go bez zmian.");
    row("config.tooLarge",
        "Datei \"%s\" konnte nicht gelesen werden: gr\xc3\xb6\xc3\x9f"
        "er als %d Bytes. Tellvane "
        "l\xc3\xa4sst sie unver\xc3\xa4ndert.",
        "Could not read file \"%s\": larger than %d bytes. Tellvane leaves it unchanged.",
        "Nie mo\xc5\xbcna odczyta\xc4\x87 pliku \"%s\": jest wi\xc4\x99kszy ni\xc5\xbc %d "
        "bajt\xc3\xb3w. Tellvane pozostawia go bez zmian.");
    row("config.notText",
        "Datei \"%s\" konnte nicht gelesen werden: kein UTF-8- oder UTF-16-Text. Tellvane "
        "l\xc3\xa4sst sie unver\xc3\xa4ndert.",
        "Could not read file \"%s\": not UTF-8 or UTF-16 text. Tellvane leaves it unchanged.",
        "Nie mo\xc5\xbcna odczyta\xc4\x87 pliku \"%s\": to nie jest tekst UTF-8 ani UTF-16. "
        "Tellvane pozostawia go bez zmian.");
    row("config.unreadable", "Datei \"%s\" konnte nicht gelesen werden",
        "Could not read file \"%s\"", "Nie mo\xc5\xbcna odczyta\xc4\x87 pliku \"%s\"");
    row("config.directoryNotCreated", "Verzeichnis \"%s\" konnte nicht angelegt werden",
        "Could not create directory \"%s\"", "Nie mo\xc5\xbcna utworzy\xc4\x87 katalogu \"%s\"");
    row("config.fileNotCreated", "Datei \"%s\" konnte nicht angelegt werden",
        "Could not create file \"%s\"", "Nie mo\xc5\xbcna utworzy\xc4\x87 pliku \"%s\"");
    row("config.fileNotWritten", "Datei \"%s\" konnte nicht geschrieben werden",
        "Could not write file \"%s\"", "Nie mo\xc5\xbcna zapisa\xc4\x87 pliku \"%s\"");
    row("settings.controller", "Gamecontroller", "Game controller", "Kontroler gier");
    row("settings.controller.enabled", "Aktiviert", "Enabled",
        "W\xc5\x82\xc4\x85"
        "czony");
    row("settings.controller.deadzone", "Totzone:", "Deadzone:", "Strefa martwa:");
    row("settings.controller.invert", "Neigung umkehren", "Invert tilt",
        "Odwr\xc3\xb3\xc4\x87 pochylenie");
    row("settings.controller.activeonly", "Nur wenn Tellvane das aktive Fenster ist",
        "Only while Tellvane is the active window", "Tylko gdy Tellvane jest aktywnym oknem");
    row("settings.controller.none", "Kein Controller verbunden", "No controller connected",
        "Brak pod\xc5\x82\xc4\x85"
        "czonego kontrolera");
    // The doubled %% stays doubled in Tr's output; TrFmt is what turns each pair into a single
    // percent sign, as the percent sign row of format_data shows.
    row("settings.controller.stick", "Stick: schwenken %d %%, neigen %d %%, Zoom %d %%",
        "Stick: pan %d %%, tilt %d %%, zoom %d %%",
        "Dr\xc4\x85\xc5\xbc"
        "ek: obr\xc3\xb3t %d %%, pochylenie %d %%, zoom %d %%");
    row("snapshot.tooLarge", "Kein Bild von der Kamera: Das Bild ist zu gro\xc3\x9f",
        "No picture from the camera: the picture is too large",
        "Brak obrazu z kamery: obraz jest za du\xc5\xbcy");
    row("snapshot.status", "Kein Bild von der Kamera: Antwort %d",
        "No picture from the camera: it answered %d", "Brak obrazu z kamery: odpowied\xc5\xba %d");
}

// Assigns CurrentLanguage directly rather than through SetLanguage, so no callback runs, and
// checks the row's three columns in turn.
void TestI18n::table() {
    QFETCH(QString, key);
    QFETCH(QByteArray, de);
    QFETCH(QByteArray, en);
    QFETCH(QByteArray, pl);

    CurrentLanguage = lngDE;
    QCOMPARE(Tr(key).toUtf8(), de);
    CurrentLanguage = lngEN;
    QCOMPARE(Tr(key).toUtf8(), en);
    CurrentLanguage = lngPL;
    QCOMPARE(Tr(key).toUtf8(), pl);
}

// Lookup is exact: a different case, a blank on either side, a trailing NUL or a mere prefix of a
// real key all miss. A miss returns the key itself, and an empty key gives an empty string.
void TestI18n::untranslatedKey_data() {
    QTest::addColumn<QString>("key");

    QTest::newRow("other case") << QStringLiteral("Main.Fast");
    QTest::newRow("empty") << QString();
    QTest::newRow("leading blank") << QStringLiteral(" main.fast");
    QTest::newRow("trailing blank") << QStringLiteral("main.fast ");
    // The NUL counts toward the QString's length, making the key ten characters long; a lookup
    // that compared only up to the first NUL would wrongly find main.fast.
    QTest::newRow("trailing NUL") << QString(QStringLiteral("main.fast") + QChar(0));
    QTest::newRow("prefix of a key") << QStringLiteral("main.fas");
    QTest::newRow("unknown") << QStringLiteral("main.unknown");
}

void TestI18n::untranslatedKey() {
    QFETCH(QString, key);

    CurrentLanguage = lngPL;
    QCOMPARE(Tr(key), key);
}

void TestI18n::languageOutsideTheEnumeration() {
    // A stray value stored directly must not index past the table's three columns.
    CurrentLanguage = static_cast<TLanguage>(3);
    // Both calls treat the stray value as German: the German text comes back and the code is de.
    QCOMPARE(Tr(QStringLiteral("main.fast")), QStringLiteral("Schnell"));
    QCOMPARE(LanguageToCode(CurrentLanguage), QStringLiteral("de"));
}

// TrFmt looks the key up first and then fills its directives from the arguments in order. A key
// missing from the table is used as the format itself, which lets later rows pass raw formats like
// %d. %d takes an integer, %s a text and %f a floating-point number printed with six decimals, so
// -0.125 becomes -0.125000.
void TestI18n::format_data() {
    QTest::addColumn<TLanguage>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<TArgs>("args");
    QTest::addColumn<QString>("expected");

    QTest::newRow("default name, German") << lngDE << QStringLiteral("main.preset.default")
                                          << TArgs{3} << QStringLiteral("Position 3");
    QTest::newRow("default name, English")
        << lngEN << QStringLiteral("main.preset.default") << TArgs{3} << QStringLiteral("Preset 3");
    QTest::newRow("default name, Polish") << lngPL << QStringLiteral("main.preset.default")
                                          << TArgs{3} << QStringLiteral("Pozycja 3");
    // The dialog's row label and the name beside it read alike.
    QTest::newRow("row label, English")
        << lngEN << QStringLiteral("settings.preset.row") << TArgs{0} << QStringLiteral("Preset 0");
    QTest::newRow("unknown key is its own format")
        << lngEN << QStringLiteral("no.such.key") << TArgs{1} << QStringLiteral("no.such.key");
    QTest::newRow("negative") << lngDE << QStringLiteral("%d") << TArgs{-42}
                              << QStringLiteral("-42");
    // INT_MIN is the one int whose magnitude does not fit in an int; the row expects all ten
    // digits after the minus sign.
    QTest::newRow("smallest int") << lngDE << QStringLiteral("%d") << TArgs{INT_MIN}
                                  << QStringLiteral("-2147483648");
    // Even with German current, 1234567 comes out without thousands separators, so the output does
    // not follow locale grouping.
    QTest::newRow("no grouping") << lngDE << QStringLiteral("%d") << TArgs{1234567}
                                 << QStringLiteral("1234567");
    // Three arguments meet one %d: 7 fills it, and the text and the double are dropped without an
    // error, unlike a missing argument, which throws.
    QTest::newRow("leftover arguments ignored")
        << lngEN << QStringLiteral("main.preset.default") << TArgs{7, QStringLiteral("x"), 1.5}
        << QStringLiteral("Preset 7");
    QTest::newRow("no directive, no arguments")
        << lngDE << QStringLiteral("main.fast") << TArgs{} << QStringLiteral("Schnell");
    // Each %% yields one percent sign, and the d after the second pair is plain text, so 100%% %%d
    // becomes 100% %d with no arguments used.
    QTest::newRow("percent sign") << lngDE << QStringLiteral("100%% %%d") << TArgs{}
                                  << QStringLiteral("100% %d");
    QTest::newRow("arguments in order")
        << lngDE << QStringLiteral("%s=%d (%f)") << TArgs{QStringLiteral("n"), 5, -0.125}
        << QStringLiteral("n=5 (-0.125000)");
    // The substituted argument is not scanned again: %d inside it stays literal and needs no
    // argument, and %1 is not treated as a QString::arg marker.
    QTest::newRow("text is not re-scanned")
        << lngDE << QStringLiteral("[%s]") << TArgs{QStringLiteral("%d %1")}
        << QStringLiteral("[%d %1]");
}

void TestI18n::format() {
    QFETCH(TLanguage, language);
    QFETCH(QString, key);
    QFETCH(TArgs, args);
    QFETCH(QString, expected);

    CurrentLanguage = language;
    QCOMPARE(TrFmt(key, args), expected);
}

// Each row gives the exact message of TFormatError. Positions count from 0 at the offending
// percent sign: in Preset %d the P is 0 and the % is 7, and in %d-%d the second % is at 3. A type
// mismatch names the argument counting from 1. An unknown directive quotes the percent sign and
// the one character after it, which is why %5d is reported as %5. A percent sign that ends the
// format is reported without a position.
void TestI18n::formatError_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<TArgs>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing argument") << QStringLiteral("Preset %d") << TArgs{}
                                      << QStringLiteral("Format \"Preset %d\": no argument for "
                                                        "\"%d\" at position 7");
    QTest::newRow("second argument missing")
        << QStringLiteral("%d-%d") << TArgs{1}
        << QStringLiteral("Format \"%d-%d\": no argument for \"%d\" at position 3");
    QTest::newRow("text for %d")
        << QStringLiteral("%d") << TArgs{QStringLiteral("3")}
        << QStringLiteral("Format \"%d\": \"%d\" at position 0 does not take a text (argument 1)");
    QTest::newRow("double for %d") << QStringLiteral("%d") << TArgs{3.0}
                                   << QStringLiteral("Format \"%d\": \"%d\" at position 0 does not "
                                                     "take a floating-point number (argument 1)");
    QTest::newRow("integer for %s")
        << QStringLiteral("%s") << TArgs{3}
        << QStringLiteral("Format \"%s\": \"%s\" at position 0 does not take an integer "
                          "(argument 1)");
    QTest::newRow("unknown directive")
        << QStringLiteral("%x") << TArgs{3}
        << QStringLiteral("Format \"%x\": unknown directive \"%x\" at position 0");
    QTest::newRow("width is not supported")
        << QStringLiteral("%5d") << TArgs{3}
        << QStringLiteral("Format \"%5d\": unknown directive \"%5\" at position 0");
    QTest::newRow("lone percent at the end")
        << QStringLiteral("50%") << TArgs{}
        << QStringLiteral("Format \"50%\": \"%\" at the end has no directive");
}

// QFAIL is reached only if TrFmt returns normally; the message is read from what() as UTF-8 and
// must match the row in full.
void TestI18n::formatError() {
    QFETCH(QString, format);
    QFETCH(TArgs, args);
    QFETCH(QString, message);

    // The format comes in as a key the table lacks, the way a wrong caller would pass it.
    try {
        TrFmt(format, args);
        QFAIL("no TFormatError");
    } catch (const TFormatError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
}

// TrCount picks the plural form from the count. German and English use the singular for 1 only, so
// 0 and 21 take the plural. The Polish rows use the one form for 1 only, the few form when the
// last digit is 2 to 4 and the last two digits are not 12 to 14, and the many form otherwise: 22
// and 122 end in 2 but not in 12, so they take few; 112 ends in 12, so many; 21 and 0 fall to
// many.
void TestI18n::countedText_data() {
    QTest::addColumn<TLanguage>("language");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray de = " nicht gesendet: Die Kamera hat nicht geantwortet";
    const QByteArray en = " not sent: the camera did not answer";
    // The three Polish endings share this clause and differ only in the words before it.
    const QByteArray pl = " kamera nie odpowiedzia\xc5\x82"
                          "a";
    const QByteArray plOne = " polecenie nie zosta\xc5\x82o wys\xc5\x82"
                             "ane:" +
                             pl;
    const QByteArray plFew = " polecenia nie zosta\xc5\x82y wys\xc5\x82"
                             "ane:" +
                             pl;
    const QByteArray plMany = " polece\xc5\x84 nie zosta\xc5\x82o wys\xc5\x82"
                              "anych:" +
                              pl;
    QTest::newRow("de 1") << lngDE << 1 << "1 Befehl" + de;
    QTest::newRow("de 2") << lngDE << 2 << "2 Befehle" + de;
    QTest::newRow("de 0") << lngDE << 0 << "0 Befehle" + de;
    QTest::newRow("en 1") << lngEN << 1 << "1 command" + en;
    QTest::newRow("en 2") << lngEN << 2 << "2 commands" + en;
    QTest::newRow("en 21") << lngEN << 21 << "21 commands" + en;
    QTest::newRow("pl 1") << lngPL << 1 << "1" + plOne;
    QTest::newRow("pl 2") << lngPL << 2 << "2" + plFew;
    QTest::newRow("pl 4") << lngPL << 4 << "4" + plFew;
    QTest::newRow("pl 5") << lngPL << 5 << "5" + plMany;
    QTest::newRow("pl 11") << lngPL << 11 << "11" + plMany;
    QTest::newRow("pl 12") << lngPL << 12 << "12" + plMany;
    QTest::newRow("pl 14") << lngPL << 14 << "14" + plMany;
    QTest::newRow("pl 21") << lngPL << 21 << "21" + plMany;
    QTest::newRow("pl 22") << lngPL << 22 << "22" + plFew;
    QTest::newRow("pl 24") << lngPL << 24 << "24" + plFew;
    QTest::newRow("pl 25") << lngPL << 25 << "25" + plMany;
    QTest::newRow("pl 101") << lngPL << 101 << "101" + plMany;
    QTest::newRow("pl 112") << lngPL << 112 << "112" + plMany;
    QTest::newRow("pl 122") << lngPL << 122 << "122" + plFew;
    QTest::newRow("pl 0") << lngPL << 0 << "0" + plMany;
}

// The key main.notsent is not among table_data's rows; TrCount puts the number in front of the
// chosen form, as every expected value starts with the count.
void TestI18n::countedText() {
    QFETCH(TLanguage, language);
    QFETCH(int, count);
    QFETCH(QByteArray, expected);
    CurrentLanguage = language;
    QCOMPARE(TrCount(QStringLiteral("main.notsent"), count).toUtf8(), expected);
}

// A stored name equal to the default name of the same index in any of the three languages is shown
// as the current language's default: Position 3 at index 3 becomes Preset 3 in English. Anything
// else is shown as stored, including another index's default, a different case, a trailing blank
// and an empty name.
void TestI18n::presetDisplayName_data() {
    QTest::addColumn<TLanguage>("language");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");

    QTest::newRow("German default in English")
        << lngEN << 3 << QStringLiteral("Position 3") << QStringLiteral("Preset 3");
    QTest::newRow("German default in Polish")
        << lngPL << 3 << QStringLiteral("Position 3") << QStringLiteral("Pozycja 3");
    QTest::newRow("English default in German")
        << lngDE << 0 << QStringLiteral("Preset 0") << QStringLiteral("Position 0");
    QTest::newRow("Polish default in English")
        << lngEN << 9 << QStringLiteral("Pozycja 9") << QStringLiteral("Preset 9");
    QTest::newRow("own default stays")
        << lngEN << 5 << QStringLiteral("Preset 5") << QStringLiteral("Preset 5");
    QTest::newRow("own name kept")
        << lngEN << 3 << QStringLiteral("Altar") << QStringLiteral("Altar");
    // Another preset's default is a name the user chose for this one.
    QTest::newRow("another preset's default kept")
        << lngEN << 3 << QStringLiteral("Position 4") << QStringLiteral("Position 4");
    QTest::newRow("differs in case")
        << lngEN << 3 << QStringLiteral("position 3") << QStringLiteral("position 3");
    QTest::newRow("with a trailing blank")
        << lngEN << 3 << QStringLiteral("Position 3 ") << QStringLiteral("Position 3 ");
    // An empty stored name is not replaced by a default.
    QTest::newRow("empty stays empty") << lngEN << 3 << QString() << QString();
}

void TestI18n::presetDisplayName() {
    QFETCH(TLanguage, language);
    QFETCH(int, index);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    CurrentLanguage = language;
    QCOMPARE(PresetDisplayName(index, stored), expected);
}

// Every row fits a case-insensitive match on the first two letters: EN, en_GB, English and eN-us
// give English, and Pl, pl_PL and plk give Polish. Polski starts with po and a leading blank
// shifts the letters, so both fall back to German, as do an empty code, a single letter and fr.
void TestI18n::languageFromCode_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<TLanguage>("expected");

    QTest::newRow("EN") << QStringLiteral("EN") << lngEN;
    QTest::newRow("en_GB") << QStringLiteral("en_GB") << lngEN;
    QTest::newRow("English") << QStringLiteral("English") << lngEN;
    QTest::newRow("eN-us") << QStringLiteral("eN-us") << lngEN;
    QTest::newRow("Pl") << QStringLiteral("Pl") << lngPL;
    QTest::newRow("pl_PL") << QStringLiteral("pl_PL") << lngPL;
    QTest::newRow("plk") << QStringLiteral("plk") << lngPL;
    QTest::newRow("de") << QStringLiteral("de") << lngDE;
    QTest::newRow("empty") << QString() << lngDE;
    QTest::newRow("one letter") << QStringLiteral("e") << lngDE;
    QTest::newRow("fr") << QStringLiteral("fr") << lngDE;
    QTest::newRow("Polski") << QStringLiteral("Polski") << lngDE;
    QTest::newRow("leading blank") << QStringLiteral(" en") << lngDE;
    // Only A to Z fold: fullwidth letters lower-case to fullwidth, not to ASCII.
    QTest::newRow("fullwidth EN") << QStringLiteral("\uff25\uff2e") << lngDE;
}

void TestI18n::languageFromCode() {
    QFETCH(QString, code);
    QFETCH(TLanguage, expected);

    QCOMPARE(LanguageFromCode(code), expected);
}

void TestI18n::languageToCode_data() {
    QTest::addColumn<TLanguage>("language");
    QTest::addColumn<QString>("code");

    QTest::newRow("German") << lngDE << QStringLiteral("de");
    QTest::newRow("English") << lngEN << QStringLiteral("en");
    QTest::newRow("Polish") << lngPL << QStringLiteral("pl");
}

// Besides the fixed codes, the round trip through LanguageFromCode must return the same language,
// so each written code is read back unchanged.
void TestI18n::languageToCode() {
    QFETCH(TLanguage, language);
    QFETCH(QString, code);

    QCOMPARE(LanguageToCode(language), code);
    QCOMPARE(LanguageFromCode(LanguageToCode(language)), language);
}

// OnLanguageChanged runs once, and only when the language really changes and a listener is set;
// setting the current language again, German or not, calls nothing.
void TestI18n::setLanguage_data() {
    QTest::addColumn<TLanguage>("from");
    QTest::addColumn<TLanguage>("to");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<int>("calls");

    QTest::newRow("same language") << lngDE << lngDE << true << 0;
    QTest::newRow("same language, not German") << lngPL << lngPL << true << 0;
    QTest::newRow("other language") << lngDE << lngEN << true << 1;
    QTest::newRow("back to German") << lngPL << lngDE << true << 1;
    QTest::newRow("no listener") << lngDE << lngPL << false << 0;
}

void TestI18n::setLanguage() {
    QFETCH(TLanguage, from);
    QFETCH(TLanguage, to);
    QFETCH(bool, listening);
    QFETCH(int, calls);

    CurrentLanguage = from;
    int called = 0;
    // seen starts at the old language, so for rows that change the language the last check fails
    // unless the listener ran after CurrentLanguage took the new value.
    TLanguage seen = from;
    if (listening) {
        // The lambda captures called and seen by reference; they end with this test, and init
        // empties the slot before the next one.
        OnLanguageChanged = [&] {
            ++called;
            seen = CurrentLanguage;
        };
    }
    SetLanguage(to);
    QCOMPARE(CurrentLanguage, to);
    QCOMPARE(called, calls);
    if (calls > 0)
        QCOMPARE(seen, to);
}

void TestI18n::listenerEmptiesItself() {
    // The main window empties the slot while tearing down; a listener may do the same.
    int called = 0;
    OnLanguageChanged = [&] {
        ++called;
        OnLanguageChanged = {};
    };
    // The first call changes German, set by init, to English and runs the listener, which empties
    // the slot; the second call finds no listener, so called stays at 1.
    SetLanguage(lngEN);
    SetLanguage(lngPL);
    QCOMPARE(called, 1);
    QVERIFY(!OnLanguageChanged);
}

// DetectSystemLanguage takes a full locale identifier and a fallback code. The full identifier
// decides when it is given, even against a fallback naming another language; otherwise the
// fallback is read, three-letter codes like ENU included. Nothing usable, or an unsupported
// language like fr, gives German.
void TestI18n::detectSeam_data() {
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<TLanguage>("expected");

    QTest::newRow("fallback only, pl") << QString() << QStringLiteral("pl") << lngPL;
    QTest::newRow("nothing told") << QString() << QString() << lngDE;
    QTest::newRow("en_US") << QStringLiteral("en_US") << QString() << lngEN;
    QTest::newRow("full identifier wins")
        << QStringLiteral("de_DE") << QStringLiteral("en") << lngDE;
    QTest::newRow("three-letter fallback") << QString() << QStringLiteral("ENU") << lngEN;
    QTest::newRow("other language") << QStringLiteral("fr_FR") << QStringLiteral("fr") << lngDE;
}

void TestI18n::detectSeam() {
    QFETCH(QString, full);
    QFETCH(QString, fallback);
    QFETCH(TLanguage, expected);

    QCOMPARE(DetectSystemLanguage(full, fallback), expected);
}

// Only the four listed LC_ALL values have a known answer; under any other value the test is
// skipped rather than failed. French and the C locale both map to German.
void TestI18n::systemLanguage() {
    // CTest starts this test under several LC_ALL values; the machine's own locale stays as it is.
    const QString locale = qEnvironmentVariable("LC_ALL");
    const QHash<QString, TLanguage> expected{
        {QStringLiteral("pl_PL.UTF-8"), lngPL},
        {QStringLiteral("en_GB.UTF-8"), lngEN},
        {QStringLiteral("fr_FR.UTF-8"), lngDE},
        {QStringLiteral("C"), lngDE},
    };
    if (!expected.contains(locale))
        QSKIP("runs under one of the LC_ALL values the test registration sets");
    QCOMPARE(DetectSystemLanguage(), expected.value(locale));
}

// Runs the tests with a QCoreApplication and no GUI; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestI18n)
#include "tst_i18n.moc"
