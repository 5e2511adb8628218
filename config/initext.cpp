#include "initext.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace {

struct TMark {
    TIniEncoding Encoding;
    QByteArrayView Bytes;
    QStringConverter::Encoding Converter;
};

constexpr TMark Marks[] = {
    {TIniEncoding::Utf8Bom, "\xEF\xBB\xBF", QStringConverter::Utf8},
    {TIniEncoding::Utf16LE, "\xFF\xFE", QStringConverter::Utf16LE},
    {TIniEncoding::Utf16BE, "\xFE\xFF", QStringConverter::Utf16BE},
};

const TMark *MarkOf(QByteArrayView bytes) {
    for (const TMark &mark : Marks) {
        if (bytes.startsWith(mark.Bytes))
            return &mark;
    }
    return nullptr;
}

const TMark *MarkFor(TIniEncoding encoding) {
    for (const TMark &mark : Marks) {
        if (mark.Encoding == encoding)
            return &mark;
    }
    return nullptr;
}

bool IsUtf16(TIniEncoding encoding) {
    return encoding == TIniEncoding::Utf16LE || encoding == TIniEncoding::Utf16BE;
}

// The code unit at byte offset i: one byte in UTF-8, two in UTF-16.
char16_t UnitAt(QByteArrayView body, qsizetype i, TIniEncoding encoding) {
    const auto byte = [body](qsizetype at) {
        return char16_t(uchar(body[at]));
    };
    switch (encoding) {
    case TIniEncoding::Utf16LE:
        return char16_t(byte(i) | byte(i + 1) << 8);
    case TIniEncoding::Utf16BE:
        return char16_t(byte(i) << 8 | byte(i + 1));
    default:
        return byte(i);
    }
}

QStringConverter::Encoding ConverterOf(TIniEncoding encoding) {
    const TMark *mark = MarkFor(encoding);
    return mark ? mark->Converter : QStringConverter::Utf8;
}

QString Decode(QByteArrayView bytes, TIniEncoding encoding) {
    // A mark at the start of a line is text and must survive a rewrite.
    QStringDecoder decoder(ConverterOf(encoding), QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QByteArray Encode(QStringView text, TIniEncoding encoding) {
    if (!IsUtf16(encoding))
        return text.toUtf8();
    QStringEncoder encoder(ConverterOf(encoding));
    return encoder.encode(text);
}

bool EndsWithBreak(const QByteArray &raw, TIniEncoding encoding) {
    const qsizetype width = IsUtf16(encoding) ? 2 : 1;
    if (raw.size() < width)
        return false;
    const char16_t last = UnitAt(raw, raw.size() - width, encoding);
    return last == u'\n' || last == u'\r';
}

// A line read without a break (the file's last) gets one before anything follows it.
void EnsureBreak(QByteArray &raw, TIniEncoding encoding) {
    if (!raw.isEmpty() && !EndsWithBreak(raw, encoding))
        raw += Encode(IniLineBreak, encoding);
}

bool IsBlank(const TIniLine &line) {
    return !line.IsKey && line.Value.isEmpty();
}

QChar FoldAscii(QChar c) {
    return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + (u'a' - u'A')) : c;
}

qsizetype FindSection(const TIniDocument &document, QStringView name) {
    const auto it =
        std::find_if(document.Sections.begin(), document.Sections.end(),
                     [name](const TIniSection &s) { return SameIniName(s.Name, name); });
    return it == document.Sections.end() ? -1 : it - document.Sections.begin();
}

qsizetype FindKey(const TIniSection &section, QStringView key) {
    const auto it =
        std::find_if(section.Lines.begin(), section.Lines.end(),
                     [key](const TIniLine &l) { return l.IsKey && SameIniName(l.Key, key); });
    return it == section.Lines.end() ? -1 : it - section.Lines.begin();
}

} // namespace

bool IsIniText(QByteArrayView bytes) {
    // Spelled with their length: the NULs would end the literals.
    static constexpr char Utf32LE[] = {'\xFF', '\xFE', '\0', '\0'};
    static constexpr char Utf32BE[] = {'\0', '\0', '\xFE', '\xFF'};
    if (bytes.startsWith(QByteArrayView(Utf32LE, 4)) ||
        bytes.startsWith(QByteArrayView(Utf32BE, 4)))
        return false;
    const TMark *mark = MarkOf(bytes);
    if (mark && IsUtf16(mark->Encoding))
        return bytes.size() % 2 == 0; // an odd byte would shift every line written after it
    return !bytes.contains('\0');
}

TIniDocument ParseIni(const QByteArray &bytes) {
    TIniDocument document;
    QByteArrayView body = bytes;
    if (const TMark *mark = MarkOf(body)) {
        document.Encoding = mark->Encoding;
        body = body.sliced(mark->Bytes.size());
    }
    const TIniEncoding encoding = document.Encoding;
    const qsizetype width = IsUtf16(encoding) ? 2 : 1;
    const auto isBreak = [&](qsizetype at) {
        const char16_t unit = UnitAt(body, at, encoding);
        return unit == u'\n' || unit == u'\r';
    };

    QList<TIniLine> *lines = &document.Preamble;
    qsizetype start = 0;
    while (start < body.size()) {
        // A line ends at LF, CR LF or a lone CR; an odd byte left in UTF-16 ends the last.
        qsizetype end = start;
        while (end + width <= body.size() && !isBreak(end))
            end += width;
        qsizetype next = body.size();
        if (end + width <= body.size()) {
            next = end + width;
            if (UnitAt(body, end, encoding) == u'\r' && next + width <= body.size() &&
                UnitAt(body, next, encoding) == u'\n')
                next += width;
        } else {
            end = body.size();
        }
        const QString decoded = Decode(body.sliced(start, end - start), encoding);
        const QByteArray raw = body.sliced(start, next - start).toByteArray();
        start = next;

        const QStringView line = TrimIni(decoded);
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            document.Sections.append({line.sliced(1, line.size() - 2).toString(), raw, {}});
            lines = &document.Sections.last().Lines;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (lines != &document.Preamble && !line.startsWith(u';') && equals >= 0) {
            lines->append({true, TrimIni(line.first(equals)).toString(),
                           TrimIni(line.sliced(equals + 1)).toString(), raw});
        } else {
            lines->append({false, QString(), line.toString(), raw});
        }
    }
    return document;
}

QByteArray FormatIni(const TIniDocument &document) {
    const TIniEncoding encoding = document.Encoding;
    const TMark *mark = MarkFor(encoding);
    QByteArray bytes = mark ? mark->Bytes.toByteArray() : QByteArray();
    const auto writeLines = [&](const QList<TIniLine> &lines) {
        for (const TIniLine &line : lines) {
            if (!line.Raw.isEmpty())
                bytes += line.Raw;
            else if (line.IsKey)
                bytes += Encode(QString(line.Key + u'=' + line.Value + IniLineBreak), encoding);
            else
                bytes += Encode(QString(line.Value + IniLineBreak), encoding);
        }
    };
    writeLines(document.Preamble);
    for (const TIniSection &section : document.Sections) {
        bytes += section.Header.isEmpty()
                     ? Encode(QString(u'[' + section.Name + u']' + IniLineBreak), encoding)
                     : section.Header;
        writeLines(section.Lines);
    }
    return bytes;
}

QStringView TrimIni(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] <= u' ')
        ++begin;
    while (end > begin && text[end - 1] <= u' ')
        --end;
    return text.sliced(begin, end - begin);
}

bool SameIniName(QStringView a, QStringView b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](QChar x, QChar y) {
               return FoldAscii(x) == FoldAscii(y);
           });
}

QString IniValue(QStringView value) {
    QString stored;
    stored.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\r' && i + 1 < value.size() && value[i + 1] == u'\n')
            continue; // the LF that follows stands for the pair
        stored += c == u'\r' || c == u'\n' || c == u'\0' ? QChar(u' ') : c;
    }
    return stored;
}

const QString *StoredValue(const TIniDocument &document, QStringView section, QStringView key) {
    const qsizetype s = FindSection(document, section);
    if (s < 0)
        return nullptr;
    const qsizetype k = FindKey(document.Sections[s], key);
    return k < 0 ? nullptr : &document.Sections[s].Lines[k].Value;
}

bool SectionHasKeys(const TIniDocument &document, QStringView section) {
    const qsizetype s = FindSection(document, section);
    return s >= 0 &&
           std::any_of(document.Sections[s].Lines.begin(), document.Sections[s].Lines.end(),
                       [](const TIniLine &l) { return l.IsKey; });
}

void SetValue(TIniDocument &document, const QString &section, const QString &key,
              const QString &value) {
    const TIniEncoding encoding = document.Encoding;
    const TIniLine line{true, key, IniValue(value), {}};
    const qsizetype s = FindSection(document, section);
    if (s < 0) {
        QList<TIniLine> &last =
            document.Sections.isEmpty() ? document.Preamble : document.Sections.last().Lines;
        if (!last.isEmpty())
            EnsureBreak(last.last().Raw, encoding);
        else if (!document.Sections.isEmpty())
            EnsureBreak(document.Sections.last().Header, encoding);
        // One empty line between sections, unless the file ends with one already.
        const bool empty = document.Sections.isEmpty() && document.Preamble.isEmpty();
        if (!empty && (last.isEmpty() || !IsBlank(last.last())))
            last.append(TIniLine{});
        document.Sections.append({section, {}, {line}});
        return;
    }
    TIniSection &target = document.Sections[s];
    const qsizetype k = FindKey(target, key);
    if (k >= 0) {
        target.Lines[k] = {true, target.Lines[k].Key, line.Value, {}};
        return;
    }
    // After the section's last line that is not empty, so its closing empty lines stay last.
    qsizetype at = target.Lines.size();
    while (at > 0 && IsBlank(target.Lines[at - 1]))
        --at;
    EnsureBreak(at > 0 ? target.Lines[at - 1].Raw : target.Header, encoding);
    target.Lines.insert(at, line);
}

void RemoveSection(TIniDocument &document, QStringView section) {
    document.Sections.removeIf(
        [section](const TIniSection &s) { return SameIniName(s.Name, section); });
}

QString IniText(QStringView stored) {
    if (stored.size() >= 2 && (stored.front() == u'"' || stored.front() == u'\'') &&
        stored.back() == stored.front())
        return stored.sliced(1, stored.size() - 2).toString();
    return stored.toString();
}

QString IniQuoted(QStringView text) {
    const QString value = IniValue(text);
    if (IniText(TrimIni(value)) == value)
        return value;
    return u'"' + value + u'"';
}

int IniInteger(QStringView stored, int def) {
    const QStringView digits =
        stored.startsWith(u'-') || stored.startsWith(u'+') ? stored.sliced(1) : stored;
    if (digits.isEmpty() ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return def;
    bool ok = false;
    const int value = stored.toInt(&ok, 10);
    return ok ? value : def;
}

bool IniFlag(QStringView stored, bool def) {
    return stored.isEmpty() ? def : stored.front() == u'1';
}

QString IniDateTime(const QDateTime &value, const QLocale &locale) {
    return locale.toString(value.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(value.time(), WithoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

namespace {

// Where a zone field that starts at `at` ends: ASCII white space, then t...,
// (t...) or [t...]; `at` itself when there is none.
qsizetype ZoneFieldEnd(QStringView text, qsizetype at) {
    const auto space = [](QChar c) {
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    };
    qsizetype end = at;
    while (end < text.size() && space(text[end]))
        ++end;
    const QChar close = end < text.size() && text[end] == u'('   ? u')'
                        : end < text.size() && text[end] == u'[' ? u']'
                                                                 : QChar();
    const qsizetype letters = close.isNull() ? end : end + 1;
    qsizetype after = letters;
    while (after < text.size() && text[after] == u't')
        ++after;
    if (after == letters)
        return at;
    if (close.isNull())
        return after;
    return after < text.size() && text[after] == close ? after + 1 : at;
}

} // namespace

QString WithoutTimeZone(const QString &timeFormat) {
    // By hand: a regular expression here, at every start, would load its
    // engine into the window's memory for this one use.
    QString result;
    result.reserve(timeFormat.size());
    bool quoted = false;
    for (qsizetype at = 0; at < timeFormat.size();) {
        // Quoted literal text stays as it is.
        if (timeFormat[at] == u'\'')
            quoted = !quoted;
        const qsizetype end = quoted ? at : ZoneFieldEnd(timeFormat, at);
        if (end == at)
            result += timeFormat[at++];
        else
            at = end;
    }
    return result.trimmed();
}
