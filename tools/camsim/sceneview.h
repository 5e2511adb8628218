#pragma once

#include "motionmodel.h"

#include <QImage>
#include <QWidget>

class QPainter;

namespace camsim {

// The camera's view drawn sharp, whatever the focus: the world and the
// on-screen display over it, in a device of size (logical pixels).
void paintScene(QPainter &painter, QSizeF size, const PtzPosition &position, bool moving);

// What the camera sees at position, blurred as far as it is out of focus:
// the window's picture and the snapshot's alike. Needs a QGuiApplication.
QImage renderScene(QSize size, const PtzPosition &position, bool moving, qreal pixelRatio = 1.0);

// What the camera sees: a drawn panorama around the camera, cropped and
// scaled by pan, tilt and zoom, with an on-screen display over it.
class SceneView : public QWidget {
public:
    static constexpr double WideAngle = 60.0; // horizontal field of view at 1×, degrees

    explicit SceneView(QWidget *parent = nullptr);
    void setView(const PtzPosition &position, bool moving);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PtzPosition m_position;
    bool m_moving = false;
};

} // namespace camsim
