#include "tst_config.h"

#include "i18n.h"
#include "initext.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

QByteArray Lines(const QByteArray &text) {
    return QByteArray(text).replace('\n', IniLineBreak.toUtf8());
}

void TestConfig::init() {
    // The failures are compared as the window words them in English.
    CurrentLanguage = lngEN;
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestConfig::cleanup() {
    FDir.reset();
}

QString TestConfig::Path(const QString &name) const {
    return FDir->filePath(name);
}

void TestConfig::WriteFile(const QString &name, const QByteArray &bytes) const {
    QFile file(Path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray TestConfig::ReadFile(const QString &name) const {
    QFile file(Path(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

int RunInChild(const std::function<int()> &body, bool asNobody) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Permission bits do not stop root: as nobody, a read-only directory is one.
        const uid_t nobody = 65534;
        if (asNobody && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(ChildCouldNotStart);
        int status = ChildCouldNotStart;
        try {
            status = body();
        } catch (...) {
        }
        ::_exit(status);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return ChildCouldNotStart;
    return WEXITSTATUS(status);
}

QTEST_GUILESS_MAIN(TestConfig)
