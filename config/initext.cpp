#include "initext.h"

#include <QRegularExpression>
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

QString Decode(const QByteArray &bytes, TIniEncoding *encoding) {
    QByteArrayView body = bytes;
    QStringConverter::Encoding converter = QStringConverter::Utf8;
    *encoding = TIniEncoding::Utf8;
    for (const TMark &mark : Marks) {
        if (body.startsWith(mark.Bytes)) {
            *encoding = mark.Encoding;
            converter = mark.Converter;
            body = body.sliced(mark.Bytes.size());
            break;
        }
    }
    // The mark is gone already; a second one is text and must survive a rewrite.
    QStringDecoder decoder(converter, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(body);
}

QByteArray Encode(const QString &text, TIniEncoding encoding) {
    // Unmarked UTF-8 that starts with U+FEFF would read back as marked: give it the mark.
    if (encoding == TIniEncoding::Utf8 && text.startsWith(QChar(0xFEFF)))
        encoding = TIniEncoding::Utf8Bom;
    for (const TMark &mark : Marks) {
        if (mark.Encoding == encoding) {
            QStringEncoder encoder(mark.Converter);
            return mark.Bytes.toByteArray() + QByteArray(encoder.encode(text));
        }
    }
    return text.toUtf8();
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

TIniDocument ParseIni(const QByteArray &bytes) {
    TIniDocument document;
    const QString text = Decode(bytes, &document.Encoding);
    QList<TIniLine> *lines = &document.Preamble;
    qsizetype start = 0;
    while (start < text.size()) {
        // A line ends at LF, CR LF or a lone CR.
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        const QStringView line = TrimIni(QStringView(text).sliced(start, end - start));
        start = end + (QStringView(text).mid(end, 2) == u"\r\n" ? 2 : 1);
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            document.Sections.append({line.sliced(1, line.size() - 2).toString(), {}});
            lines = &document.Sections.last().Lines;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (lines != &document.Preamble && !line.startsWith(u';') && equals >= 0) {
            lines->append({true, TrimIni(line.first(equals)).toString(),
                           TrimIni(line.sliced(equals + 1)).toString()});
        } else {
            lines->append({false, QString(), line.toString()});
        }
    }
    return document;
}

QByteArray FormatIni(const TIniDocument &document) {
    QString text;
    const auto writeLines = [&text](const QList<TIniLine> &lines) {
        for (const TIniLine &line : lines) {
            if (line.IsKey)
                text += line.Key + u'=';
            text += line.Value + IniLineBreak;
        }
    };
    writeLines(document.Preamble);
    bool first = document.Preamble.isEmpty();
    for (const TIniSection &section : document.Sections) {
        if (!first)
            text += IniLineBreak;
        first = false;
        text += u'[' + section.Name + u']' + IniLineBreak;
        writeLines(section.Lines);
    }
    return Encode(text, document.Encoding);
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
    qsizetype s = FindSection(document, section);
    if (s < 0) {
        document.Sections.append({section, {}});
        s = document.Sections.size() - 1;
    }
    QList<TIniLine> &lines = document.Sections[s].Lines;
    const qsizetype k = FindKey(document.Sections[s], key);
    if (k < 0)
        lines.append({true, key, value});
    else
        lines[k].Value = value;
}

QString IniText(QStringView stored) {
    if (stored.size() >= 2 && (stored.front() == u'"' || stored.front() == u'\'') &&
        stored.back() == stored.front())
        return stored.sliced(1, stored.size() - 2).toString();
    return stored.toString();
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

QString WithoutTimeZone(const QString &timeFormat) {
    static const QRegularExpression zone(QStringLiteral("\\s*(t+|\\(t+\\)|\\[t+\\])"));
    // Quoted literal text sits at the odd positions and stays as it is.
    QStringList parts = timeFormat.split(u'\'');
    for (qsizetype i = 0; i < parts.size(); i += 2)
        parts[i].remove(zone);
    return parts.join(u'\'').trimmed();
}
