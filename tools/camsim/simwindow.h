#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;
class QListWidget;

namespace camsim {

class MotionModel;
class SceneView;
class Server;
struct RequestRecord;

// The simulator's window: the camera's view, a readout of its state and the
// latest requests.
class SimWindow : public QWidget {
public:
    SimWindow(MotionModel &model, Server &server, QWidget *parent = nullptr);

    // Moves the window on the primary screen's work area so that a window of
    // client size other fits on its right (see PlaceSideBySide), and gives
    // that window's client position, taking its frame to be like this one's.
    QPoint placeBeside(QSize other);

private:
    void refresh();
    void addRecord(const RequestRecord &record);

    MotionModel &m_model;
    Server &m_server;
    SceneView *m_scene;
    QLabel *m_pan;
    QLabel *m_tilt;
    QLabel *m_zoom;
    QLabel *m_focus;
    QLabel *m_motion;
    QLabel *m_lastCommand;
    QLabel *m_requests;
    QListWidget *m_log;
    QTimer m_timer;
};

} // namespace camsim
