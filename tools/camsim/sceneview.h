#pragma once

#include "motionmodel.h"

#include <QWidget>

namespace camsim {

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
