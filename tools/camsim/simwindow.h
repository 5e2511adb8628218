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

private:
    void refresh();
    void addRecord(const RequestRecord &record);

    MotionModel &m_model;
    Server &m_server;
    SceneView *m_scene;
    QLabel *m_pan;
    QLabel *m_tilt;
    QLabel *m_zoom;
    QLabel *m_motion;
    QLabel *m_lastCommand;
    QLabel *m_requests;
    QListWidget *m_log;
    QTimer m_timer;
};

} // namespace camsim
