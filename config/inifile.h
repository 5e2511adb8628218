#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

struct TIniDocument;

// How a write ended: Error is empty when it reached the disk, else why not, in the current
// language.
struct [[nodiscard]] TWriteResult {
    QString Error;
    bool Ok() const { return Error.isEmpty(); }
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
    // Empty when the file was taken; otherwise why not, in the current language.
    // A refused file is left alone: reads start from the defaults and writes
    // change only the copy in memory.
    QString Refusal() const;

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
    enum class TRefusal { None, Unreadable, NotFile, TooLarge, NotText };

    // The file as it is on disk now into document: missing leaves it empty.
    TRefusal Load(TIniDocument *document, QString *reason) const;
    TWriteResult Write(TWrite write);
    TWriteResult Store(const QList<TWrite> &writes);
    void Apply(TIniDocument &document, const QList<TWrite> &writes,
               QList<std::pair<QString, QString>> &written) const;

    QString FFileName;
    std::unique_ptr<TIniDocument> FDocument;
    QList<std::pair<QString, QString>> FWritten;
    std::unique_ptr<QList<TWrite>> FPending; // while Update runs
    TRefusal FRefusal = TRefusal::None;
    QString FRefusalReason;
};
