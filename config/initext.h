#pragma once

// The text of an INI file and its values, as plain functions over a model:
// TIniFile, the tests and the fuzzer all go through these.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>

// Every written line ends with the platform's line break; LF, CR LF and a lone CR are all read.
#ifdef Q_OS_WIN
inline constexpr QStringView IniLineBreak = u"\r\n";
#else
inline constexpr QStringView IniLineBreak = u"\n";
#endif

// The largest file that is read, in bytes.
inline constexpr qint64 IniMaxFileSize = 1 << 20;

// A file that began with a byte-order mark is written back in that encoding, with the mark.
enum class TIniEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE };

// A key line holds Key and its Value; any other line (a comment, an empty
// line, text without "=", text before the first header) keeps its trimmed
// text in Value. Raw is the line as it stands in the file, line break and
// invalid bytes included; a line written by us has none until it is formatted.
struct TIniLine {
    bool IsKey = false;
    QString Key;
    QString Value;
    QByteArray Raw;
    friend bool operator==(const TIniLine &, const TIniLine &) = default;
};

struct TIniSection {
    QString Name;
    QByteArray Header; // the header line as it stands in the file
    QList<TIniLine> Lines;
    friend bool operator==(const TIniSection &, const TIniSection &) = default;
};

struct TIniDocument {
    TIniEncoding Encoding = TIniEncoding::Utf8;
    QList<TIniLine> Preamble; // before the first header; never key lines
    QList<TIniSection> Sections;
    friend bool operator==(const TIniDocument &, const TIniDocument &) = default;
};

// False for what we must not rewrite: a UTF-32 mark, UTF-16 of an odd length,
// or a NUL byte in what would be read as UTF-8 (UTF-16 without a mark, binary data).
bool IsIniText(QByteArrayView bytes);
// Every line keeps its bytes, so formatting what was parsed gives the same bytes.
TIniDocument ParseIni(const QByteArray &bytes);
// Lines read are written as they were read; lines set since follow the layout.
QByteArray FormatIni(const TIniDocument &document);

// Removes every character up to and including U+0020 from both ends.
QStringView TrimIni(QStringView text);
// Names compare with A-Z folded to a-z; every other character compares exactly.
bool SameIniName(QStringView a, QStringView b);
// A value as it is stored: CR LF, a lone CR, a lone LF and NUL each become one space,
// so that no value can start a line of its own or end the text.
QString IniValue(QStringView value);

// The stored value of the first matching key in the first matching section, or nullptr.
const QString *StoredValue(const TIniDocument &document, QStringView section, QStringView key);
// True when the first matching section holds at least one key line.
bool SectionHasKeys(const TIniDocument &document, QStringView section);
// Sets the first matching key to IniValue(value), appending the key after the
// section's last line that is not empty, or the section at the end, when missing.
void SetValue(TIniDocument &document, const QString &section, const QString &key,
              const QString &value);

// Removes every section of that name, header and lines; the other lines keep their bytes.
void RemoveSection(TIniDocument &document, QStringView section);

// A value of two or more characters between the same pair of quotes loses them.
QString IniText(QStringView stored);
// What to write so that IniText of the stored value gives text back: text itself,
// or text between double quotes when its ends are blanks or a pair of quotes.
// Line breaks and NUL are no text of one line and still become spaces.
QString IniQuoted(QStringView text);
// A 32-bit signed decimal integer (optional sign, ASCII digits), else def.
int IniInteger(QStringView stored, int def);
// def when empty, else whether the first character is "1".
bool IniFlag(QStringView stored, bool def);

// The locale's short date, one blank, its long time without the time zone.
QString IniDateTime(const QDateTime &value, const QLocale &locale);
// Drops the time-zone field ("t", "(t)", "[t]") that Qt's long time formats carry.
QString WithoutTimeZone(const QString &timeFormat);
