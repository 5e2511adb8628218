// The settings dialog's parts that need no window: the login taken out of
// a typed or pasted address, and the frame a dialog is fitted with.

#include "addresslogin.h"
#include "dialogplacement.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(std::optional<QString>)

class TestSettingsParts : public QObject {
    Q_OBJECT

private slots:
    void addressLogin_data();
    void addressLogin();
    void expectedFrameMargins_data();
    void expectedFrameMargins();
};

void TestSettingsParts::addressLogin_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("user");
    QTest::addColumn<std::optional<QString>>("password");
    const std::optional<QString> none;
    QTest::newRow("URL with port")
        << u"http://admin:pw@127.0.0.1:8104/"_s << true << u"http://127.0.0.1:8104"_s << u"admin"_s
        << std::optional(u"pw"_s);
    QTest::newRow("percent-encoded, path and query dropped")
        << u"HTTPS://op%40site:p%3Aw%2F%C3%A4@[::1]:8080/cgi-bin/x?a=b@c"_s << true
        << u"HTTPS://[::1]:8080"_s << u"op@site"_s << std::optional(u"p:w/\u00e4"_s);
    QTest::newRow("without a scheme, blanks around")
        << u"  admin:pw@127.0.0.2  "_s << true << u"127.0.0.2"_s << u"admin"_s
        << std::optional(u"pw"_s);
    QTest::newRow("user alone") << u"http://viewer@cam.local"_s << true << u"http://cam.local"_s
                                << u"viewer"_s << none;
    QTest::newRow("empty password") << u"http://admin:@127.0.0.1"_s << true << u"http://127.0.0.1"_s
                                    << u"admin"_s << std::optional(QString());
    // Browsers split at the last "@" of the authority; a colon in the password stays in it.
    QTest::newRow("last @ of the authority")
        << u"http://a@b:c:d@127.0.0.1"_s << true << u"http://127.0.0.1"_s << u"a@b"_s
        << std::optional(u"c:d"_s);
    QTest::newRow("a percent not encoding anything")
        << u"http://u:100%@h"_s << true << u"http://h"_s << u"u"_s << std::optional(u"100%"_s);
    // The authority ends at the path: the host is 127.0.0.1, never "b".
    QTest::newRow("@ in the path")
        << u"http://127.0.0.1/a@b"_s << false << QString() << QString() << none;
    QTest::newRow("@ in the query")
        << u"127.0.0.1?u=a@b"_s << false << QString() << QString() << none;
    QTest::newRow("address alone")
        << u"http://127.0.0.1:8104/"_s << false << QString() << QString() << none;
    // No scheme: the authority ends at the first "/".
    QTest::newRow("not a scheme before ://")
        << u"a b://u:p@h"_s << false << QString() << QString() << none;
}

void TestSettingsParts::addressLogin() {
    QFETCH(QString, text);
    QFETCH(bool, taken);
    QFETCH(QString, address);
    QFETCH(QString, user);
    QFETCH(std::optional<QString>, password);
    const std::optional<TAddressLogin> login = TakeAddressLogin(text);
    QCOMPARE(login.has_value(), taken);
    if (!login)
        return;
    QCOMPARE(login->Address, address);
    QCOMPARE(login->User, user);
    QCOMPARE(login->Password, password);
    QVERIFY(!TakeAddressLogin(login->Address));
}

void TestSettingsParts::expectedFrameMargins_data() {
    QTest::addColumn<QMargins>("own");
    QTest::addColumn<QMargins>("owner");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QMargins>("expected");
    QTest::newRow("nothing known") << QMargins() << QMargins() << 1.0 << QMargins(0, 32, 0, 0);
    // X11 before the dialog is mapped: its owner's frame, from the same window manager.
    QTest::newRow("owner's frame")
        << QMargins() << QMargins(1, 20, 1, 5) << 1.0 << QMargins(1, 20, 1, 5);
    // An even border has no title bar: room for one all the same.
    QTest::newRow("owner's border alone")
        << QMargins(2, 2, 2, 2) << QMargins(2, 2, 2, 2) << 1.0 << QMargins(2, 32, 2, 2);
    QTest::newRow("owner's tall title bar")
        << QMargins() << QMargins(4, 37, 4, 4) << 1.0 << QMargins(4, 37, 4, 4);
    QTest::newRow("own known") << QMargins(3, 40, 3, 3) << QMargins(1, 20, 1, 5) << 1.0
                               << QMargins(3, 40, 3, 5);
    // A title bar is drawn in device pixels: half as many at twice the scale.
    QTest::newRow("twice the scale")
        << QMargins(1, 1, 1, 1) << QMargins() << 2.0 << QMargins(1, 16, 1, 1);
    QTest::newRow("one and a half") << QMargins() << QMargins() << 1.5 << QMargins(0, 22, 0, 0);
}

void TestSettingsParts::expectedFrameMargins() {
    QFETCH(QMargins, own);
    QFETCH(QMargins, owner);
    QFETCH(qreal, ratio);
    QFETCH(QMargins, expected);
    QCOMPARE(ExpectedFrameMargins(own, owner, ratio), expected);
}

QTEST_GUILESS_MAIN(TestSettingsParts)

#include "tst_settingsparts.moc"
