#include "simwindow.h"

#include "motionmodel.h"
#include "placement.h"
#include "sceneview.h"
#include "simserver.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

using namespace Qt::StringLiterals;

namespace camsim {

namespace {

constexpr int LogLength = 100;

QString degrees(double value) {
    const double rounded = std::round(value * 10.0) / 10.0;
    const QString sign = rounded > 0 ? u"+"_s : rounded < 0 ? u"\u2212"_s : QString();
    return sign + QString::number(std::abs(rounded), 'f', 1) + u'\u00b0';
}

QLabel *readout(const QString &objectName, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

SimWindow::SimWindow(MotionModel &model, Server &server, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_server(server)
    , m_scene(new SceneView(this)) {
    const QString address = u"%1:%2"_s.arg(server.address().toString()).arg(server.port());
    setWindowTitle(u"Tellvane camera simulator \u2013 %1"_s.arg(address));

    auto *camera = new QGroupBox(u"Camera"_s, this);
    auto *form = new QFormLayout(camera);
    auto *addressLabel = readout(u"lblAddress"_s, camera);
    addressLabel->setText(address);
    m_pan = readout(u"lblPan"_s, camera);
    m_tilt = readout(u"lblTilt"_s, camera);
    m_zoom = readout(u"lblZoom"_s, camera);
    m_focus = readout(u"lblFocus"_s, camera);
    m_motion = readout(u"lblMotion"_s, camera);
    m_lastCommand = readout(u"lblLastCommand"_s, camera);
    m_requests = readout(u"lblRequests"_s, camera);
    form->addRow(u"Address"_s, addressLabel);
    form->addRow(u"Pan"_s, m_pan);
    form->addRow(u"Tilt"_s, m_tilt);
    form->addRow(u"Zoom"_s, m_zoom);
    form->addRow(u"Focus"_s, m_focus);
    form->addRow(u"Motion"_s, m_motion);
    form->addRow(u"Last command"_s, m_lastCommand);
    form->addRow(u"Requests"_s, m_requests);

    auto *requests = new QGroupBox(u"Latest requests"_s, this);
    auto *requestsLayout = new QVBoxLayout(requests);
    m_log = new QListWidget(requests);
    m_log->setObjectName(u"lstRequests"_s);
    m_log->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_log->setSelectionMode(QAbstractItemView::NoSelection);
    m_log->setFocusPolicy(Qt::NoFocus);
    requestsLayout->addWidget(m_log);

    m_scene->setObjectName(u"sceneView"_s);
    auto *panel = new QWidget(this);
    auto *panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(camera);
    panelLayout->addWidget(requests, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_scene, 1);
    layout->addWidget(panel);

    connect(&m_server, &Server::requestHandled, this, &SimWindow::addRecord);
    connect(&m_timer, &QTimer::timeout, this, &SimWindow::refresh);
    m_timer.start(std::chrono::milliseconds(33)); // about 30 frames a second
    refresh();
}

QPoint SimWindow::placeBeside(QSize other) {
    // Known once the window manager has framed the window; none before.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize outside(frame.left() + frame.right(), frame.top() + frame.bottom());
    const SideBySide placed = PlaceSideBySide(QGuiApplication::primaryScreen()->availableGeometry(),
                                              size() + outside, other + outside);
    resize(placed.first.size() - outside);
    move(placed.first.topLeft()); // a window's position is its frame's
    return placed.second.topLeft() + QPoint(frame.left(), frame.top());
}

void SimWindow::refresh() {
    const PtzPosition position = m_model.position();
    const bool moving = m_model.isMoving();
    m_scene->setView(position, moving);
    m_pan->setText(degrees(position.pan));
    m_tilt->setText(degrees(position.tilt));
    m_zoom->setText(QString::number(position.zoom, 'f', 1) + u'\u00d7');
    m_focus->setText(u"%1 (sharp at %2)"_s.arg(std::lround(position.focus))
                         .arg(std::lround(bestFocus(position.zoom))));
    m_motion->setText(moving ? u"moving"_s : u"still"_s);
    const QString last = m_server.lastCommand();
    m_lastCommand->setText(last.isEmpty() ? u"\u2013"_s : last);
    m_requests->setText(QString::number(m_server.requestCount()));
}

void SimWindow::addRecord(const RequestRecord &record) {
    const QString status = record.status == 0 ? u"---"_s : QString::number(record.status);
    m_log->insertItem(0, u"%1  %2  %3 %4"_s.arg(record.time.toString(u"hh:mm:ss.zzz"_s), status,
                                                QString::fromLatin1(record.method),
                                                QString::fromLatin1(record.target)));
    if (record.status != 200)
        m_log->item(0)->setForeground(QColor(0xc0, 0x30, 0x30));
    while (m_log->count() > LogLength)
        delete m_log->takeItem(m_log->count() - 1);
    refresh();
}

} // namespace camsim
