#pragma once

// The text of an INI file and its values, as plain functions over a model:
// TIniFile, the tests and the fuzzer all go through these.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>

// Every written line ends with the platform's line break; LF and CR LF are both read.
#ifdef Q_OS_WIN
inline constexpr QStringView IniLineBreak = u"\r\n";
#else
inline constexpr QStringView IniLineBreak = u"\n";
#endif

// A file that began with a byte-order mark is written back in that encoding, with the mark.
enum class TIniEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE };

// A key line holds Key and its Value; any other line (a comment, text without
// "=", text before the first header) keeps its trimmed text in Value.
struct TIniLine {
    bool IsKey = false;
    QString Key;
    QString Value;
    friend bool operator==(const TIniLine &, const TIniLine &) = default;
};

struct TIniSection {
    QString Name;
    QList<TIniLine> Lines;
    friend bool operator==(const TIniSection &, const TIniSection &) = default;
};

struct TIniDocument {
    TIniEncoding Encoding = TIniEncoding::Utf8;
    QList<TIniLine> Preamble; // before the first header; never key lines
    QList<TIniSection> Sections;
    friend bool operator==(const TIniDocument &, const TIniDocument &) = default;
};

TIniDocument ParseIni(const QByteArray &bytes);
QByteArray FormatIni(const TIniDocument &document);

// Removes every character up to and including U+0020 from both ends.
QStringView TrimIni(QStringView text);
// Names compare with A-Z folded to a-z; every other character compares exactly.
bool SameIniName(QStringView a, QStringView b);

// The stored value of the first matching key in the first matching section, or nullptr.
const QString *StoredValue(const TIniDocument &document, QStringView section, QStringView key);
// True when the first matching section holds at least one key line.
bool SectionHasKeys(const TIniDocument &document, QStringView section);
// Sets the first matching key, appending the section or the key at the end when missing.
void SetValue(TIniDocument &document, const QString &section, const QString &key,
              const QString &value);

// A value of two or more characters between the same pair of quotes loses them.
QString IniText(QStringView stored);
// A 32-bit signed decimal integer (optional sign, ASCII digits), else def.
int IniInteger(QStringView stored, int def);
// def when empty, else whether the first character is "1".
bool IniFlag(QStringView stored, bool def);

// The locale's short date, one blank, its long time without the time zone.
QString IniDateTime(const QDateTime &value, const QLocale &locale);
// Drops the time-zone field ("t", "(t)", "[t]") that Qt's long time formats carry.
QString WithoutTimeZone(const QString &timeFormat);
