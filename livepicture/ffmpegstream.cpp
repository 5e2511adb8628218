// The decoder module: FFmpeg is linked here only, and loaded on the first stream.
#include "decodermodule.h"
#include "framescaler.h"
#include "rtsprelay.h"
#include "streamrules.h"

#include <QUrl>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using TClock = std::chrono::steady_clock;

constexpr auto kFrameTimeout = 5s;

// Each stream calls FFmpeg on a thread of its own (its decoder with one
// thread), so what FFmpeg logs on this thread is of this stream: its newest
// error, how many came, and how many of them were printed this minute.
thread_local QByteArray LastLogLine;
thread_local int ErrorLines = 0;
thread_local TLogThrottle LogThrottle;

void SayWithheld(int lines) {
    if (lines > 0)
        std::fprintf(stderr, "(%d more lines of FFmpeg's for this stream not shown)\n", lines);
}

// FFmpeg prints addresses as it was given them, login included.
// Errors only: a warning such as swscale's about JPEG's pixel format would
// come with every picture. A stream of junk makes an error of every packet:
// a few a minute are printed.
void LogLine(void *object, int level, const char *format, va_list arguments) {
    if (level > AV_LOG_ERROR)
        return;
    ++ErrorLines;
    char buffer[1024];
    // Without the "[rtsp @ 0x...]" of the printed line.
    va_list copy;
    va_copy(copy, arguments);
    int printPrefix = 0;
    av_log_format_line2(object, level, format, copy, buffer, sizeof buffer, &printPrefix);
    va_end(copy);
    LastLogLine = WithoutCredentials(QByteArray(buffer).trimmed());
    const TLogThrottle::TTaken taken = LogThrottle.Take(TLogThrottle::TClock::now());
    SayWithheld(taken.Withheld);
    if (!taken.Print)
        return;
    printPrefix = 1;
    av_log_format_line2(object, level, format, arguments, buffer, sizeof buffer, &printPrefix);
    std::fprintf(stderr, "%s\n", WithoutCredentials(QByteArray(buffer).trimmed()).constData());
}

struct TOutcome {
    TPictureState::TKind Kind = TPictureState::Lost;
    TPictureState::TReason Reason = TPictureState::Ended;
    QString Detail;
};

TOutcome Refusal(TPictureState::TReason reason, const QString &detail) {
    return {TPictureState::Refused, reason, detail};
}

// The decoder's own words for an error, never with a login.
QString Described(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    QString detail = QString::fromUtf8(text);
    if (!LastLogLine.isEmpty())
        detail += u": "_s + QString::fromUtf8(LastLogLine);
    return detail;
}

TOutcome Failure(int error) {
    switch (error) {
    case AVERROR_HTTP_UNAUTHORIZED:
    case AVERROR_HTTP_FORBIDDEN:
        return Refusal(TPictureState::LoginRefused, Described(error));
    case AVERROR_INVALIDDATA:
    case AVERROR_PATCHWELCOME:
    case AVERROR_DECODER_NOT_FOUND:
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_STREAM_NOT_FOUND:
        return Refusal(TPictureState::Unreadable, Described(error));
    default:
        return {TPictureState::Lost, TPictureState::Ended, Described(error)};
    }
}

bool TooLarge(int width, int height) {
    return width > kMaxFrameWidth || height > kMaxFrameHeight;
}

QString SizeDetail(int width, int height) {
    return QString::number(width) + u'x' + QString::number(height);
}

// One connection: the demuxer and the decoder of its picture.
struct TConnection {
    AVFormatContext *Format = nullptr;
    AVCodecContext *Codec = nullptr;
    int Stream = -1;

    TConnection() = default;
    TConnection(const TConnection &) = delete;
    TConnection &operator=(const TConnection &) = delete;
    ~TConnection() {
        avcodec_free_context(&Codec);
        avformat_close_input(&Format);
    }
};

struct TPacketDeleter {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct TFrameDeleter {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};

class TFfmpegPictureStream final : public TPictureStream {
public:
    explicit TFfmpegPictureStream(TPictureNotify notify)
        : FNotify(std::move(notify)) {}
    ~TFfmpegPictureStream() override { Close(); }

    void Open(const QString &address, const QString &user, const QString &password) override {
        Stop();
        {
            std::lock_guard lock(FMutex);
            FFrame = {};
            FState = {TPictureState::Connecting, TPictureState::NoReason, FState.LastFrame, {}};
            FStopping = false;
        }
        FThread = std::thread(&TFfmpegPictureStream::Run, this,
                              CheckStreamAddress(address, user, password));
    }

    void Close() override {
        Stop();
        std::lock_guard lock(FMutex);
        FFrame = {};
        FState = {TPictureState::Closed, TPictureState::NoReason, FState.LastFrame, {}};
    }

    void SetTargetSize(const QSize &pixels) override {
        std::lock_guard lock(FMutex);
        FTargetSize = pixels;
    }

    QImage TakeFrame() override {
        std::lock_guard lock(FMutex);
        return std::exchange(FFrame, QImage());
    }

    TPictureState State() const override {
        std::lock_guard lock(FMutex);
        return FState;
    }

private:
    void Stop() {
        {
            std::lock_guard lock(FMutex);
            FStopping = true;
        }
        FWake.notify_all();
        if (FThread.joinable())
            FThread.join();
    }

    // True when closing: a blocking read ends within FFmpeg's poll interval.
    bool WaitOrStop(std::chrono::milliseconds delay) {
        std::unique_lock lock(FMutex);
        return FWake.wait_for(lock, delay, [this] { return FStopping.load(); });
    }

    static int Interrupt(void *opaque) {
        auto *self = static_cast<TFfmpegPictureStream *>(opaque);
        if (!self->FTimedOut && TClock::now() > self->FDeadline)
            self->FTimedOut = true;
        return self->FStopping || self->FTimedOut;
    }

    // No frame by then: the connection is lost.
    void ArmDeadline() {
        FDeadline = TClock::now() + kFrameTimeout;
        FTimedOut = false;
    }

    // FFmpeg reports an interrupted read in words of its own; the relay
    // knows better why it ended a connection.
    TOutcome Failed(int error) const {
        if (FRelay) {
            if (const std::optional<TRelayVerdict> verdict = FRelay->Verdict())
                return {verdict->Kind, verdict->Reason, verdict->Detail};
        }
        return FTimedOut ? TOutcome{TPictureState::Lost, TPictureState::NoAnswer, {}}
                         : Failure(error);
    }

    void Run(std::optional<TStreamAddress> address) {
        // Pictures polled over http(s) are the camera's HTTP client's: this
        // module plays RTSP only.
        if (!address || address->Polled) {
            // Nothing makes such an address allowed later: not tried again.
            SetState(Refusal(TPictureState::NotAllowed, {}));
            return;
        }
        int failures = 0;
        while (!FStopping) {
            FHadFrame = false;
            const TOutcome outcome = Play(*address);
            if (FStopping)
                break;
            if (FHadFrame)
                failures = 0;
            SetState(outcome);
            if (WaitOrStop(ReconnectDelay(failures++)))
                break;
        }
        sws_freeContext(FScaler);
        FScaler = nullptr;
        SayWithheld(LogThrottle.Withheld());
    }

    TOutcome Play(const TStreamAddress &address) {
        SetState({TPictureState::Connecting, TPictureState::NoReason, {}});
        ArmDeadline();
        // FFmpeg gets the relay's address, never the camera's nor its login.
        QUrl camera(QString::fromUtf8(address.Url));
        const QString user = camera.userName(QUrl::FullyDecoded);
        const QString password = camera.password(QUrl::FullyDecoded);
        camera.setUserInfo({});
        QString error;
        FRelay = TRtspRelay::Start(camera, user, password, &error);
        if (!FRelay)
            return {TPictureState::Lost, TPictureState::Ended, error};
        TStreamAddress relayed = address;
        relayed.Url = FRelay->Url();
        TOutcome outcome;
        {
            TConnection connection;
            if (auto failure = Connect(connection, relayed))
                outcome = *failure;
            else
                outcome = Decode(connection);
        }
        FRelay.reset();
        return outcome;
    }

    std::optional<TOutcome> Connect(TConnection &connection, const TStreamAddress &address) {
        LastLogLine.clear();
        connection.Format = avformat_alloc_context();
        if (!connection.Format)
            return Failed(AVERROR(ENOMEM));
        connection.Format->interrupt_callback = {&TFfmpegPictureStream::Interrupt, this};
        AVDictionary *options = nullptr;
        av_dict_set(&options, "protocol_whitelist", address.ProtocolWhitelist.constData(), 0);
        // Delay before smoothness: no buffering, a small probe.
        av_dict_set(&options, "fflags", "nobuffer", 0);
        av_dict_set(&options, "probesize", "32768", 0);
        av_dict_set(&options, "analyzeduration", "100000", 0);
        av_dict_set(&options, "max_delay", "0", 0);
        av_dict_set(&options, "rtsp_transport", "tcp", 0);
        av_dict_set(&options, "reorder_queue_size", "0", 0);
        // The demuxer named, never guessed: a guessed one (a playlist, say)
        // could open further addresses.
        const AVInputFormat *format = av_find_input_format("rtsp");
        int error =
            avformat_open_input(&connection.Format, address.Url.constData(), format, &options);
        av_dict_free(&options);
        if (error < 0)
            return Failed(error);

        error = av_find_best_stream(connection.Format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (error < 0)
            return Failed(error);
        connection.Stream = error;
        const AVCodecParameters *parameters = connection.Format->streams[error]->codecpar;
        if (TooLarge(parameters->width, parameters->height))
            return Refusal(TPictureState::TooLarge,
                           SizeDetail(parameters->width, parameters->height));
        const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
        if (!codec)
            return Failed(AVERROR_DECODER_NOT_FOUND);
        connection.Codec = avcodec_alloc_context3(codec);
        if (!connection.Codec)
            return Failed(AVERROR(ENOMEM));
        if ((error = avcodec_parameters_to_context(connection.Codec, parameters)) < 0)
            return Failed(error);
        connection.Codec->flags |= AV_CODEC_FLAG_LOW_DELAY;
        // RTP hands over a frame's slices one by one: a frame is whole only
        // with its last slice, not with each.
        connection.Codec->flags2 |= AV_CODEC_FLAG2_CHUNKS;
        // Frame threads would each hold a frame back.
        connection.Codec->thread_count = 1;
        connection.Codec->max_pixels = int64_t(kMaxFrameWidth) * kMaxFrameHeight;
        if ((error = avcodec_open2(connection.Codec, codec, nullptr)) < 0)
            return Failed(error);
        return std::nullopt;
    }

    // Until the connection fails.
    TOutcome Decode(TConnection &connection) {
        const std::unique_ptr<AVPacket, TPacketDeleter> packet(av_packet_alloc());
        const std::unique_ptr<AVFrame, TFrameDeleter> frame(av_frame_alloc());
        if (!packet || !frame)
            return Failed(AVERROR(ENOMEM));
        ErrorLines = 0;
        for (;;) {
            const int read = av_read_frame(connection.Format, packet.get());
            // Time up with nothing but errors since the last frame: what
            // comes is no picture this decoder can make.
            if (read < 0 && FTimedOut && ErrorLines > 0)
                return Refusal(TPictureState::Undecodable, QString::fromUtf8(LastLogLine));
            if (read < 0)
                return Failed(read);
            if (packet->stream_index != connection.Stream) {
                av_packet_unref(packet.get());
                continue;
            }
            int error = avcodec_send_packet(connection.Codec, packet.get());
            av_packet_unref(packet.get());
            // A broken packet is skipped: the deadline ends a stream of nothing else.
            if (error < 0 && error != AVERROR(EAGAIN) && error != AVERROR_INVALIDDATA)
                return Failed(error);
            while ((error = avcodec_receive_frame(connection.Codec, frame.get())) == 0) {
                if (auto refusal = Show(frame.get()))
                    return *refusal;
            }
            if (error != AVERROR(EAGAIN) && error != AVERROR_EOF)
                return Failed(error);
        }
    }

    std::optional<TOutcome> Show(AVFrame *frame) {
        if (TooLarge(frame->width, frame->height))
            return Refusal(TPictureState::TooLarge, SizeDetail(frame->width, frame->height));
        QSize target;
        {
            std::lock_guard lock(FMutex);
            target = FTargetSize;
        }
        QImage image =
            ScaledFrame(*frame, FittedFrameSize({frame->width, frame->height}, target), FScaler);
        if (image.isNull())
            return Refusal(TPictureState::Unreadable, {});
        av_frame_unref(frame);

        ArmDeadline();
        ErrorLines = 0;
        FHadFrame = true;
        {
            std::lock_guard lock(FMutex);
            FFrame = std::move(image);
            FState = {TPictureState::Playing, TPictureState::NoReason, QTime::currentTime(), {}};
        }
        FNotify();
        return std::nullopt;
    }

    void SetState(const TOutcome &outcome) {
        {
            std::lock_guard lock(FMutex);
            const TPictureState state{outcome.Kind, outcome.Reason, FState.LastFrame,
                                      outcome.Detail};
            if (state == FState)
                return;
            FState = state;
        }
        FNotify();
    }

    const TPictureNotify FNotify;
    mutable std::mutex FMutex;
    std::condition_variable FWake;
    std::atomic<bool> FStopping = false;
    QImage FFrame;
    TPictureState FState;
    QSize FTargetSize;
    std::thread FThread;
    // The stream thread's own.
    TClock::time_point FDeadline;
    bool FTimedOut = false;
    bool FHadFrame = false;
    SwsContext *FScaler = nullptr;
    std::unique_ptr<TRtspRelay> FRelay;
};

} // namespace

extern "C" Q_DECL_EXPORT TPictureStream *TellvaneCreatePictureStream(TPictureNotify notify) {
    static std::once_flag started;
    std::call_once(started, [] {
        av_log_set_callback(&LogLine);
        avformat_network_init();
    });
    return new TFfmpegPictureStream(std::move(notify));
}
