#include "inifile.h"

#include "atomicfile.h"
#include "config.h"
#include "initext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

using TKind = TIniFailure::TKind;

TIniFailure Failure(TKind kind, const QString &path, const QString &reason = {}) {
    return {kind, QDir::toNativeSeparators(path), reason};
}

// Holds an exclusive lock on a directory while it lives. The lock belongs to
// the open descriptor, so it leaves no file behind and ends with the process.
class TDirectoryLock {
public:
    explicit TDirectoryLock(const QString &directory) {
        FHandle =
            ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int result = FHandle < 0 ? -1 : 0;
        if (result == 0) {
            do
                result = ::flock(FHandle, LOCK_EX);
            while (result != 0 && errno == EINTR);
        }
        if (result != 0) {
            FReason = qt_error_string(errno);
            if (FHandle >= 0)
                ::close(FHandle);
            FHandle = -1;
        }
    }
    ~TDirectoryLock() {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    TDirectoryLock(const TDirectoryLock &) = delete;
    TDirectoryLock &operator=(const TDirectoryLock &) = delete;

    // Empty while the lock is held, else the system's reason.
    QString Reason() const { return FReason; }

private:
    int FHandle = -1;
    QString FReason;
};

} // namespace

TIniFile::TIniFile(const QString &fileName)
    : FFileName(fileName)
    , FDocument(std::make_unique<TIniDocument>()) {
    TIniDocument document;
    FRefusal = Load(&document);
    if (!FRefusal)
        *FDocument = std::move(document);
}

TIniFile::~TIniFile() = default;

TIniFailure TIniFile::Load(TIniDocument *document) const {
    const QByteArray name = QFile::encodeName(FFileName);
    // Not blocking, so that a FIFO cannot hold us before it is seen to be one.
    const int handle = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) {
        const int error = errno;
        struct stat link {};
        if (::lstat(name.constData(), &link) != 0)
            return {}; // no file yet
        if (error == ENOENT || error == ELOOP)
            return Failure(TKind::NotFile, FFileName); // a dangling link or a loop
        return Failure(TKind::Unreadable, FFileName, qt_error_string(error));
    }
    QFile file;
    if (!file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(handle);
        return Failure(TKind::Unreadable, FFileName, file.errorString());
    }
    struct stat info {};
    if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode))
        return Failure(TKind::NotFile, FFileName);
    if (info.st_size > IniMaxFileSize)
        return Failure(TKind::TooLarge, FFileName);
    // Read no more than the limit allows, whatever the size said.
    const QByteArray bytes = file.read(IniMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return Failure(TKind::Unreadable, FFileName, file.errorString());
    if (bytes.size() > IniMaxFileSize)
        return Failure(TKind::TooLarge, FFileName);
    if (!IsIniText(bytes))
        return Failure(TKind::NotText, FFileName);
    *document = ParseIni(bytes);
    return {};
}

QString TIniFile::FileName() const {
    return FFileName;
}

TIniFailure TIniFile::Refusal() const {
    return FRefusal;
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

bool TIniFile::HasKey(const QString &section, const QString &key) const {
    return StoredValue(*FDocument, section, key) != nullptr;
}

TWriteResult TIniFile::WriteString(const QString &section, const QString &key,
                                   const QString &value) {
    return Write({TWrite::TKind::Set, section, key, value});
}

TWriteResult TIniFile::WriteInteger(const QString &section, const QString &key, int value) {
    return WriteString(section, key, QString::number(value));
}

TWriteResult TIniFile::WriteBool(const QString &section, const QString &key, bool value) {
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

TWriteResult TIniFile::WriteDateTime(const QString &section, const QString &key,
                                     const QDateTime &value) {
    return WriteString(section, key, IniDateTime(value, QLocale::system()));
}

TWriteResult TIniFile::EraseSection(const QString &section) {
    return Write({TWrite::TKind::Erase, section, {}, {}});
}

TWriteResult TIniFile::Flush() {
    return Write({});
}

TWriteResult TIniFile::Update(const std::function<void()> &writes) {
    if (FPending) {
        writes();
        return {};
    }
    FPending = std::make_unique<QList<TWrite>>();
    try {
        writes();
    } catch (...) {
        FPending.reset();
        throw;
    }
    const QList<TWrite> pending = std::move(*FPending);
    FPending.reset();
    return Store(pending);
}

TWriteResult TIniFile::Write(TWrite write) {
    if (!FPending)
        return Store({std::move(write)});
    FPending->append(std::move(write));
    return {};
}

void TIniFile::Apply(TIniDocument &document, const QList<TWrite> &writes,
                     QList<std::pair<QString, QString>> &written) const {
    for (const TWrite &write : writes) {
        switch (write.Kind) {
        case TWrite::TKind::Set: {
            SetValue(document, write.Section, write.Key, write.Value);
            const std::pair<QString, QString> name{write.Section, write.Key};
            if (!written.contains(name))
                written.append(name);
            break;
        }
        case TWrite::TKind::Erase:
            RemoveSection(document, write.Section);
            break;
        case TWrite::TKind::Flush:
            for (const auto &[section, key] : written) {
                if (const QString *stored = StoredValue(document, section, key))
                    SetValue(document, section, key, TrimIni(*stored).toString());
            }
            break;
        }
    }
}

TWriteResult TIniFile::Store(const QList<TWrite> &writes) {
    QList<std::pair<QString, QString>> written = FWritten;
    if (FRefusal) {
        // Left alone on disk; the session still works with what was set.
        TIniDocument document = *FDocument;
        Apply(document, writes, written);
        *FDocument = ParseIni(FormatIni(document));
        FWritten = written;
        return {};
    }

    const QString directory = QFileInfo(FFileName).absolutePath();
    if (!ForceDirectories(directory))
        return {Failure(TKind::DirectoryNotCreated, directory)};
    // Another Tellvane's write goes before or after ours, never between our read and rename.
    const TDirectoryLock lock(directory);
    if (!lock.Reason().isEmpty())
        return {Failure(TKind::FileNotWritten, FFileName, lock.Reason())};
    TIniDocument document;
    if (const TIniFailure refusal = Load(&document)) {
        FRefusal = refusal;
        return {refusal};
    }
    Apply(document, writes, written);
    const QByteArray bytes = FormatIni(document);
    // A crash leaves the old file or the new.
    if (const TFileWrite file = WriteFileWhole(FFileName, bytes); !file.Ok()) {
        const TKind kind = file.Failure == TFileWrite::TFailure::NotCreated ? TKind::FileNotCreated
                                                                            : TKind::FileNotWritten;
        return {Failure(kind, FFileName, file.Reason)};
    }
    *FDocument = ParseIni(bytes);
    FWritten = written;
    return {};
}
