// Any bytes: parsing never fails, every value it found reads back, and writing
// what was parsed gives a file that parses to the same and is a fixed point.

#include "initext.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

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

    const QByteArray written = FormatIni(parsed);
    const TIniDocument reparsed = ParseIni(written);
    // The encoding may only gain a mark (unmarked text that starts with U+FEFF).
    if (reparsed.Preamble != parsed.Preamble || reparsed.Sections != parsed.Sections ||
        FormatIni(reparsed) != written)
        std::abort();
    return 0;
}
