#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

struct TIniDocument;

// Why the file was refused or a write did not reach the disk, for the window to word.
struct TIniFailure {
    enum class TKind {
        None,
        Unreadable,          // Reason: the system's
        NotFile,             // a directory, a FIFO, a device, a dangling link or a loop
        TooLarge,            // larger than IniMaxFileSize
        NotText,             // see IsIniText
        DirectoryNotCreated, // Path: the directory
        FileNotCreated,      // Reason: the system's
        FileNotWritten,      // Reason: the system's, when it gave one
    };
    TKind Kind = TKind::None;
    QString Path; // with native separators
    QString Reason;

    explicit operator bool() const { return Kind != TKind::None; }
    friend bool operator==(const TIniFailure &, const TIniFailure &) = default;
};

// How a write ended.
struct [[nodiscard]] TWriteResult {
    TIniFailure Failure;
    bool Ok() const { return !Failure; }
};

// The open configuration file. Every write merges only the keys it writes
// into the file as it is on disk at that moment, under a lock on the file's
// directory, replaces the file atomically, and the copy in memory then takes
// the file's content; a write that fails leaves file and memory as they were.
// Lines no write touches keep their bytes. A refused file (see Refusal) takes
// writes in memory only, and they count as done: the refusal was told already.
class TIniFile {
public:
    // Reads; creates nothing; never throws. A file that cannot be read or that
    // is not one we may rewrite is refused (see Refusal).
    explicit TIniFile(const QString &fileName);
    ~TIniFile(); // writes nothing
    TIniFile(const TIniFile &) = delete;
    TIniFile &operator=(const TIniFile &) = delete;

    QString FileName() const;
    // None when the file was taken; otherwise why not. A refused file is left
    // alone: reads start from the defaults and writes change only the copy in memory.
    TIniFailure Refusal() const;

    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    int ReadInteger(const QString &section, const QString &key, int def) const;
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    bool SectionHasKeys(const QString &section) const;
    bool HasKey(const QString &section, const QString &key) const;

    TWriteResult WriteString(const QString &section, const QString &key, const QString &value);
    TWriteResult WriteInteger(const QString &section, const QString &key, int value);
    TWriteResult WriteBool(const QString &section, const QString &key, bool value);
    TWriteResult WriteDateTime(const QString &section, const QString &key, const QDateTime &value);
    // Removes every section of that name with all its lines.
    TWriteResult EraseSection(const QString &section);
    // Stores once more, trimmed, every key this object has written.
    TWriteResult Flush();
    // Runs writes; everything they write reaches the disk afterwards in one
    // replacement, in their order, or nothing does. Inside, each write only
    // joins the batch and reports success; an Update inside another joins the
    // outer one, whose result tells.
    TWriteResult Update(const std::function<void()> &writes);

private:
    struct TWrite {
        enum class TKind { Set, Erase, Flush };
        TKind Kind = TKind::Flush;
        QString Section;
        QString Key;
        QString Value;
    };
    // The file as it is on disk now into document: missing leaves it empty.
    TIniFailure Load(TIniDocument *document) const;
    TWriteResult Write(TWrite write);
    TWriteResult Store(const QList<TWrite> &writes);
    void Apply(TIniDocument &document, const QList<TWrite> &writes,
               QList<std::pair<QString, QString>> &written) const;

    QString FFileName;
    std::unique_ptr<TIniDocument> FDocument;
    QList<std::pair<QString, QString>> FWritten;
    std::unique_ptr<QList<TWrite>> FPending; // while Update runs
    TIniFailure FRefusal;
};
