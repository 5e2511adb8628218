/*
 * Serves the simulated camera's view over RTSP through a GStreamer RTSP server whose GLib main
 * loop runs on its own thread. Callbacks on that thread record or forget each mount's media and
 * appsrc under Gst's mutex, then post mediaChanged by name to the owner's thread, which starts or
 * stops the frame timer. On each tick, pushFrames takes references to the sources in PLAYING,
 * renders at most once per size, stamps the time strip and copies the pixels into buffers for each
 * appsrc. On destruction, Gst quits the loop from inside its own context and joins the thread
 * before it releases streams, server, loop and context.
 */
#include "rtspstream.h"

#include "timestrip.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <QMetaObject>

#include <array>
#include <functional>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace camsim {

namespace {

// 1000000/30 truncates to 33333 µs, and mediaChanged converts it to a 33 ms timer.
constexpr auto FrameInterval = std::chrono::microseconds(1000000 / 30);
// Ties the token given to authenticated users to the permissions granted on each factory.
const char *const ViewerRole = "viewer";

// The appsrc must be named "src", because onMediaConfigure finds it by that name. BGRx is the byte
// order of QImage's RGB32 on little-endian machines. With max-buffers=2 and downstream leaking,
// old frames are dropped when the encoder falls behind.
QByteArray launchLine(QSize size) {
    // Low delay: no B-frames, a key frame every second, parameter sets with
    // every key frame so that a client may join at any time.
    return "( appsrc name=src is-live=true do-timestamp=true format=time max-buffers=2 "
           "leaky-type=downstream caps=video/x-raw,format=BGRx,width=" +
           QByteArray::number(size.width()) + ",height=" + QByteArray::number(size.height()) +
           ",framerate=30/1 ! videoconvert ! video/x-raw,format=I420 ! x264enc tune=zerolatency "
           "speed-preset=ultrafast key-int-max=30 bframes=0 ! "
           "video/x-h264,stream-format=byte-stream,alignment=au ! "
           "rtph264pay name=pay0 pt=96 config-interval=-1 )";
}

} // namespace

// One mount's media while a client has it prepared.
struct Stream {
    // Lets the server thread's callbacks, which get only the Stream, reach the mutex and changed.
    RtspStreams::Gst *gst = nullptr;
    QSize size;
    // A reference of our own, dropped by forget.
    GstRTSPMedia *media = nullptr;
    // The appsrc, holding the reference gst_bin_get_by_name_recurse_up gave.
    GstElement *source = nullptr;
};

struct RtspStreams::Gst {
    std::function<void()> changed; // tells the owner's thread, from any thread
    GMainContext *context = nullptr;
    GMainLoop *loop = nullptr;
    GstRTSPServer *server = nullptr;
    std::thread thread;
    std::mutex mutex; // guards the streams' media and source
    // Index i serves mount "/i+1". The factory callbacks hold pointers to these elements, which
    // stay put because Gst lives behind a unique_ptr.
    std::array<Stream, 2> streams;

    ~Gst();
    void forget(Stream &stream);
};

namespace {

// Runs on the server thread. A media other than the one recorded was already replaced, so its late
// signal changes nothing. changed is called after the lock is released.
void onUnprepared(GstRTSPMedia *media, gpointer data) {
    auto *stream = static_cast<Stream *>(data);
    {
        const std::lock_guard lock(stream->gst->mutex);
        if (stream->media != media)
            return;
        stream->gst->forget(*stream);
    }
    stream->gst->changed();
}

// Runs on the server thread when a client's request prepares a mount. A media without an element
// named "src" is not tracked at all. A new media replaces the recorded one after forget drops the
// old one's handler and references.
void onMediaConfigure(GstRTSPMediaFactory *, GstRTSPMedia *media, gpointer data) {
    auto *stream = static_cast<Stream *>(data);
    GstElement *bin = gst_rtsp_media_get_element(media);
    GstElement *source = gst_bin_get_by_name_recurse_up(GST_BIN(bin), "src");
    gst_object_unref(bin);
    if (!source)
        return;
    g_signal_connect(media, "unprepared", G_CALLBACK(onUnprepared), stream);
    {
        const std::lock_guard lock(stream->gst->mutex);
        stream->gst->forget(*stream);
        stream->media = GST_RTSP_MEDIA(g_object_ref(media));
        stream->source = source;
    }
    stream->gst->changed();
}

GstRTSPFilterResult closeClient(GstRTSPServer *, GstRTSPClient *, gpointer) {
    return GST_RTSP_FILTER_REMOVE;
}

// Runs on the loop's thread through g_main_context_invoke, and only once because it returns
// G_SOURCE_REMOVE.
gboolean quitLoop(gpointer data) {
    auto *gst = static_cast<RtspStreams::Gst *>(data);
    // Closing the clients unprepares their media while the streams still exist.
    gst_rtsp_server_client_filter(gst->server, closeClient, nullptr);
    g_main_loop_quit(gst->loop);
    return G_SOURCE_REMOVE;
}

} // namespace

// Callers hold the mutex, or the loop's thread has already ended. Disconnecting the handlers keeps
// a later "unprepared" from reaching a stream that no longer records that media.
void RtspStreams::Gst::forget(Stream &stream) {
    if (stream.media) {
        g_signal_handlers_disconnect_by_data(stream.media, &stream);
        g_object_unref(stream.media);
    }
    if (stream.source)
        gst_object_unref(stream.source);
    stream.media = nullptr;
    stream.source = nullptr;
}

// The loop stops and its thread is joined first, so that no callback runs while the streams and
// server are released. Without a running thread, for example after a failed listen, only the
// unrefs happen.
RtspStreams::Gst::~Gst() {
    if (thread.joinable()) {
        g_main_context_invoke(context, quitLoop, this);
        thread.join();
    }
    for (Stream &stream : streams)
        forget(stream);
    if (server)
        g_object_unref(server);
    if (loop)
        g_main_loop_unref(loop);
    if (context)
        g_main_context_unref(context);
}

RtspStreams::RtspStreams(Render render, const AuthOptions &auth, QObject *parent)
    : QObject(parent)
    , m_render(std::move(render))
    , m_auth(auth) {
    // A precise timer keeps the 33 ms interval from being rounded the way a coarse timer may round
    // it.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &RtspStreams::pushFrames);
}

// The loop stops and its thread ends before the streams it uses go.
RtspStreams::~RtspStreams() = default;

bool RtspStreams::listen(const QHostAddress &address, std::optional<quint16> port) {
    gst_init(nullptr, nullptr);
    // A second call replaces the earlier Gst, whose destructor stops its loop first.
    m_gst = std::make_unique<Gst>();
    Gst &gst = *m_gst;
    // By name, so that no object of ours crosses threads under Qt's locks,
    // which ThreadSanitizer cannot see.
    gst.changed = [this] {
        // Needs mediaChanged to be a slot, which it is, so that it can be found by name.
        QMetaObject::invokeMethod(this, "mediaChanged", Qt::QueuedConnection);
    };
    gst.streams = {Stream{&gst, QSize(1280, 720)}, Stream{&gst, QSize(640, 360)}};
    gst.context = g_main_context_new();
    gst.loop = g_main_loop_new(gst.context, FALSE);
    gst.server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(gst.server, address.toString().toUtf8().constData());
    gst_rtsp_server_set_service(gst.server,
                                QByteArray::number(port.value_or(CameraPort)).constData());

    // An empty user name leaves the server open to anyone.
    const bool guarded = !m_auth.user.isEmpty();
    if (guarded) {
        GstRTSPAuth *auth = gst_rtsp_auth_new();
        GstRTSPToken *token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING,
                                                 ViewerRole, nullptr);
        const QByteArray user = m_auth.user.toUtf8();
        const QByteArray password = m_auth.password.toUtf8();
        gst_rtsp_auth_set_realm(auth, Gatekeeper::realm().constData());
        if (m_auth.scheme == AuthScheme::Basic) {
            gchar *basic = gst_rtsp_auth_make_basic(user.constData(), password.constData());
            gst_rtsp_auth_add_basic(auth, basic, token);
            g_free(basic);
            gst_rtsp_auth_set_supported_methods(auth, GST_RTSP_AUTH_BASIC);
        } else {
            // RTSP's Digest is MD5 only.
            gst_rtsp_auth_add_digest(auth, user.constData(), password.constData(), token);
            gst_rtsp_auth_set_supported_methods(auth, GST_RTSP_AUTH_DIGEST);
        }
        gst_rtsp_token_unref(token);
        gst_rtsp_server_set_auth(gst.server, auth);
        g_object_unref(auth);
    }

    GstRTSPMountPoints *mounts = gst_rtsp_server_get_mount_points(gst.server);
    for (std::size_t i = 0; i < gst.streams.size(); ++i) {
        GstRTSPMediaFactory *factory = gst_rtsp_media_factory_new();
        gst_rtsp_media_factory_set_launch(factory, launchLine(gst.streams[i].size).constData());
        gst_rtsp_media_factory_set_shared(factory, TRUE);
        // With authentication on, only holders of the viewer role may reach and build this
        // factory's media.
        if (guarded)
            gst_rtsp_media_factory_add_role(
                factory, ViewerRole, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
        g_signal_connect(factory, "media-configure", G_CALLBACK(onMediaConfigure), &gst.streams[i]);
        const QByteArray path = '/' + QByteArray::number(i + 1);
        gst_rtsp_mount_points_add_factory(mounts, path.constData(), factory);
    }
    g_object_unref(mounts);

    GError *error = nullptr;
    GSource *source = gst_rtsp_server_create_source(gst.server, nullptr, &error);
    // Only when no port was asked for: the fallback sets the service to "0" for any free port. An
    // explicit port that fails is reported as an error.
    if (!source && !port) {
        // The camera's port needs privileges: take any.
        g_clear_error(&error);
        gst_rtsp_server_set_service(gst.server, "0");
        source = gst_rtsp_server_create_source(gst.server, nullptr, &error);
    }
    if (!source) {
        m_error = u"RTSP: "_s + QString::fromUtf8(error ? error->message : "cannot listen");
        g_clear_error(&error);
        // The thread was never started, so resetting only frees the GLib objects.
        m_gst.reset();
        return false;
    }
    // The port actually bound, which differs from the one requested when the fallback chose a free
    // one.
    m_port = quint16(gst_rtsp_server_get_bound_port(gst.server));
    g_source_attach(source, gst.context);
    g_source_unref(source);
    // Captures the Gst on the heap by reference; it stays valid until ~Gst joins this thread.
    gst.thread = std::thread([&gst] {
        // Makes the loop's context the thread default while it runs, so sources the server creates
        // on this thread attach there.
        g_main_context_push_thread_default(gst.context);
        g_main_loop_run(gst.loop);
        g_main_context_pop_thread_default(gst.context);
    });
    return true;
}

// Runs on the owner's thread. A tracked source starts the timer, and none left stops it.
void RtspStreams::mediaChanged() {
    bool any = false;
    {
        const std::lock_guard lock(m_gst->mutex);
        for (const Stream &stream : m_gst->streams)
            any = any || stream.source;
    }
    // A prepared media wakes the timer; frames go only to a playing one.
    if (any && !m_timer.isActive())
        m_timer.start(std::chrono::duration_cast<std::chrono::milliseconds>(FrameInterval));
    else if (!any)
        m_timer.stop();
}

// Takes references under the mutex, so a source forgotten meanwhile on the server thread stays
// alive until its buffer has been pushed. The state is read under the element's own lock.
void RtspStreams::pushFrames() {
    std::array<GstElement *, 2> playing{};
    {
        const std::lock_guard lock(m_gst->mutex);
        for (std::size_t i = 0; i < playing.size(); ++i) {
            GstElement *source = m_gst->streams[i].source;
            if (!source)
                continue;
            GST_OBJECT_LOCK(source);
            const bool play = GST_STATE(source) == GST_STATE_PLAYING;
            GST_OBJECT_UNLOCK(source);
            if (play)
                playing[i] = GST_ELEMENT(gst_object_ref(source));
        }
    }
    if (!playing[0] && !playing[1])
        return;
    // One instant for both streams, so the strips of the two mounts match.
    const quint32 instant = TimeStripNow();
    QImage large;
    // Renders at 1280x720 only when mount /1 plays; /2 then scales that image down. If only /2
    // plays, it renders its own 640x360 instead.
    if (playing[0])
        large = m_render(m_gst->streams[0].size);
    for (std::size_t i = 0; i < playing.size(); ++i) {
        if (!playing[i])
            continue;
        const QSize size = m_gst->streams[i].size;
        QImage frame = large.size() == size ? large
                       : large.isNull()
                           ? m_render(size)
                           : large.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Converted to match the appsrc's BGRx caps, and stamped after scaling, so that each size
        // gets a crisp strip.
        frame = std::move(frame).convertToFormat(QImage::Format_RGB32);
        DrawTimeStrip(frame, instant);
        // RGB32 rows have no padding, so 1280x720 gives 1280*4*720 = 3686400 bytes, as the caps
        // expect.
        const auto bytes = gsize(frame.sizeInBytes());
        GstBuffer *buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
        gst_buffer_fill(buffer, 0, frame.constBits(), bytes);
        gst_app_src_push_buffer(GST_APP_SRC(playing[i]), buffer); // takes the buffer
        // Drops the reference taken under the lock.
        gst_object_unref(playing[i]);
    }
}

} // namespace camsim
