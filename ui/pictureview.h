#pragma once

#include "mailbox.h"
#include "picturefactory.h"
#include "steering.h"
#include "tally.h"

#include <QImage>
#include <QPointF>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

class QTimer;

// The selected camera's live picture, and steering on it: a drag with the
// left button pans and tilts from the press point, the wheel zooms. Both are
// held inputs of the window's one steering, so they stop as the pad does.
class TPictureView : public QWidget {
    Q_OBJECT

public:
    // Makes its stream at once; closed until Open.
    TPictureView(const TPictureFactory &factory, TSteering &steering, QWidget *parent = nullptr);
    ~TPictureView() override;

    // login: the camera's own, when at hand; it outlives the next Open or Close.
    void Open(const QString &address, const QString &user, const QString &password,
              const TCameraLogin *login = nullptr);
    void Close();
    void ApplyLanguage();
    // The shown camera's tally, as the same frame as its button's.
    void SetTally(TTally tally);
    TTally Tally() const { return FTally; }
    // The rectangle the picture takes, its aspect ratio kept.
    QRect PictureRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // The stream has a new frame or state; both are taken from it.
    struct TStreamNews {};
    void StreamChanged();
    void ShowState();
    QString StateText() const;
    void Drag(QPointF at);
    void EndDrag();
    void tmWheelTimer();

    TSteering &FSteering;
    QString FError;      // why there is no stream at all
    QStringList FOpened; // address, user and password while open
    const TCameraLogin *FOpenedLogin = nullptr;
    TPictureState FState;
    QImage FFrame;
    TTally FTally = TTally::Unknown;
    // The drag's press point while it steers; it ends with any other button.
    std::optional<QPointF> FPressAt;
    QPointF FDragAt;
    QTimer *tmWheel = nullptr;
    int FWheelAngle = 0; // eighths of a degree short of a whole notch
    TZoomCode FWheelCode = ZoomStop;
    std::deque<std::chrono::steady_clock::time_point> FNotches; // the last second's
    TMailbox<TStreamNews> FStreamNews;
    // Last, so that its thread has ended before anything it posts to goes.
    std::unique_ptr<TPictureStream> FStream;
};
