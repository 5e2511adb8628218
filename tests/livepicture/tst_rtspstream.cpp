#include "rtsptestserver.h"
#include "streamtestsupport.h"

#include <QElapsedTimer>

using namespace Qt::StringLiterals;

class TestRtspStream : public QObject {
    Q_OBJECT

private slots:
    void framesAsDecodedAndScaled();
    void closeStopsAtOnce();
    void serverGoneAndBack();
    void login_data();
    void login();
};

void TestRtspStream::framesAsDecodedAndScaled() {
    TRtspTestServer server;
    TStreamUnderTest stream;
    stream->Open(server.Address(), {}, {});
    QTRY_VERIFY_WITH_TIMEOUT(!stream.Latest().isNull(), kFirstFrameWait);
    QCOMPARE(stream.Kept.size(), QSize(640, 360));
    QCOMPARE(stream.Kept.format(), QImage::Format_RGB32);
    const TPictureState state = stream->State();
    QCOMPARE(state.Kind, TPictureState::Playing);
    QVERIFY(state.LastFrame.isValid());
    QVERIFY(*stream.Notes > 0);

    stream->SetTargetSize({320, 320});
    QTRY_COMPARE_WITH_TIMEOUT(stream.Latest().size(), QSize(320, 180), 2000);
    stream->SetTargetSize({});
    QTRY_COMPARE_WITH_TIMEOUT(stream.Latest().size(), QSize(640, 360), 2000);
}

void TestRtspStream::closeStopsAtOnce() {
    TRtspTestServer server;
    TStreamUnderTest stream;
    stream->Open(server.Address(), {}, {});
    QTRY_COMPARE_WITH_TIMEOUT(stream.Kind(), TPictureState::Playing, kFirstFrameWait);
    QCOMPARE(server.Clients(), 1);

    QElapsedTimer closing;
    closing.start();
    stream->Close();
    QVERIFY2(closing.elapsed() < 500, qPrintable(QString::number(closing.elapsed())));
    QCOMPARE(stream.Kind(), TPictureState::Closed);
    QVERIFY(stream->TakeFrame().isNull());
    QTRY_COMPARE_WITH_TIMEOUT(server.Clients(), 0, 2000);
    // Nothing decodes any more: no new frame, no word from the stream.
    const int notes = *stream.Notes;
    QTest::qWait(300);
    QCOMPARE(*stream.Notes, notes);
    QVERIFY(stream->TakeFrame().isNull());
}

void TestRtspStream::serverGoneAndBack() {
    auto server = std::make_unique<TRtspTestServer>();
    const quint16 port = server->Port();
    TStreamUnderTest stream;
    stream->Open(server->Address(), {}, {});
    QTRY_COMPARE_WITH_TIMEOUT(stream.Kind(), TPictureState::Playing, kFirstFrameWait);

    server.reset();
    QTRY_COMPARE_WITH_TIMEOUT(stream.Kind(), TPictureState::Lost, 6000);
    const TPictureState lost = stream->State();
    QVERIFY(lost.LastFrame.isValid());
    QVERIFY(lost.Reason == TPictureState::Ended || lost.Reason == TPictureState::NoAnswer);

    // Back on the same port: the stream finds it by itself.
    server = std::make_unique<TRtspTestServer>(port);
    QCOMPARE(server->Port(), port);
    QTRY_COMPARE_WITH_TIMEOUT(stream.Kind(), TPictureState::Playing, 15000);
    QVERIFY(stream->State().LastFrame >= lost.LastFrame);
    stream.Kept = {};
    QTRY_VERIFY_WITH_TIMEOUT(!stream.Latest().isNull(), kFirstFrameWait);
}

void TestRtspStream::login_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("plays");

    // The delimiters of an address in the password must reach the server as they are.
    const QString password = u"s3:cr@t/x"_s;
    QTest::newRow("right") << u"viewer"_s << password << true;
    QTest::newRow("wrong password") << u"viewer"_s << u"wr:ong@pass"_s << false;
    QTest::newRow("none") << QString() << QString() << false;
}

void TestRtspStream::login() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, plays);
    TRtspTestServer server(0, "viewer", "s3:cr@t/x");
    TStreamUnderTest stream;
    TStandardErrorCapture standardError;
    stream->Open(server.Address(), user, password);
    if (plays) {
        QTRY_COMPARE_WITH_TIMEOUT(stream.Kind(), TPictureState::Playing, kFirstFrameWait);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(stream.Kind(), TPictureState::Refused, kFirstFrameWait);
        const TPictureState state = stream->State();
        QCOMPARE(state.Reason, TPictureState::LoginRefused);
        QVERIFY2(state.Detail.contains(u"401"_s), qPrintable(state.Detail));
        QVERIFY2(!state.Detail.contains(u" @ 0x"_s), qPrintable(state.Detail));
        if (!password.isEmpty())
            QVERIFY2(!state.Detail.contains(password), qPrintable(state.Detail));
    }
    stream->Close();
    const QByteArray printed = standardError.Take();
    if (!password.isEmpty())
        QVERIFY2(!printed.contains(password.toUtf8()), printed.constData());
}

QTEST_GUILESS_MAIN(TestRtspStream)
#include "tst_rtspstream.moc"
