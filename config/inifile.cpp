#include "inifile.h"

#include "config.h"
#include "i18n.h"
#include "initext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

TWriteResult Failed(const QString &text, const QString &path, const QString &reason = {}) {
    QString message = text.arg(QDir::toNativeSeparators(path));
    if (!reason.isEmpty())
        message += QStringLiteral(": ") + reason;
    return {message};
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
    FRefusal = Load(&document, &FRefusalReason);
    if (FRefusal == TRefusal::None)
        *FDocument = std::move(document);
}

TIniFile::~TIniFile() = default;

TIniFile::TRefusal TIniFile::Load(TIniDocument *document, QString *reason) const {
    const QByteArray name = QFile::encodeName(FFileName);
    // Not blocking, so that a FIFO cannot hold us before it is seen to be one.
    const int handle = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) {
        const int error = errno;
        struct stat link {};
        if (::lstat(name.constData(), &link) != 0)
            return TRefusal::None; // no file yet
        if (error == ENOENT || error == ELOOP)
            return TRefusal::NotFile; // a dangling link or a loop
        *reason = qt_error_string(error);
        return TRefusal::Unreadable;
    }
    QFile file;
    if (!file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(handle);
        *reason = file.errorString();
        return TRefusal::Unreadable;
    }
    struct stat info {};
    if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode))
        return TRefusal::NotFile;
    if (info.st_size > IniMaxFileSize)
        return TRefusal::TooLarge;
    // Read no more than the limit allows, whatever the size said.
    const QByteArray bytes = file.read(IniMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return TRefusal::Unreadable;
    }
    if (bytes.size() > IniMaxFileSize)
        return TRefusal::TooLarge;
    if (!IsIniText(bytes))
        return TRefusal::NotText;
    *document = ParseIni(bytes);
    return TRefusal::None;
}

QString TIniFile::FileName() const {
    return FFileName;
}

QString TIniFile::Refusal() const {
    const QString path = QDir::toNativeSeparators(FFileName);
    switch (FRefusal) {
    case TRefusal::None:
        return {};
    case TRefusal::Unreadable:
        return QStringLiteral("Could not read file \"%1\": %2").arg(path, FRefusalReason);
    case TRefusal::NotFile:
        return TrFmt(QStringLiteral("config.notFile"), {path});
    case TRefusal::TooLarge:
        return TrFmt(QStringLiteral("config.tooLarge"), {path, int(IniMaxFileSize)});
    case TRefusal::NotText:
        return TrFmt(QStringLiteral("config.notText"), {path});
    }
    return {};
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
    if (FRefusal != TRefusal::None) {
        // Left alone on disk; the session still works with what was set.
        TIniDocument document = *FDocument;
        Apply(document, writes, written);
        *FDocument = ParseIni(FormatIni(document));
        FWritten = written;
        return {};
    }

    const QString directory = QFileInfo(FFileName).absolutePath();
    if (!ForceDirectories(directory))
        return Failed(QStringLiteral("Could not create directory \"%1\""), directory);
    // Another Tellvane's write goes before or after ours, never between our read and rename.
    const TDirectoryLock lock(directory);
    if (!lock.Reason().isEmpty())
        return Failed(QStringLiteral("Could not write file \"%1\""), FFileName, lock.Reason());
    TIniDocument document;
    QString reason;
    const TRefusal refusal = Load(&document, &reason);
    if (refusal != TRefusal::None) {
        FRefusal = refusal;
        FRefusalReason = reason;
        return {Refusal()};
    }
    Apply(document, writes, written);
    const QByteArray bytes = FormatIni(document);

    // A temporary file beside the target, renamed over it: a crash leaves the old file or the new.
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Failed(QStringLiteral("Could not create file \"%1\""), FFileName,
                      file.errorString());
    // A short write (a full disk, a size limit) must not be renamed over the old file. Qt
    // reports a short write without its reason: writing on gets the system's.
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            break;
        done += written;
    }
    if (done != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return Failed(QStringLiteral("Could not write file \"%1\""), FFileName, error);
    }
    if (!file.commit())
        return Failed(QStringLiteral("Could not write file \"%1\""), FFileName, file.errorString());
    *FDocument = ParseIni(bytes);
    FWritten = written;
    return {};
}
