#include "tst_config.h"

#include "initext.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <grp.h>
#include <unistd.h>

#include <cstdio>

QByteArray Lines(const QByteArray &text) {
    return QByteArray(text).replace('\n', IniLineBreak.toUtf8());
}

void TestConfig::init() {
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

int main(int argc, char **argv) {
    // Permission bits do not stop root: as nobody, a read-only directory is one.
    const uid_t nobody = 65534;
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
        std::perror("tst_config stays root");
    QCoreApplication application(argc, argv);
    TestConfig test;
    return QTest::qExec(&test, argc, argv);
}
