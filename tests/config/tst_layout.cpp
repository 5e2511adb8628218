// What the file's text means when read, and what it looks like when written.

#include "tst_config.h"

#include "config.h"
#include "inifile.h"
#include "initext.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTest>

#include <climits>

namespace {

const QString FileName = QStringLiteral("config.ini");

// One write of the table's sequences; an invalid value stands for Flush.
struct TWrite {
    QString Section;
    QString Key;
    QVariant Value;
};
using TWrites = QList<TWrite>;

void Apply(TIniFile &ini, const TWrite &write) {
    switch (write.Value.typeId()) {
    case QMetaType::Int:
        QVERIFY(ini.WriteInteger(write.Section, write.Key, write.Value.toInt()).Ok());
        break;
    case QMetaType::Bool:
        QVERIFY(ini.WriteBool(write.Section, write.Key, write.Value.toBool()).Ok());
        break;
    case QMetaType::QString:
        QVERIFY(ini.WriteString(write.Section, write.Key, write.Value.toString()).Ok());
        break;
    default:
        QVERIFY(ini.Flush().Ok());
    }
}

TWrite Text(const char *section, const char *key, const QString &value) {
    return {QString::fromUtf8(section), QString::fromUtf8(key), value};
}

const TWrite Flush{};

QByteArray Utf16(QStringConverter::Encoding encoding, const QString &text) {
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

} // namespace

Q_DECLARE_METATYPE(TWrites)

void TestConfig::readText_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QString def = QStringLiteral("<default>");
    const auto row = [](const char *name, const QByteArray &file, const char *section,
                        const char *key, const QString &expected) {
        QTest::newRow(name) << file << QString::fromUtf8(section) << QString::fromUtf8(key)
                            << expected;
    };
    const auto value = [](const char *text) {
        return QString::fromUtf8(text);
    };

    row("capital names in the file", "[Camera]\nHOST=cam1\n", "camera", "host", value("cam1"));
    row("capital names in the lookup", "[camera]\nhost=cam1\n", "CAMERA", "Host", value("cam1"));
    row("only A-Z fold", "[kamera\xc3\x84]\nx=1\n", "kamera\xc3\xa4", "x", def);
    row("empty value is not the default", "[camera]\nhost=\n", "camera", "host", QString());
    row("missing key", "[camera]\nport=80\n", "camera", "host", def);
    row("missing section", "[ui]\nhost=cam1\n", "camera", "host", def);
    row("empty file", "", "camera", "host", def);
    row("control characters and blanks trimmed",
        " \t[camera]\x01 \n \thost \t=\t cam1 \x1f\x7f \x02\r\n", "camera", "host",
        value("cam1 \x1f\x7f"));
    row("no-break space is no blank", "[camera]\nhost=\xc2\xa0x\n", "camera", "host",
        value("\xc2\xa0x"));
    row("blanks inside the brackets are the name", "[ camera ]\nhost=x\n", "camera", "host", def);
    row("name with its blanks", "[ camera ]\nhost=x\n", " camera ", "host", value("x"));
    row("split at the first equals sign", "[s]\nk = = v=w\n", "s", "k", value("= v=w"));
    row("# starts a key, not a comment", "[camera]\n#host=other\nhost=cam1\n", "camera", "#host",
        value("other"));
    row("#host is not host", "[camera]\n#host=other\n", "camera", "host", def);
    row("; starts a comment", "[camera]\n;host=other\n", "camera", ";host", def);
    row("first of two keys", "[camera]\nhost=first\nHOST=second\n", "camera", "host",
        value("first"));
    row("first of two sections", "[camera]\nport=1\n[CAMERA]\nhost=second\n", "camera", "host",
        def);
    row("double quotes removed", "[p]\nname=\"x\"\n", "p", "name", value("x"));
    row("single quotes removed, blanks inside kept", "[p]\nname=' x '\n", "p", "name",
        value(" x "));
    row("mismatched quotes kept", "[p]\nname='x\"\n", "p", "name", value("'x\""));
    row("lone quote kept", "[p]\nname=\"\n", "p", "name", value("\""));
    row("empty quotes", "[p]\nname=''\n", "p", "name", QString());
    row("one pair only", "[p]\nname=''x''\n", "p", "name", value("'x'"));
    row("CR LF", "[camera]\r\nhost=cam1\r\n", "camera", "host", value("cam1"));
    row("lone CR", "[camera]\rhost=cam1\r", "camera", "host", value("cam1"));
    row("no line break at the end", "[camera]\nhost=cam1", "camera", "host", value("cam1"));
    row("key before the first header", "host=cam1\n[camera]\n", "camera", "host", def);
    row("line without equals sign", "[camera]\nhost\n", "camera", "host", def);
    row("UTF-8", "[camera]\nhost=kamera\xc4\x85\n", "camera", "host", value("kamera\xc4\x85"));
    row("UTF-8 with mark", "\xef\xbb\xbf[camera]\nhost=kamera\xc4\x85\n", "camera", "host",
        value("kamera\xc4\x85"));
    row("UTF-16 LE",
        "\xff\xfe" + Utf16(QStringConverter::Utf16LE, value("[camera]\nhost=\xc4\x85")), "camera",
        "host", value("\xc4\x85"));
    row("UTF-16 BE",
        "\xfe\xff" + Utf16(QStringConverter::Utf16BE, value("[camera]\nhost=\xc4\x85")), "camera",
        "host", value("\xc4\x85"));
}

void TestConfig::readText() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    WriteFile(FileName, file);
    const TIniFile ini(Path(FileName));
    QCOMPARE(ini.ReadString(section, key, QStringLiteral("<default>")), expected);
}

void TestConfig::readInteger_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("expected");

    const int def = 640;
    QTest::newRow("negative") << QByteArray("-5") << -5;
    QTest::newRow("plus sign") << QByteArray("+7") << 7;
    QTest::newRow("leading zeros") << QByteArray("007") << 7;
    QTest::newRow("blanks trimmed") << QByteArray(" \t42 ") << 42;
    QTest::newRow("largest") << QByteArray("2147483647") << INT_MAX;
    QTest::newRow("smallest") << QByteArray("-2147483648") << INT_MIN;
    QTest::newRow("overflow") << QByteArray("2147483648") << def;
    QTest::newRow("underflow") << QByteArray("-2147483649") << def;
    QTest::newRow("abc") << QByteArray("abc") << def;
    QTest::newRow("empty") << QByteArray() << def;
    QTest::newRow("trailing letters") << QByteArray("12abc") << def;
    QTest::newRow("hexadecimal") << QByteArray("0x10") << def;
    QTest::newRow("fraction") << QByteArray("1.5") << def;
    QTest::newRow("grouped") << QByteArray("1 000") << def;
    QTest::newRow("sign only") << QByteArray("-") << def;
    QTest::newRow("quoted") << QByteArray("\"5\"") << def;
    QTest::newRow("Arabic-Indic digit") << QByteArray("\xd9\xa3") << def;
}

void TestConfig::readInteger() {
    QFETCH(QByteArray, stored);
    QFETCH(int, expected);

    WriteFile(FileName, "[ui.mainform]\nwidth=" + stored + "\n");
    const TIniFile ini(Path(FileName));
    QCOMPARE(ini.ReadInteger(QStringLiteral("ui.mainform"), QStringLiteral("width"), 640),
             expected);
    QCOMPARE(ini.ReadInteger(QStringLiteral("ui.mainform"), QStringLiteral("height"), -1), -1);
}

void TestConfig::readFlag_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("withDefaultTrue");
    QTest::addColumn<bool>("withDefaultFalse");

    QTest::newRow("empty") << QByteArray() << true << false;
    QTest::newRow("blanks only") << QByteArray("  ") << true << false;
    QTest::newRow("0") << QByteArray("0") << false << false;
    QTest::newRow("true") << QByteArray("true") << false << false;
    QTest::newRow("yes") << QByteArray("yes") << false << false;
    QTest::newRow("on") << QByteArray("on") << false << false;
    QTest::newRow("1") << QByteArray("1") << true << true;
    QTest::newRow("1x") << QByteArray("1x") << true << true;
    QTest::newRow("10") << QByteArray("10") << true << true;
    QTest::newRow("quoted 1") << QByteArray("\"1\"") << false << false;
}

void TestConfig::readFlag() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, withDefaultTrue);
    QFETCH(bool, withDefaultFalse);

    WriteFile(FileName, "[preset0]\nenabled=" + stored + "\n");
    const TIniFile ini(Path(FileName));
    QCOMPARE(ini.ReadBool(QStringLiteral("preset0"), QStringLiteral("enabled"), true),
             withDefaultTrue);
    QCOMPARE(ini.ReadBool(QStringLiteral("preset0"), QStringLiteral("enabled"), false),
             withDefaultFalse);
    QCOMPARE(ini.ReadBool(QStringLiteral("preset1"), QStringLiteral("enabled"), true), true);
}

void TestConfig::sectionHasKeys_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("expected");

    QTest::newRow("one key") << QByteArray("[ui.mainform]\nleft=1\n") << true;
    QTest::newRow("empty value is a key") << QByteArray("[UI.MainForm]\nleft=\n") << true;
    QTest::newRow("comment only") << QByteArray("[ui.mainform]\n; left=1\n") << false;
    QTest::newRow("header only") << QByteArray("[ui.mainform]\n[ui]\nleft=1\n") << false;
    QTest::newRow("line without equals sign") << QByteArray("[ui.mainform]\nleft\n") << false;
    QTest::newRow("missing") << QByteArray("[ui]\nleft=1\n") << false;
    QTest::newRow("keys only in the second occurrence")
        << QByteArray("[ui.mainform]\n[ui.mainform]\nleft=1\n") << false;
}

void TestConfig::sectionHasKeys() {
    QFETCH(QByteArray, file);
    QFETCH(bool, expected);

    WriteFile(FileName, file);
    const TIniFile ini(Path(FileName));
    QCOMPARE(ini.SectionHasKeys(QStringLiteral("ui.mainform")), expected);
}

void TestConfig::write_data() {
    QTest::addColumn<QByteArray>("before"); // null: no file
    QTest::addColumn<TWrites>("writes");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("first write creates the file")
        << QByteArray() << TWrites{Text("camera", "host", QStringLiteral("cam"))}
        << QByteArray("[camera]\nhost=cam\n");
    QTest::newRow("no blanks around equals sign in what is written, lines not written kept")
        << QByteArray("[camera]\nhost = a\nport\t=  80\n")
        << TWrites{Text("camera", "host", QStringLiteral("b"))}
        << QByteArray("[camera]\nhost=b\nport\t=  80\n");
    QTest::newRow("new key at the end of its section")
        << QByteArray("[camera]\nhost=a\n; end of camera\n\n[ui]\nlanguage=de\n")
        << TWrites{{QStringLiteral("camera"), QStringLiteral("port"), 80}}
        << QByteArray("[camera]\nhost=a\n; end of camera\nport=80\n\n[ui]\nlanguage=de\n");
    QTest::newRow("new section at the end")
        << QByteArray("[a]\nx=1\n") << TWrites{Text("b", "y", QStringLiteral("2"))}
        << QByteArray("[a]\nx=1\n\n[b]\ny=2\n");
    QTest::newRow("comments and a foreign section stay in place")
        << QByteArray("; made by hand\n[camera]\n; the camera\nhost=a\n[mine]\nfoo = bar\n"
                      "; note\n[ui]\nlanguage=en\n")
        << TWrites{Text("camera", "host", QStringLiteral("b")),
                   Text("ui", "language", QStringLiteral("pl"))}
        << QByteArray("; made by hand\n[camera]\n; the camera\nhost=b\n[mine]\nfoo = bar\n"
                      "; note\n[ui]\nlanguage=pl\n");
    QTest::newRow("text before the first header and lines without equals sign")
        << QByteArray("loose text\nk = v\n[camera]\nnot a key\nhost=a\n")
        << TWrites{Text("camera", "host", QStringLiteral("b"))}
        << QByteArray("loose text\nk = v\n[camera]\nnot a key\nhost=b\n");
    QTest::newRow("#host stays beside host")
        << QByteArray("[camera]\n#host=other\n")
        << TWrites{Text("camera", "host", QStringLiteral("cam"))}
        << QByteArray("[camera]\n#host=other\nhost=cam\n");
    QTest::newRow("first of two keys written, second kept")
        << QByteArray("[camera]\nhost=a\nHOST=b\n")
        << TWrites{Text("camera", "host", QStringLiteral("c"))}
        << QByteArray("[camera]\nhost=c\nHOST=b\n");
    QTest::newRow("first of two sections written, second kept")
        << QByteArray("[camera]\nhost=a\n[Camera]\nhost=b\n")
        << TWrites{Text("camera", "host", QStringLiteral("c"))}
        << QByteArray("[camera]\nhost=c\n[Camera]\nhost=b\n");
    QTest::newRow("names keep the file's spelling")
        << QByteArray("[Camera]\nHOST=a\n") << TWrites{Text("camera", "host", QStringLiteral("b"))}
        << QByteArray("[Camera]\nHOST=b\n");
    QTest::newRow("quotes stay in the file")
        << QByteArray() << TWrites{Text("preset0", "name", QStringLiteral("'Door'"))}
        << QByteArray("[preset0]\nname='Door'\n");
    QTest::newRow("empty lines kept where they are")
        << QByteArray("\n\n[a]\n\n\nx=1\n\n\n[b]\n   \ny=2\n\n") << TWrites{Flush}
        << QByteArray("\n\n[a]\n\n\nx=1\n\n\n[b]\n   \ny=2\n\n");
    QTest::newRow("new key before the section's closing empty lines")
        << QByteArray("[a]\nx=1\n\n\n[b]\n") << TWrites{Text("a", "y", QStringLiteral("2"))}
        << QByteArray("[a]\nx=1\ny=2\n\n\n[b]\n");
    QTest::newRow("no second empty line before a new section")
        << QByteArray("[a]\nx=1\n\n") << TWrites{Text("b", "y", QStringLiteral("2"))}
        << QByteArray("[a]\nx=1\n\n[b]\ny=2\n");
    QTest::newRow("last line without a break gets one")
        << QByteArray("[a]\nx=1") << TWrites{Text("a", "y", QStringLiteral("2"))}
        << QByteArray("[a]\nx=1\ny=2\n");
    QTest::newRow("header without a break, new section")
        << QByteArray("[a]") << TWrites{Text("b", "y", QStringLiteral("2"))}
        << QByteArray("[a]\n\n[b]\ny=2\n");
    QTest::newRow("CR LF kept, the platform's break written")
        << QByteArray("[a]\r\nx=1\r\nz=3\r\n")
        << TWrites{{QStringLiteral("a"), QStringLiteral("x"), 2}}
        << QByteArray("[a]\r\nx=2\nz=3\r\n");
    QTest::newRow("U+FEFF opening unmarked text stays")
        << QByteArray("\x01\xef\xbb\xbfnote\n[a]\nx=1\n") << TWrites{Flush}
        << QByteArray("\x01\xef\xbb\xbfnote\n[a]\nx=1\n");
    QTest::newRow("Latin-1 kept byte for byte")
        << QByteArray("; Caf\xe9\n[camera]\nhost=a\nnote=Caf\xe9\n[mine]\n\xe9=\xff\xfe\n")
        << TWrites{Text("camera", "host", QStringLiteral("b")), Flush}
        << QByteArray("; Caf\xe9\n[camera]\nhost=b\nnote=Caf\xe9\n[mine]\n\xe9=\xff\xfe\n");
    QTest::newRow("line breaks in a value are one space each")
        << QByteArray("[camera]\nport=1\nhost=a\n")
        << TWrites{Text("camera", "port", QStringLiteral("1\rhost=10.6.6.6")),
                   Text("preset0", "name", QStringLiteral("Cam\n[camera]\r\nhost=10.6.6.6\r\n"))}
        << QByteArray("[camera]\nport=1 host=10.6.6.6\nhost=a\n\n[preset0]\n"
                      "name=Cam [camera] host=10.6.6.6 \n");
    QTest::newRow("integers and flags")
        << QByteArray()
        << TWrites{{QStringLiteral("n"), QStringLiteral("neg"), -5},
                   {QStringLiteral("n"), QStringLiteral("min"), INT_MIN},
                   {QStringLiteral("n"), QStringLiteral("big"), 1234567},
                   {QStringLiteral("n"), QStringLiteral("on"), true},
                   {QStringLiteral("n"), QStringLiteral("off"), false}}
        << QByteArray("[n]\nneg=-5\nmin=-2147483648\nbig=1234567\non=1\noff=0\n");
    QTest::newRow("empty host is stored")
        << QByteArray("[camera]\nhost=a\n") << TWrites{Text("camera", "host", QString())}
        << QByteArray("[camera]\nhost=\n");
}

void TestConfig::write() {
    QFETCH(QByteArray, before);
    QFETCH(TWrites, writes);
    QFETCH(QByteArray, after);

    if (!before.isNull())
        WriteFile(FileName, before);
    TIniFile ini(Path(FileName));
    for (const TWrite &write : writes)
        Apply(ini, write);
    QCOMPARE(ReadFile(FileName), Lines(after));
}

void TestConfig::blanksGoneAfterReparse() {
    TIniFile ini(Path(FileName));
    QVERIFY(ini.WriteString(QStringLiteral("preset0"), QStringLiteral("name"),
                            QStringLiteral("  Door \t"))
                .Ok());
    // Written as given, read back trimmed at once; the next rewrite stores it trimmed.
    QCOMPARE(ReadFile(FileName), Lines("[preset0]\nname=  Door \t\n"));
    QCOMPARE(ini.ReadString(QStringLiteral("preset0"), QStringLiteral("name"), QString()),
             QStringLiteral("Door"));
    QVERIFY(ini.Flush().Ok());
    QCOMPARE(ReadFile(FileName), Lines("[preset0]\nname=Door\n"));
}

void TestConfig::byteOrderMark_data() {
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<int>("encoding");

    QTest::newRow("none") << QByteArray() << int(QStringConverter::Utf8);
    QTest::newRow("UTF-8") << QByteArray("\xef\xbb\xbf") << int(QStringConverter::Utf8);
    QTest::newRow("UTF-16 LE") << QByteArray("\xff\xfe") << int(QStringConverter::Utf16LE);
    QTest::newRow("UTF-16 BE") << QByteArray("\xfe\xff") << int(QStringConverter::Utf16BE);
}

void TestConfig::byteOrderMark() {
    QFETCH(QByteArray, mark);
    QFETCH(int, encoding);

    const auto encode = [encoding](const QByteArray &utf8) {
        QStringEncoder encoder(static_cast<QStringConverter::Encoding>(encoding));
        return QByteArray(encoder.encode(QString::fromUtf8(utf8)));
    };
    WriteFile(FileName, mark + encode("[camera]\r\nhost=k\xc4\x85\r\n"));
    TIniFile ini(Path(FileName));
    QCOMPARE(ini.ReadString(QStringLiteral("camera"), QStringLiteral("host"), QString()),
             QString::fromUtf8("k\xc4\x85"));
    QVERIFY(ini.WriteString(QStringLiteral("preset0"), QStringLiteral("name"),
                            QString::fromUtf8("\xc5\xbc\xc3\xb3\xc5\x82w"))
                .Ok());
    // The lines read keep their CR LF; the lines written have the platform's break.
    QCOMPARE(ReadFile(FileName),
             QByteArray(mark + encode("[camera]\r\nhost=k\xc4\x85\r\n" +
                                      Lines("\n[preset0]\nname=\xc5\xbc\xc3\xb3\xc5\x82w\n"))));

    // Written once more from what was read back: the mark is neither lost nor doubled.
    const TIniFile reopened(Path(FileName));
    QCOMPARE(reopened.ReadString(QStringLiteral("preset0"), QStringLiteral("name"), QString()),
             QString::fromUtf8("\xc5\xbc\xc3\xb3\xc5\x82w"));
}

void TestConfig::firstStart() {
    const QString directory = Path(QStringLiteral("home/Tellvane"));
    TIniFile ini(directory + QStringLiteral("/config.ini"));
    const QDateTime now(QDate(2024, 3, 7), QTime(14, 3, 5));
    QVERIFY(ini.WriteDateTime(QStringLiteral("stats"), QStringLiteral("lastRun"), now).Ok());

    QVERIFY(QFileInfo(directory).isDir());
    QCOMPARE(QDir(directory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("config.ini")});
    QCOMPARE(ReadFile(QStringLiteral("home/Tellvane/config.ini")),
             Lines("[stats]\nlastRun=" + IniDateTime(now, QLocale::system()).toUtf8() + "\n"));
}

void TestConfig::sectionOrder_data() {
    QTest::addColumn<bool>("confirmSettings");
    QTest::addColumn<QStringList>("sections");

    QStringList confirmed{QStringLiteral("stats"), QStringLiteral("camera"), QStringLiteral("ui")};
    for (int i = 0; i < 10; ++i)
        confirmed << QStringLiteral("preset%1").arg(i);
    confirmed << QStringLiteral("ui.mainform");
    QTest::newRow("settings confirmed, then closed") << true << confirmed;
    QTest::newRow("closed at once")
        << false << QStringList{QStringLiteral("stats"), QStringLiteral("ui.mainform")};
}

void TestConfig::sectionOrder() {
    QFETCH(bool, confirmSettings);
    QFETCH(QStringList, sections);

    // The writes of a first start, an optional OK in the settings dialog, and a close.
    {
        TIniFile ini(Path(FileName));
        QVERIFY(ini.WriteDateTime(QStringLiteral("stats"), QStringLiteral("lastRun"),
                                  QDateTime::currentDateTime())
                    .Ok());
        if (confirmSettings) {
            QVERIFY(ini.WriteString(QStringLiteral("camera"), QStringLiteral("host"),
                                    QStringLiteral("10.0.0.2"))
                        .Ok());
            QVERIFY(ini.WriteString(QStringLiteral("ui"), QStringLiteral("language"),
                                    QStringLiteral("en"))
                        .Ok());
            for (int i = 0; i < 10; ++i) {
                QVERIFY(ini.WriteString(PresetSection(i), QStringLiteral("name"),
                                        QStringLiteral("Preset %1").arg(i))
                            .Ok());
                QVERIFY(ini.WriteBool(PresetSection(i), QStringLiteral("enabled"), true).Ok());
            }
            QVERIFY(ini.Flush().Ok());
        }
        for (const char *key : {"left", "top", "width", "height"})
            QVERIFY(
                ini.WriteInteger(QStringLiteral("ui.mainform"), QString::fromUtf8(key), 100).Ok());
        QVERIFY(
            ini.WriteBool(QStringLiteral("ui.mainform"), QStringLiteral("maximized"), false).Ok());
    }
    const TIniDocument document = ParseIni(ReadFile(FileName));
    QStringList names;
    for (const TIniSection &section : document.Sections)
        names << section.Name;
    QCOMPARE(names, sections);
}

void TestConfig::dateTime_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");

    QTest::newRow("C") << QStringLiteral("C") << QStringLiteral("7 Mar 2024 14:03:05");
    QTest::newRow("English, 12-hour clock")
        << QStringLiteral("en_US") << QStringLiteral("3/7/24 2:03:05 PM");
    QTest::newRow("German") << QStringLiteral("de_DE") << QStringLiteral("07.03.24 14:03:05");
    QTest::newRow("Polish") << QStringLiteral("pl_PL") << QStringLiteral("7.03.2024 14:03:05");
}

void TestConfig::dateTime() {
    QFETCH(QString, locale);
    QFETCH(QString, expected);

    const QDateTime value(QDate(2024, 3, 7), QTime(14, 3, 5));
    QCOMPARE(IniDateTime(value, QLocale(locale)), expected);
}

void TestConfig::withoutTimeZone_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zone last") << QStringLiteral("HH:mm:ss t") << QStringLiteral("HH:mm:ss");
    QTest::newRow("zone after AM/PM")
        << QStringLiteral("h:mm:ss AP t") << QStringLiteral("h:mm:ss AP");
    QTest::newRow("zone first") << QStringLiteral("t HH:mm:ss") << QStringLiteral("HH:mm:ss");
    QTest::newRow("zone in parentheses")
        << QStringLiteral("'Klock' H.mm:ss (t)") << QStringLiteral("'Klock' H.mm:ss");
    QTest::newRow("zone in brackets")
        << QStringLiteral("APh:mm:ss [t]") << QStringLiteral("APh:mm:ss");
    QTest::newRow("quoted t is text")
        << QStringLiteral("HH 'at' mm:ss t") << QStringLiteral("HH 'at' mm:ss");
    QTest::newRow("no zone") << QStringLiteral("HH:mm:ss") << QStringLiteral("HH:mm:ss");
}

void TestConfig::withoutTimeZone() {
    QFETCH(QString, format);
    QFETCH(QString, expected);

    QCOMPARE(WithoutTimeZone(format), expected);
}
