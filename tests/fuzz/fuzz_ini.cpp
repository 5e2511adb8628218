// Any bytes: parsing never fails, every value it found reads back, and writing
// what was parsed gives the same bytes. A value written into the file comes
// back as its stored form, and two writers merging into it keep each other's
// keys and every line neither of them wrote.

#include "initext.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// What Tellvane writes: few names, so that writes meet each other and the file's own keys.
const QString Sections[] = {QStringLiteral("camera"), QStringLiteral("ui"),
                            QStringLiteral("preset3"), QStringLiteral("ui.mainform")};
const QString Keys[] = {QStringLiteral("host"), QStringLiteral("name"), QStringLiteral("left")};

struct TWrite {
    QString Section;
    QString Key;
    QString Value;
};

// Each line's bytes without its line break, in file order; the first
// occurrences of the written keys are left out.
QList<QByteArray> KeptLines(const TIniDocument &document, const QList<TWrite> &writes) {
    QList<QByteArray> kept;
    const bool utf16 =
        document.Encoding == TIniEncoding::Utf16LE || document.Encoding == TIniEncoding::Utf16BE;
    const qsizetype width = utf16 ? 2 : 1;
    const auto strip = [&](QByteArray raw) {
        while (raw.size() >= width) {
            const char *last = raw.constData() + raw.size() - width;
            const char unit = !utf16                                                   ? last[0]
                              : document.Encoding == TIniEncoding::Utf16LE && !last[1] ? last[0]
                              : document.Encoding == TIniEncoding::Utf16BE && !last[0] ? last[1]
                                                                                       : 0;
            if (unit != '\n' && unit != '\r')
                break;
            raw.chop(width);
        }
        return raw;
    };
    for (const TIniLine &line : document.Preamble)
        kept << strip(line.Raw);
    for (const TIniSection &section : document.Sections) {
        kept << strip(section.Header);
        for (const TIniLine &line : section.Lines) {
            const bool written = std::any_of(writes.begin(), writes.end(), [&](const TWrite &w) {
                return line.IsKey && StoredValue(document, w.Section, w.Key) == &line.Value;
            });
            if (!written)
                kept << strip(line.Raw);
        }
    }
    return kept;
}

bool IsSubsequence(const QList<QByteArray> &part, const QList<QByteArray> &whole) {
    qsizetype at = 0;
    for (const QByteArray &line : whole) {
        if (at < part.size() && part[at] == line)
            ++at;
    }
    return at == part.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const TIniDocument parsed = ParseIni(bytes);

    for (auto section = parsed.Sections.begin(); section != parsed.Sections.end(); ++section) {
        // Only the first section of a name is read; later ones are merely kept.
        const bool first =
            std::none_of(parsed.Sections.begin(), section,
                         [&](const TIniSection &s) { return SameIniName(s.Name, section->Name); });
        for (const TIniLine &line : section->Lines) {
            if (!line.IsKey)
                continue;
            const QString *stored = StoredValue(parsed, section->Name, line.Key);
            if (first && (!stored || !SectionHasKeys(parsed, section->Name)))
                std::abort();
            if (stored) {
                IniText(*stored);
                IniInteger(*stored, 0);
                IniFlag(*stored, false);
            }
        }
    }
    if (FormatIni(parsed) != bytes)
        std::abort();
    if (!IsIniText(bytes) || size < 4)
        return 0;

    // Two writers, each with its writes taken from the input's last bytes, one after the other.
    QList<TWrite> writes;
    const QString tail = QString::fromUtf8(bytes.right(48));
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint8_t pick = data[size - 1 - i];
        // Cut from text, a value can split a surrogate pair; what Tellvane writes is whole text.
        const QString value = QString::fromUtf8(tail.mid(pick % 7 * 3, pick / 16 + i).toUtf8());
        writes.append({Sections[pick % 4], Keys[(pick / 4) % 3], value});
    }
    TIniDocument merged = parsed;
    for (const TWrite &write : writes.first(2))
        SetValue(merged, write.Section, write.Key, write.Value);
    merged = ParseIni(FormatIni(merged));
    for (const TWrite &write : writes.sliced(2))
        SetValue(merged, write.Section, write.Key, write.Value);
    const TIniDocument result = ParseIni(FormatIni(merged));

    for (qsizetype i = 0; i < writes.size(); ++i) {
        // The last write of a key wins; its value is the one written, line breaks as
        // spaces, trimmed.
        const auto later = std::find_if(writes.begin() + i + 1, writes.end(), [&](const TWrite &w) {
            return SameIniName(w.Section, writes[i].Section) && SameIniName(w.Key, writes[i].Key);
        });
        if (later != writes.end())
            continue;
        const QString *stored = StoredValue(result, writes[i].Section, writes[i].Key);
        if (!stored || *stored != TrimIni(IniValue(writes[i].Value)))
            std::abort();
    }
    if (!IsSubsequence(KeptLines(parsed, writes), KeptLines(result, {})))
        std::abort();
    return 0;
}
