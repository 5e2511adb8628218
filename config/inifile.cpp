#include "inifile.h"

#include "config.h"
#include "initext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

[[noreturn]] void Fail(const QString &text, const QString &path, const QString &reason = {}) {
    QString message = text.arg(QDir::toNativeSeparators(path));
    if (!reason.isEmpty())
        message += QStringLiteral(": ") + reason;
    throw TConfigError(message.toStdString());
}

} // namespace

TIniFile::TIniFile(const QString &fileName)
    : FFileName(fileName)
    , FDocument(std::make_unique<TIniDocument>()) {
    QFile file(fileName);
    if (!file.exists())
        return;
    // Starting empty would let the first write replace a file nobody could read.
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Could not read file \"%1\""), fileName, file.errorString());
    *FDocument = ParseIni(file.readAll());
}

TIniFile::~TIniFile() = default;

QString TIniFile::FileName() const {
    return FFileName;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const {
    const QString *stored = StoredValue(*FDocument, section, key);
    return stored ? IniText(*stored) : def;
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const {
    const QString *stored = StoredValue(*FDocument, section, key);
    return stored ? IniInteger(*stored, def) : def;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const {
    const QString *stored = StoredValue(*FDocument, section, key);
    return stored ? IniFlag(*stored, def) : def;
}

bool TIniFile::SectionHasKeys(const QString &section) const {
    return ::SectionHasKeys(*FDocument, section);
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value) {
    SetValue(*FDocument, section, key, value);
    Save();
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value) {
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteDateTime(const QString &section, const QString &key, const QDateTime &value) {
    WriteString(section, key, IniDateTime(value, QLocale::system()));
}

void TIniFile::Flush() {
    Save();
}

void TIniFile::Save() {
    const QByteArray bytes = FormatIni(*FDocument);
    // Re-parsed before the disk is touched, so the copy in memory is the same
    // whether or not the write below fails.
    *FDocument = ParseIni(bytes);

    const QString directory = QFileInfo(FFileName).absolutePath();
    if (!ForceDirectories(directory))
        Fail(QStringLiteral("Could not create directory \"%1\""), directory);
    // A temporary file beside the target, renamed over it: a crash leaves the old file or the new.
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly))
        Fail(QStringLiteral("Could not create file \"%1\""), FFileName, file.errorString());
    file.write(bytes);
    if (!file.commit())
        Fail(QStringLiteral("Could not write file \"%1\""), FFileName, file.errorString());
}
