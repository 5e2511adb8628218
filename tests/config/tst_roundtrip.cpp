// Generated files: parse, write, parse again gives the same values, and what
// we write is a fixed point.

#include "tst_config.h"

#include "initext.h"

#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTest>

namespace {

struct TExpected {
    QString Section;
    QString Key;
    QString Value;
};

struct TGenerated {
    QByteArray Bytes;
    TIniEncoding Encoding = TIniEncoding::Utf8;
    QList<TExpected> Expected; // the first occurrence of every key
};

class TGenerator {
public:
    explicit TGenerator(quint32 seed)
        : FRandom(seed) {}

    TGenerated File();
    QString Pad();
    QString Name();
    QString Key();
    QString Value();
    QString Cased(const QString &name);
    int Below(int n) { return int(FRandom.bounded(n)); }

private:
    // Without blanks at the ends; "exclude" lists characters left out.
    QString Core(int maxLength, QStringView exclude = {});

    QRandomGenerator FRandom;
};

// Letters of both cases, blanks, the layout's own marks and text beyond ASCII.
const QStringList Pieces = [] {
    QStringList pieces;
    for (const char *piece : {"a",        "Z",
                              "q",        "K",
                              "0",        "7",
                              " ",        "\t",
                              "\x01",     "\x1f",
                              "=",        ";",
                              "#",        "[",
                              "]",        "'",
                              "\"",       "%",
                              "\xc4\x85", "\xc3\x84",
                              "\xd0\x96", "\xe2\x82\xac",
                              "\xc2\xa0", "\xf0\x9f\x98\x80",
                              "\x7f"})
        pieces << QString::fromUtf8(piece);
    return pieces;
}();

QString TGenerator::Core(int maxLength, QStringView exclude) {
    QString text;
    const int length = 1 + Below(maxLength);
    while (text.size() < length) {
        const QString &piece = Pieces[Below(int(Pieces.size()))];
        if (!exclude.contains(piece))
            text += piece;
    }
    const QString core = TrimIni(text).toString();
    return core.isEmpty() ? QStringLiteral("x") : core;
}

QString TGenerator::Pad() {
    static const QStringList blanks{QStringLiteral(" "),    QStringLiteral("\t"),
                                    QStringLiteral("\x01"), QStringLiteral("\x0b"),
                                    QStringLiteral("\x0c"), QStringLiteral("\x1f")};
    QString pad;
    for (int n = Below(3); n > 0; --n)
        pad += blanks[Below(int(blanks.size()))];
    return pad;
}

QString TGenerator::Name() {
    // Blanks at the ends of a header's name belong to it.
    return Below(4) == 0 ? Pad() + Core(6) + Pad() : Core(8);
}

QString TGenerator::Key() {
    // A key line starting with "[" or ";" would be a header or a comment.
    QString key = Core(6, u"=");
    while (key.startsWith(u'[') || key.startsWith(u';'))
        key = TrimIni(QStringView(key).sliced(1)).toString();
    return key.isEmpty() ? QStringLiteral("k") : key;
}

QString TGenerator::Value() {
    switch (Below(5)) {
    case 0:
        return QString();
    case 1:
        return u'\'' + Core(8) + u'\'';
    default:
        return Core(12);
    }
}

QString TGenerator::Cased(const QString &name) {
    QString cased = name;
    for (QChar &c : cased) {
        if (Below(2) == 0 && c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
        else if (Below(2) == 0 && c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return cased;
}

TGenerated TGenerator::File() {
    static const QStringList breaks{QStringLiteral("\n"), QStringLiteral("\r\n"),
                                    QStringLiteral("\r")};
    TGenerated generated;
    QString text;
    const auto line = [&](const QString &content) {
        text += content + breaks[Below(int(breaks.size()))];
    };

    // Few names, so that sections and keys repeat, spelled in other cases.
    QStringList sectionNames;
    QStringList keyNames;
    for (int i = Below(4); i >= 0; --i)
        sectionNames << Name();
    for (int i = Below(5); i >= 0; --i)
        keyNames << Key();

    for (int i = Below(3); i > 0; --i)
        line(Pad() + QStringLiteral("note ") + Core(10) + Pad());
    QStringList seenSections;
    for (int s = Below(7); s > 0; --s) {
        const QString section = Cased(sectionNames[Below(int(sectionNames.size()))]);
        line(Pad() + u'[' + section + u']' + Pad());
        const bool first = std::none_of(seenSections.begin(), seenSections.end(),
                                        [&](const QString &n) { return SameIniName(n, section); });
        seenSections << section;
        QStringList seenKeys;
        for (int l = Below(8); l > 0; --l) {
            switch (Below(10)) {
            case 0:
                line(Pad() + u';' + Core(10) + Pad());
                break;
            case 1:
                line(Pad() + QStringLiteral("note ") + Core(10, u"=") + Pad());
                break;
            case 2:
                line(Pad());
                break;
            default: {
                const QString key = Cased(keyNames[Below(int(keyNames.size()))]);
                const QString value = Value();
                line(Pad() + key + Pad() + u'=' + Pad() + value + Pad());
                const bool firstKey =
                    std::none_of(seenKeys.begin(), seenKeys.end(),
                                 [&](const QString &k) { return SameIniName(k, key); });
                seenKeys << key;
                if (first && firstKey)
                    generated.Expected.append({section, key, value});
            }
            }
        }
    }

    static const TIniEncoding encodings[] = {TIniEncoding::Utf8, TIniEncoding::Utf8Bom,
                                             TIniEncoding::Utf16LE, TIniEncoding::Utf16BE};
    generated.Encoding = encodings[Below(4)];
    switch (generated.Encoding) {
    case TIniEncoding::Utf8:
        generated.Bytes = text.toUtf8();
        break;
    case TIniEncoding::Utf8Bom:
        generated.Bytes = "\xef\xbb\xbf" + text.toUtf8();
        break;
    case TIniEncoding::Utf16LE:
        generated.Bytes = "\xff\xfe" + QByteArray(QStringEncoder(QStringConverter::Utf16LE)(text));
        break;
    case TIniEncoding::Utf16BE:
        generated.Bytes = "\xfe\xff" + QByteArray(QStringEncoder(QStringConverter::Utf16BE)(text));
        break;
    }
    return generated;
}

// Looked up in another spelling of the same ASCII letters.
bool HoldsExpected(const TIniDocument &document, const QList<TExpected> &expected,
                   TGenerator &generator) {
    for (const TExpected &e : expected) {
        const QString *value =
            StoredValue(document, generator.Cased(e.Section), generator.Cased(e.Key));
        if (!value || *value != e.Value) {
            qWarning() << "expected" << e.Section << e.Key << e.Value << "found"
                       << (value ? *value : QStringLiteral("<missing>"));
            return false;
        }
    }
    return true;
}

} // namespace

void TestConfig::roundTrip() {
    TGenerator generator(20240307);
    for (int i = 0; i < 1500; ++i) {
        const TGenerated generated = generator.File();
        const QByteArray original = generated.Bytes;

        const TIniDocument parsed = ParseIni(original);
        QCOMPARE(parsed.Encoding, generated.Encoding);
        QVERIFY2(HoldsExpected(parsed, generated.Expected, generator),
                 original.toHex().constData());

        // Every line keeps its bytes.
        const QByteArray written = FormatIni(parsed);
        QCOMPARE(written, original);
        const TIniDocument reparsed = ParseIni(written);
        QVERIFY2(reparsed == parsed, original.toHex().constData());
        QCOMPARE(FormatIni(reparsed), written);

        // A write with blanks at the value's ends reads back trimmed after the re-parse.
        TIniDocument changed = parsed;
        const QString section =
            generated.Expected.isEmpty()
                ? QStringLiteral("new")
                : generated.Expected[generator.Below(int(generated.Expected.size()))].Section;
        const QString key = generator.Key();
        const QString value = generator.Value();
        SetValue(changed, section, key, generator.Pad() + value + generator.Pad());
        QList<TExpected> expected;
        for (const TExpected &e : generated.Expected) {
            if (!SameIniName(e.Section, section) || !SameIniName(e.Key, key))
                expected << e;
        }
        expected.append({section, key, value});
        const TIniDocument afterWrite = ParseIni(FormatIni(changed));
        QVERIFY2(HoldsExpected(afterWrite, expected, generator), original.toHex().constData());
        QCOMPARE(FormatIni(ParseIni(FormatIni(afterWrite))), FormatIni(afterWrite));
    }
}
