#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <stdexcept>

struct TIniDocument;

// Thrown when a write cannot reach the disk; the text names the directory or file.
class TConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The open configuration file: parsed once when opened, written through on
// every write (the whole file is rebuilt, re-parsed and replaced atomically).
class TIniFile {
public:
    // Reads; creates nothing. A file that exists but cannot be read throws
    // TConfigError rather than being overwritten by the first write.
    explicit TIniFile(const QString &fileName);
    ~TIniFile(); // writes nothing
    TIniFile(const TIniFile &) = delete;
    TIniFile &operator=(const TIniFile &) = delete;

    QString FileName() const;

    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    int ReadInteger(const QString &section, const QString &key, int def) const;
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    bool SectionHasKeys(const QString &section) const;

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);
    void WriteDateTime(const QString &section, const QString &key, const QDateTime &value);
    void Flush();

private:
    void Save();

    QString FFileName;
    std::unique_ptr<TIniDocument> FDocument;
};
