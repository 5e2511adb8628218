#include "tst_config.h"

#include "initext.h"

#include <QFile>
#include <QTest>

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

QTEST_GUILESS_MAIN(TestConfig)
