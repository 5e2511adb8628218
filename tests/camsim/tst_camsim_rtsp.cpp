/*
 * Starts the camera simulator as a headless child process and checks its RTSP side: OPTIONS and
 * DESCRIBE under each login mode, the exact set of TCP ports the process listens on, and that each
 * stream path decodes to a picture of the expected size with a recent time strip. Every test
 * starts its own Simulator with port 0 arguments, so the kernel picks free ports, then asks the
 * simulator which ports it got. The helpers do the protocol work: rtsp sends one request per
 * connection, listeningPorts reads /proc, and firstPicture decodes through FFmpeg.
 */
#include "testclient.h"
#include "timestrip.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <filesystem>
#include <memory>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using camsim::test::TestClient;

namespace {

class Simulator : public camsim::test::SimulatorProcess {
public:
    // The control port is always 0 so the kernel picks a free one; waitListening and rtspPort
    // later report the ports actually bound.
    explicit Simulator(const QStringList &arguments)
        : SimulatorProcess(QStringLiteral(TELLVANE_CAMSIM_PATH),
                           QStringList{u"--headless"_s, u"--port"_s, u"0"_s} + arguments) {}
};

// One RTSP request on a connection of its own; status 0 when nothing came.
camsim::test::HttpReply rtsp(quint16 port, const QByteArray &method, const QByteArray &url,
                             const QByteArray &headers = {}) {
    // A fresh connection per request keeps replies apart, which is why a fixed CSeq of 1 is
    // enough.
    TestClient client(port);
    if (!client.waitConnected())
        return {};
    // The final CRLF ends the head, so each header passed in must end in CRLF itself.
    client.send(method + ' ' + url + " RTSP/1.0\r\nCSeq: 1\r\n" + headers + "\r\n");
    // A timeout or unparsable reply yields a default HttpReply rather than failing here, so the
    // caller's status check reports it.
    return client.nextReply(10s).value_or(camsim::test::HttpReply{});
}

// TCP ports the process listens on, from the kernel's socket tables.
QSet<quint16> listeningPorts(qint64 pid) {
    QSet<QByteArray> inodes;
    std::error_code error;
    // Errors go into error instead of throwing, so an unreadable fd directory leaves inodes empty
    // and the result empty.
    for (const auto &fd : std::filesystem::directory_iterator(
             QByteArray("/proc/" + QByteArray::number(pid) + "/fd").toStdString(), error)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        // Socket links read like socket:[12345]; substr(8, 14 - 9) drops the eight-character
        // prefix and the closing bracket, leaving 12345.
        if (target.starts_with("socket:[") && target.ends_with(']'))
            inodes << QByteArray::fromStdString(target.substr(8, target.size() - 9));
    }
    QSet<quint16> ports;
    for (const QString &table : {u"/proc/net/tcp"_s, u"/proc/net/tcp6"_s}) {
        QFile file(table);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // simplified collapses the column padding; the header line has st in field 3, not 0A,
            // and is skipped. The local port is hex after the colon, e.g. 0100007F:1F90 gives
            // 8080.
            const QList<QByteArray> fields = line.simplified().split(' ');
            // local address, state 0A (listen), inode
            if (fields.size() > 9 && fields[3] == "0A" && inodes.contains(fields[9]))
                ports << quint16(fields[1].split(':').value(1).toUShort(nullptr, 16));
        }
    }
    return ports;
}

// unique_ptr deleters: the FFmpeg free functions take a pointer to the pointer, so each passes the
// address of its own parameter copy.
struct FormatCloser {
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};

// Gives up FFmpeg's blocking calls once the deadline is past.
int pastDeadline(void *deadline) {
    // FFmpeg polls this during blocking I/O; a nonzero return aborts the call with an error.
    return static_cast<QDeadlineTimer *>(deadline)->hasExpired() ? 1 : 0;
}

// The first picture of url over RTSP on TCP that decodes whole; null after 15 s.
QImage firstPicture(const QByteArray &url) {
    QDeadlineTimer deadline(15s);
    AVFormatContext *opened = avformat_alloc_context();
    // The callback keeps the address of deadline; format is declared after it, so the context is
    // closed before the timer goes away.
    opened->interrupt_callback = {pastDeadline, &deadline};
    AVDictionary *options = nullptr;
    av_dict_set(&options, "rtsp_transport", "tcp", 0);
    av_dict_set(&options, "timeout", "5000000", 0); // microseconds
    // On failure FFmpeg frees the context itself, so ownership passes to unique_ptr only after
    // opening succeeds.
    const int status = avformat_open_input(&opened, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (status < 0)
        return {};
    const std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    if (format->nb_streams < 1)
        return {};
    const AVCodecParameters *parameters = format->streams[0]->codecpar;
    const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
    // Only H.264 streams are decoded; any other codec gives a null image.
    if (!codec || parameters->codec_id != AV_CODEC_ID_H264)
        return {};
    const std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (avcodec_parameters_to_context(decoder.get(), parameters) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return {};
    const std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    const std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    // Bounded by both 300 packets and the 15 s deadline shared with the open, so a stream without
    // a clean picture returns null.
    for (int packets = 0; packets < 300 && !deadline.hasExpired(); ++packets) {
        if (av_read_frame(format.get(), packet.get()) < 0)
            return {};
        const int sent = avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        // A packet often yields no frame yet because the decoder wants more input, so the loop
        // reads on.
        if (sent < 0 || avcodec_receive_frame(decoder.get(), frame.get()) < 0)
            continue;
        // Frames flagged corrupt or with decode errors are skipped so only a whole picture is
        // returned.
        if ((frame->flags & AV_FRAME_FLAG_CORRUPT) || frame->decode_error_flags)
            continue;
        QImage picture(frame->width, frame->height, QImage::Format_RGB32);
        // Same-size conversion to BGRA, which on a little-endian machine has the byte order of
        // QImage::Format_RGB32.
        SwsContext *scaler =
            sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                           frame->height, AV_PIX_FMT_BGRA, 0, nullptr, nullptr, nullptr);
        // One packed plane written straight into the image, using its own line stride rather than
        // width * 4.
        uint8_t *planes[] = {picture.bits()};
        const int strides[] = {int(picture.bytesPerLine())};
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
        sws_freeContext(scaler);
        return picture;
    }
    return {};
}

} // namespace

class TestRtsp : public QObject {
    Q_OBJECT

private slots:
    void describe_data();
    void describe();
    void listens_data();
    void listens();
    void plays_data();
    void plays();
};

void TestRtsp::describe_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("authorization"); // sent with the DESCRIBE
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("challenge"); // how a 401 asks

    // Login shared by the protected rows; without --auth the rows expect a Digest challenge.
    const QStringList login{u"--user"_s, u"kamera"_s, u"--password"_s, u"s3cret"_s};
    const QByteArray basic = "Authorization: Basic " + "kamera:s3cret"_ba.toBase64() + "\r\n";
    QTest::newRow("open") << QStringList{} << QByteArray() << 200 << QByteArray();
    QTest::newRow("basic, none given")
        << login + QStringList{u"--auth"_s, u"basic"_s} << QByteArray() << 401 << "Basic"_ba;
    QTest::newRow("basic, given") << login + QStringList{u"--auth"_s, u"basic"_s} << basic << 200
                                  << QByteArray();
    QTest::newRow("basic, wrong password")
        << login + QStringList{u"--auth"_s, u"basic"_s}
        << "Authorization: Basic " + "kamera:guess"_ba.toBase64() + "\r\n"
        << 401 << "Basic"_ba;
    // A correct Basic header is still refused while Digest is in force.
    QTest::newRow("digest, none given") << login << QByteArray() << 401 << "Digest"_ba;
    QTest::newRow("digest, basic given") << login << basic << 401 << "Digest"_ba;
}

void TestRtsp::describe() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, authorization);
    QFETCH(int, status);
    QFETCH(QByteArray, challenge);

    Simulator simulator(QStringList{u"--rtsp-port"_s, u"0"_s} + arguments);
    QVERIFY(simulator.waitListening() != 0);
    const quint16 port = simulator.rtspPort();
    QVERIFY(port != 0);
    const QByteArray url = "rtsp://127.0.0.1:" + QByteArray::number(port) + "/2";

    // OPTIONS must succeed even on protected rows, since no authorization is sent with it.
    const auto options = rtsp(port, "OPTIONS", url);
    QCOMPARE(options.status, 200);
    QVERIFY(options.header("Public").contains("DESCRIBE"));

    const auto described =
        rtsp(port, "DESCRIBE", url, "Accept: application/sdp\r\n" + authorization);
    QCOMPARE(described.status, status);
    if (status == 200) {
        QCOMPARE(described.header("Content-Type"), "application/sdp"_ba);
        QVERIFY(described.body.contains("m=video "));
        QVERIFY(described.body.contains(" H264/90000"));
    } else {
        // The challenge must name its scheme followed by a space, and a refused DESCRIBE must not
        // carry the SDP.
        QVERIFY(described.header("WWW-Authenticate").startsWith(QByteArray(challenge + ' ')));
        QVERIFY(!described.body.contains("m=video"));
    }
}

void TestRtsp::listens_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("streams");

    QTest::newRow("free port") << QStringList{u"--rtsp-port"_s, u"0"_s} << true;
    // With --no-stream there is no RTSP listener, so only the control port may appear.
    QTest::newRow("no stream") << QStringList{u"--no-stream"_s} << false;
}

void TestRtsp::listens() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, streams);

    Simulator simulator(arguments);
    const quint16 port = simulator.waitListening();
    QVERIFY(port != 0);
    QSet<quint16> expected{port};
    if (streams) {
        QVERIFY(simulator.rtspPort() != 0);
        expected << simulator.rtspPort();
    } else {
        QCOMPARE(simulator.rtspPort(), quint16(0));
    }
    // Exact set comparison: any extra listening socket fails the row.
    QCOMPARE(listeningPorts(simulator.process().processId()), expected);
}

void TestRtsp::plays_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QSize>("size");

    QTest::newRow("1") << "/1"_ba << QSize(1280, 720);
    QTest::newRow("2") << "/2"_ba << QSize(640, 360);
}

void TestRtsp::plays() {
    QFETCH(QByteArray, path);
    QFETCH(QSize, size);

    Simulator simulator({u"--rtsp-port"_s, u"0"_s});
    QVERIFY(simulator.waitListening() != 0);
    QVERIFY(simulator.rtspPort() != 0);
    const QImage picture =
        firstPicture("rtsp://127.0.0.1:" + QByteArray::number(simulator.rtspPort()) + path);
    QCOMPARE(picture.size(), size);
    // ReadTimeStrip reads the stamp drawn into the picture when it was rendered.
    const auto rendered = ReadTimeStrip(picture);
    QVERIFY(rendered.has_value());
    // Read as signed, an age just past a wrap stays small and positive, while a stamp ahead of now
    // turns negative and fails.
    const auto age = qint32(TimeStripNow() - *rendered); // mod 2^32
    QVERIFY2(age >= 0 && age < 2000, QByteArray::number(age).constData());
}

QTEST_GUILESS_MAIN(TestRtsp)
#include "tst_camsim_rtsp.moc"
