#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <variant>
#include <vector>

enum TLanguage { lngDE = 0, lngEN = 1, lngPL = 2 };

// Process-wide language state, read and assigned directly by its users.
extern TLanguage CurrentLanguage;
// The one language listener; assign to replace it, assign {} to remove it.
extern std::function<void()> OnLanguageChanged;

// One argument of TrFmt.
using TFormatArg = std::variant<int, QString, double>;

// Thrown by TrFmt when the format text and its arguments do not match.
class TFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QString Tr(const QString &key);
QString TrFmt(const QString &key, const std::vector<TFormatArg> &args);
// The text of key for count things, its %d the count: key + ".one", ".few" or
// ".many" by the current language's rule (German and English: one and many;
// Polish: one, few for 2-4, 22-24... but not 12-14, many for the rest).
QString TrCount(const QString &key, int count);
// TrFmt in each language, in the order of TLanguage.
QStringList TrFmtInEveryLanguage(const QString &key, const std::vector<TFormatArg> &args);
void SetLanguage(TLanguage language);
TLanguage LanguageFromCode(const QString &code);
QString LanguageToCode(TLanguage language);
TLanguage DetectSystemLanguage();
// The decision behind DetectSystemLanguage, given the system's two answers
// (full identifier such as "de_DE", fallback such as "de"; either may be empty).
TLanguage DetectSystemLanguage(const QString &fullIdentifier, const QString &fallback);
