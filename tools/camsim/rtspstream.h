#pragma once

#include "simauth.h"

#include <QHostAddress>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace camsim {

// The camera's video as RTSP: rtsp://ADDRESS:PORT/1 at 1280x720 and /2 at
// 640x360, H.264 without B-frames at 30 frames a second, each frame carrying
// its render time in a time strip. Frames are drawn and encoded only while a
// client plays a stream; the RTSP server runs a GLib main loop on a thread of
// its own.
class RtspStreams : public QObject {
    Q_OBJECT

public:
    // The camera's view at a size, drawn on this object's thread.
    using Render = std::function<QImage(QSize)>;
    static constexpr quint16 CameraPort = 554;

    RtspStreams(Render render, const AuthOptions &auth, QObject *parent = nullptr);
    ~RtspStreams() override;

    // Serves on address and port, 0 for a free one; without a port on the
    // camera's port, or a free one when that cannot be had.
    bool listen(const QHostAddress &address, std::optional<quint16> port);
    quint16 port() const { return m_port; }
    QString errorString() const { return m_error; }

    struct Gst; // the server's GLib side, shared with its thread

private Q_SLOTS:
    void mediaChanged(); // posted by the server's thread

private:
    void pushFrames();

    Render m_render;
    AuthOptions m_auth;
    std::unique_ptr<Gst> m_gst;
    QTimer m_timer;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace camsim
