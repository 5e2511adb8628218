// Before Qt, whose "signals" keyword GLib uses as a name.
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include "rtsptestserver.h"

using namespace Qt::StringLiterals;

namespace {
constexpr char kLaunch[] = "( videotestsrc is-live=true ! video/x-raw,width=640,height=360,"
                           "framerate=30/1 ! x264enc tune=zerolatency speed-preset=ultrafast "
                           "bframes=0 key-int-max=30 ! rtph264pay name=pay0 pt=96 "
                           "config-interval=-1 )";
constexpr char kRole[] = "viewer";

// A client may close only after the server is gone: it must not count then.
GstRTSPFilterResult RemoveClient(GstRTSPServer *, GstRTSPClient *client, gpointer self) {
    g_signal_handlers_disconnect_by_data(client, self);
    return GST_RTSP_FILTER_REMOVE;
}
} // namespace

TRtspTestServer::TRtspTestServer(quint16 port, const QByteArray &user, const QByteArray &password) {
    gst_init(nullptr, nullptr);
    FContext = g_main_context_new();
    FLoop = g_main_loop_new(FContext, FALSE);
    FServer = gst_rtsp_server_new();
    gst_rtsp_server_set_address(FServer, "127.0.0.1");
    gst_rtsp_server_set_service(FServer, QByteArray::number(port).constData());

    GstRTSPMediaFactory *factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, kLaunch);
    if (!user.isEmpty()) {
        GstRTSPAuth *auth = gst_rtsp_auth_new();
        GstRTSPToken *token =
            gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, kRole, nullptr);
        gchar *basic = gst_rtsp_auth_make_basic(user.constData(), password.constData());
        gst_rtsp_auth_add_basic(auth, basic, token);
        g_free(basic);
        gst_rtsp_token_unref(token);
        gst_rtsp_server_set_auth(FServer, auth);
        g_object_unref(auth);
        GstRTSPPermissions *permissions = gst_rtsp_permissions_new();
        gst_rtsp_permissions_add_role(permissions, kRole, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS,
                                      G_TYPE_BOOLEAN, TRUE, GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT,
                                      G_TYPE_BOOLEAN, TRUE, nullptr);
        gst_rtsp_media_factory_set_permissions(factory, permissions);
        gst_rtsp_permissions_unref(permissions);
    }
    GstRTSPMountPoints *mounts = gst_rtsp_server_get_mount_points(FServer);
    gst_rtsp_mount_points_add_factory(mounts, "/1", factory);
    g_object_unref(mounts);

    g_signal_connect(FServer, "client-connected", G_CALLBACK(&TRtspTestServer::ClientConnected),
                     this);
    FSource = gst_rtsp_server_attach(FServer, FContext);
    FPort = quint16(gst_rtsp_server_get_bound_port(FServer));
    FThread = std::thread([loop = FLoop] { g_main_loop_run(loop); });
}

TRtspTestServer::~TRtspTestServer() {
    // On the server's loop, where the clients' signals come.
    g_main_context_invoke(
        FContext,
        [](gpointer self) {
            auto *server = static_cast<TRtspTestServer *>(self);
            gst_rtsp_server_client_filter(server->FServer, &RemoveClient, self);
            return G_SOURCE_REMOVE;
        },
        this);
    GSource *listening = g_main_context_find_source_by_id(FContext, FSource);
    if (listening)
        g_source_destroy(listening);
    g_main_context_invoke(
        FContext,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop *>(loop));
            return G_SOURCE_REMOVE;
        },
        FLoop);
    FThread.join();
    g_signal_handlers_disconnect_by_data(FServer, this);
    g_object_unref(FServer);
    g_main_loop_unref(FLoop);
    g_main_context_unref(FContext);
}

QString TRtspTestServer::Address() const {
    return u"rtsp://127.0.0.1:"_s + QString::number(FPort) + u"/1"_s;
}

void TRtspTestServer::ClientConnected(GstRTSPServer *, void *client, TRtspTestServer *self) {
    ++self->FClients;
    g_signal_connect(client, "closed", G_CALLBACK(&TRtspTestServer::ClientClosed), self);
}

void TRtspTestServer::ClientClosed(void *, TRtspTestServer *self) {
    --self->FClients;
}
