// [remote]: what each text reads as, and what a write leaves in the file.
#include "tst_config.h"

#include "remoteconfig.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(TRemoteAccess)

namespace {
const QString FileName = u"config.ini"_s;
// A file of today's keys, written by hand.
const QByteArray TodaysFile("; Tellvane\n"
                            "[camera]\n"
                            "host = 10.1.2.3   \n"
                            "\n"
                            "[ui]\n"
                            "language=en\n");
} // namespace

void TestConfig::remoteRead_data() {
    QTest::addColumn<QByteArray>("section"); // the lines of [remote]; null: no section
    QTest::addColumn<TRemoteAccess>("access");
    QTest::addColumn<int>("port");
    using enum TRemoteAccess;
    QTest::newRow("no section") << QByteArray() << Off << 9111;
    QTest::newRow("empty section") << QByteArray("") << Off << 9111;
    QTest::newRow("off") << QByteArray("access=off\nport=9200\n") << Off << 9200;
    QTest::newRow("local") << QByteArray("access=local\n") << ThisComputer << 9111;
    QTest::newRow("network") << QByteArray("access=network\nport=65535\n") << Network << 65535;
    QTest::newRow("by hand, spaced and in capitals")
        << QByteArray("access =  Network \nport = 1024 \n") << Network << 1024;
    // Whatever does not say where to listen opens nothing.
    QTest::newRow("on") << QByteArray("access=on\n") << Off << 9111;
    QTest::newRow("yes") << QByteArray("access=yes\n") << Off << 9111;
    QTest::newRow("true") << QByteArray("access=1\n") << Off << 9111;
    QTest::newRow("two words") << QByteArray("access=local network\n") << Off << 9111;
    QTest::newRow("empty") << QByteArray("access=\n") << Off << 9111;
    QTest::newRow("port below") << QByteArray("access=local\nport=80\n") << ThisComputer << 1024;
    QTest::newRow("port zero") << QByteArray("port=0\n") << Off << 1024;
    QTest::newRow("port negative") << QByteArray("port=-1\n") << Off << 1024;
    QTest::newRow("port one past the top") << QByteArray("port=65536\n") << Off << 65535;
    QTest::newRow("port of 32 bits") << QByteArray("port=2147483647\n") << Off << 65535;
    QTest::newRow("port past 32 bits") << QByteArray("port=4294976407\n") << Off << 9111;
    QTest::newRow("port not a number") << QByteArray("port=http\n") << Off << 9111;
    QTest::newRow("port empty") << QByteArray("port=\n") << Off << 9111;
}

void TestConfig::remoteRead() {
    QFETCH(QByteArray, section);
    QFETCH(TRemoteAccess, access);
    QFETCH(int, port);
    WriteFile(FileName, TodaysFile + (section.isNull() ? QByteArray() : "[remote]\n" + section));
    const TRemoteSettings read = ReadRemoteSettings(TIniFile(Path(FileName)));
    QCOMPARE(read.Access, access);
    QCOMPARE(int(read.Port), port);
}

void TestConfig::remoteWrite_data() {
    QTest::addColumn<QByteArray>("before"); // null: no file yet
    QTest::addColumn<TRemoteAccess>("access");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("after");
    using enum TRemoteAccess;
    // Everything off: the file as it was, byte for byte.
    QTest::newRow("off, today's file") << TodaysFile << Off << 9111 << TodaysFile;
    QTest::newRow("switched on") << TodaysFile << ThisComputer << 9111
                                 << TodaysFile + Lines("\n[remote]\naccess=local\nport=9111\n");
    QTest::newRow("network on another port")
        << QByteArray() << Network << 65535 << Lines("[remote]\naccess=network\nport=65535\n");
    // Switched off again it says so, and keeps its port for the next time.
    QTest::newRow("switched off") << TodaysFile + "[remote]\naccess=network\nport=9200\n"
                                  << Off << 9200
                                  << TodaysFile + Lines("[remote]\naccess=off\nport=9200\n");
    QTest::newRow("off, only the port changed")
        << TodaysFile + "[remote]\naccess=off\n"
        << Off << 1024 << TodaysFile + Lines("[remote]\naccess=off\nport=1024\n");
    // Lines by hand that read as what is written keep their bytes.
    QTest::newRow("hand-written lines kept")
        << TodaysFile + "[remote]\naccess = Local\nport = 09200\n"
        << ThisComputer << 9200 << TodaysFile + "[remote]\naccess = Local\nport = 09200\n";
    // It reads as off already; the section gets the port it lacked.
    QTest::newRow("a word it does not know, off")
        << TodaysFile + "[remote]\naccess=yes\n"
        << Off << 9111 << TodaysFile + "[remote]\naccess=yes\n" + Lines("port=9111\n");
    QTest::newRow("a word it does not know, switched on")
        << TodaysFile + "[remote]\naccess=yes\n"
        << Network << 9111 << TodaysFile + Lines("[remote]\naccess=network\nport=9111\n");
}

void TestConfig::remoteWrite() {
    QFETCH(QByteArray, before);
    QFETCH(TRemoteAccess, access);
    QFETCH(int, port);
    QFETCH(QByteArray, after);
    if (!before.isNull())
        WriteFile(FileName, before);
    const TRemoteSettings settings{access, quint16(port)};
    {
        TIniFile ini(Path(FileName));
        QVERIFY(WriteRemoteSettings(ini, settings).Ok());
        QCOMPARE(ReadRemoteSettings(ini), settings);
    }
    QCOMPARE(ReadFile(FileName), after);
    QCOMPARE(ReadRemoteSettings(TIniFile(Path(FileName))), settings);
}
