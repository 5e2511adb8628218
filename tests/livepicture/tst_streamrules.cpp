#include "streamrules.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class TestStreamRules : public QObject {
    Q_OBJECT

private slots:
    void address_data();
    void address();
    void credentialsStripped_data();
    void credentialsStripped();
    void reconnectDelays();
    void fittedSize_data();
    void fittedSize();
};

void TestStreamRules::address_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QByteArray>("whitelist");
    QTest::addColumn<bool>("polled");

    QTest::newRow("rtsp") << u"rtsp://127.0.0.1:554/1"_s << QString() << QString() << true
                          << "rtsp://127.0.0.1:554/1"_ba
                          << "rtsp,rtp,udp,tcp"_ba << false;
    QTest::newRow("rtsp upper case")
        << u"RTSP://127.0.0.1/2"_s << QString() << QString() << true << "rtsp://127.0.0.1/2"_ba
        << "rtsp,rtp,udp,tcp"_ba << false;
    QTest::newRow("snapshot") << u"http://127.0.0.1:8080/snapshot.jpg"_s << QString() << QString()
                              << true << "http://127.0.0.1:8080/snapshot.jpg"_ba
                              << "http,tcp"_ba << true;
    QTest::newRow("https snapshot") << u"https://[::1]/snapshot.jpg"_s << QString() << QString()
                                    << true << "https://[::1]/snapshot.jpg"_ba
                                    << "https,tls,tcp"_ba << true;
    // Delimiters in a login must not end the user, the password or the host.
    QTest::newRow("login encoded") << u"rtsp://127.0.0.1/1"_s << u"ad:min"_s << u"p@ss/w rd%"_s
                                   << true << "rtsp://ad%3Amin:p%40ss%2Fw%20rd%25@127.0.0.1/1"_ba
                                   << "rtsp,rtp,udp,tcp"_ba << false;
    QTest::newRow("address login replaced") << u"rtsp://old:secret@127.0.0.1/1"_s << u"new"_s
                                            << u"pw"_s << true << "rtsp://new:pw@127.0.0.1/1"_ba
                                            << "rtsp,rtp,udp,tcp"_ba << false;
    QTest::newRow("address login dropped without a user")
        << u"rtsp://old:secret@127.0.0.1/1"_s << QString() << QString() << true
        << "rtsp://127.0.0.1/1"_ba
        << "rtsp,rtp,udp,tcp"_ba << false;

    const QStringList refused = {u"file:///etc/passwd"_s,
                                 u"/etc/passwd"_s,
                                 u"ftp://127.0.0.1/picture.jpg"_s,
                                 u"concat:rtsp://127.0.0.1/1|file:///etc/passwd"_s,
                                 u"rtsps://127.0.0.1/1"_s,
                                 u"rtmp://127.0.0.1/live"_s,
                                 u"udp://127.0.0.1:5000"_s,
                                 u"pipe:0"_s,
                                 u"rtsp:///1"_s,
                                 u"rtsp://127.0.0.1 /1"_s,
                                 QString()};
    for (const QString &address : refused)
        QTest::newRow(qUtf8Printable(u"refused " + address))
            << address << QString() << QString() << false << QByteArray() << QByteArray() << false;
}

void TestStreamRules::address() {
    QFETCH(QString, address);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, allowed);
    const std::optional<TStreamAddress> checked = CheckStreamAddress(address, user, password);
    QCOMPARE(checked.has_value(), allowed);
    if (!checked)
        return;
    QTEST(checked->Url, "url");
    QTEST(checked->ProtocolWhitelist, "whitelist");
    QTEST(checked->Polled, "polled");
}

void TestStreamRules::credentialsStripped_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("stripped");

    QTest::newRow("opening") << "[tcp @ 0x55] Opening 'rtsp://admin:secret@127.0.0.1:554/1'"_ba
                             << "[tcp @ 0x55] Opening 'rtsp://127.0.0.1:554/1'"_ba;
    QTest::newRow("user only") << "http://admin@127.0.0.1/snapshot.jpg: 401"_ba
                               << "http://127.0.0.1/snapshot.jpg: 401"_ba;
    QTest::newRow("password with @ and :") << "rtsp://u:p@ss:w@127.0.0.1/1 failed"_ba
                                           << "rtsp://127.0.0.1/1 failed"_ba;
    QTest::newRow("no path") << "to rtsp://u:pw@127.0.0.1:554 refused"_ba
                             << "to rtsp://127.0.0.1:554 refused"_ba;
    QTest::newRow("two addresses")
        << "Redirecting rtsp://a:b@127.0.0.1/1 to rtsp://c:d@127.0.0.1/2"_ba
        << "Redirecting rtsp://127.0.0.1/1 to rtsp://127.0.0.1/2"_ba;
    QTest::newRow("no login") << "rtsp://127.0.0.1/1 a@b"_ba
                              << "rtsp://127.0.0.1/1 a@b"_ba;
    QTest::newRow("at in the path kept") << "http://127.0.0.1/a@b.jpg"_ba
                                         << "http://127.0.0.1/a@b.jpg"_ba;
    QTest::newRow("no address") << "Invalid data found"_ba
                                << "Invalid data found"_ba;
}

void TestStreamRules::credentialsStripped() {
    QFETCH(QByteArray, line);
    QTEST(WithoutCredentials(line), "stripped");
}

void TestStreamRules::reconnectDelays() {
    QList<std::chrono::milliseconds> delays;
    for (int failures = 0; failures < 7; ++failures)
        delays.append(ReconnectDelay(failures));
    const QList<std::chrono::milliseconds> expected = {1s, 2s, 4s, 8s, 10s, 10s, 10s};
    QCOMPARE(delays, expected);
    QCOMPARE(ReconnectDelay(1000), 10s);
}

void TestStreamRules::fittedSize_data() {
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QSize>("fitted");

    QTest::newRow("no target") << QSize(640, 360) << QSize() << QSize(640, 360);
    QTest::newRow("wider target") << QSize(640, 360) << QSize(800, 300) << QSize(533, 300);
    QTest::newRow("taller target") << QSize(640, 360) << QSize(320, 320) << QSize(320, 180);
    QTest::newRow("larger target") << QSize(640, 360) << QSize(1920, 1200) << QSize(1920, 1080);
    QTest::newRow("never below a pixel") << QSize(4096, 10) << QSize(100, 100) << QSize(100, 1);
}

void TestStreamRules::fittedSize() {
    QFETCH(QSize, source);
    QFETCH(QSize, target);
    QTEST(FittedFrameSize(source, target), "fitted");
}

QTEST_APPLESS_MAIN(TestStreamRules)
#include "tst_streamrules.moc"
