#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

struct TIniDocument;

// Thrown when a write cannot reach the disk; the text names the directory or file.
class TConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The open configuration file. Every write merges only the keys it writes
// into the file as it is on disk at that moment, under a lock on the file's
// directory, replaces the file atomically, and the copy in memory then takes
// the file's content; a write that fails leaves file and memory as they were.
// Lines no write touches keep their bytes.
class TIniFile {
public:
    // Reads; creates nothing; never throws. A file that cannot be read or that
    // is not one we may rewrite is refused (see Refusal).
    explicit TIniFile(const QString &fileName);
    ~TIniFile(); // writes nothing
    TIniFile(const TIniFile &) = delete;
    TIniFile &operator=(const TIniFile &) = delete;

    QString FileName() const;
    // Empty when the file was taken; otherwise why not, in the current language.
    // A refused file is left alone: reads start from the defaults and writes
    // change only the copy in memory.
    QString Refusal() const;

    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    int ReadInteger(const QString &section, const QString &key, int def) const;
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    bool SectionHasKeys(const QString &section) const;

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);
    void WriteDateTime(const QString &section, const QString &key, const QDateTime &value);
    // Stores once more, trimmed, every key this object has written.
    void Flush();
    // Runs writes; everything they write reaches the disk afterwards in one
    // replacement, in their order, or nothing does.
    void Update(const std::function<void()> &writes);

private:
    // A null Section stands for Flush.
    struct TWrite {
        QString Section;
        QString Key;
        QString Value;
    };
    enum class TRefusal { None, Unreadable, NotFile, TooLarge, NotText };

    // The file as it is on disk now into document: missing leaves it empty.
    TRefusal Load(TIniDocument *document, QString *reason) const;
    void Write(TWrite write);
    void Store(const QList<TWrite> &writes);
    void Apply(TIniDocument &document, const QList<TWrite> &writes,
               QList<std::pair<QString, QString>> &written) const;

    QString FFileName;
    std::unique_ptr<TIniDocument> FDocument;
    QList<std::pair<QString, QString>> FWritten;
    std::unique_ptr<QList<TWrite>> FPending; // while Update runs
    TRefusal FRefusal = TRefusal::None;
    QString FRefusalReason;
};
