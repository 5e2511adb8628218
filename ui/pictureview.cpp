#include "pictureview.h"

#include "dragsteering.h"
#include "i18n.h"
#include "tallyframe.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

const THeldInput DragInput{THeldInput::Picture, 1};
const THeldInput WheelInput{THeldInput::Picture, 2};
// How long one notch of the wheel keeps the zoom going.
const int WheelHoldMs = 200;
const int NotchAngle = 120;
const QSize Placeholder(16, 9);

} // namespace

TPictureView::TPictureView(const TPictureFactory &factory, TSteering &steering, QWidget *parent)
    : QWidget(parent)
    , FSteering(steering)
    , FStreamNews(TMailboxKind::LatestOnly, thread(), [this](TStreamNews &&) { StreamChanged(); }) {
    setObjectName(u"panPicture"_s);
    // Beside the presets and the pad, each of stretch 1, it takes half the width.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHorizontalStretch(2);
    setSizePolicy(policy);
    setMinimumSize(160, 90);
    tmWheel = new QTimer(this);
    tmWheel->setSingleShot(true);
    tmWheel->setInterval(WheelHoldMs);
    connect(tmWheel, &QTimer::timeout, this, &TPictureView::tmWheelTimer);
    FStream = factory([this] { FStreamNews.Post({}); }, &FError);
    ShowState();
}

TPictureView::~TPictureView() {
    FStream.reset();
    FSteering.Release(DragInput);
    FSteering.Release(WheelInput);
}

void TPictureView::Open(const QString &address, const QString &user, const QString &password,
                        const TCameraLogin *login) {
    const QStringList opened{address, user, password};
    if (!FStream || (opened == FOpened && login == FOpenedLogin))
        return;
    FOpened = opened;
    FOpenedLogin = login;
    FFrame = QImage();
    FStream->SetTargetSize(PictureRect().size() * devicePixelRatio());
    if (login)
        FStream->OpenCamera(address, user, password, *login);
    else
        FStream->Open(address, user, password);
    StreamChanged();
}

void TPictureView::Close() {
    if (!FStream || FOpened.isEmpty())
        return;
    FOpened.clear();
    FOpenedLogin = nullptr;
    FStream->Close();
    StreamChanged();
}

QRect TPictureView::PictureRect() const {
    const QSize aspect = FFrame.isNull() ? Placeholder : FFrame.deviceIndependentSize().toSize();
    QSize fitted = aspect.scaled(size(), Qt::KeepAspectRatio);
    QRect picture(QPoint(), fitted);
    picture.moveCenter(rect().center());
    return picture;
}

QSize TPictureView::sizeHint() const {
    return {320, 180};
}

void TPictureView::StreamChanged() {
    if (!FStream)
        return;
    if (QImage frame = FStream->TakeFrame(); !frame.isNull()) {
        frame.setDevicePixelRatio(devicePixelRatio());
        FFrame = std::move(frame);
    }
    FState = FStream->State();
    ShowState();
}

void TPictureView::ApplyLanguage() {
    ShowState();
}

void TPictureView::SetTally(TTally tally) {
    if (tally == FTally)
        return;
    FTally = tally;
    update();
}

void TPictureView::ShowState() {
    setToolTip(FStream ? FState.Detail : FError);
    // What the picture says, also for a screen reader.
    setAccessibleDescription(StateText());
    update();
}

QString TPictureView::StateText() const {
    if (!FStream)
        return Tr(u"picture.none"_s);
    if (FState.Kind == TPictureState::Playing || FState.Kind == TPictureState::Closed)
        return FFrame.isNull() && FState.Kind == TPictureState::Closed ? Tr(u"picture.none"_s)
                                                                       : QString();
    if (FState.Kind == TPictureState::Connecting && FFrame.isNull())
        return Tr(u"picture.none"_s) + u'\n' + Tr(u"picture.connecting"_s);
    if (!FFrame.isNull() && FState.LastFrame.isValid())
        return TrFmt(u"picture.since"_s, {FState.LastFrame.toString(u"HH:mm:ss"_s)});
    const char16_t *reason = nullptr;
    switch (FState.Reason) {
    case TPictureState::NoReason:
        break;
    case TPictureState::NoAnswer:
        reason = u"picture.noanswer";
        break;
    case TPictureState::Ended:
        reason = u"picture.ended";
        break;
    case TPictureState::TooLarge:
        reason = u"picture.toolarge";
        break;
    case TPictureState::Unreadable:
        reason = u"picture.unreadable";
        break;
    case TPictureState::Undecodable:
        reason = u"picture.undecodable";
        break;
    case TPictureState::LoginRefused:
        reason = u"picture.loginrefused";
        break;
    case TPictureState::LoginUnsupported:
        reason = u"picture.loginunsupported";
        break;
    case TPictureState::NotAllowed:
        reason = u"picture.notallowed";
        break;
    }
    return reason ? Tr(u"picture.none"_s) + u'\n' + Tr(QString::fromUtf16(reason))
                  : Tr(u"picture.none"_s);
}

void TPictureView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRect picture = PictureRect();
    painter.fillRect(rect(), palette().window());
    if (FFrame.isNull())
        painter.fillRect(picture, QColor(32, 32, 32));
    else
        // Frames come at the view's size: this is a blit, not a scaling.
        painter.drawImage(picture, FFrame);
    const QString text = StateText();
    if (!text.isEmpty()) {
        if (!FFrame.isNull())
            painter.fillRect(picture, QColor(96, 96, 96, 160));
        painter.setPen(Qt::white);
        painter.drawText(picture.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, text);
    }
    PaintTallyFrame(painter, picture, FTally);
    if (FPressAt && FSteering.IsHeld(DragInput)) {
        // The arrow from the press point to the pointer.
        const QLineF line(*FPressAt, FDragAt);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(255, 255, 255, 220), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawEllipse(*FPressAt, 4, 4);
        if (line.length() > 1) {
            painter.drawLine(line);
            const double head = std::min(14.0, line.length() / 2);
            QLineF wing = QLineF::fromPolar(head, line.angle() + 180 - 28).translated(line.p2());
            QLineF other = QLineF::fromPolar(head, line.angle() + 180 + 28).translated(line.p2());
            painter.drawLine(line.p2(), wing.p2());
            painter.drawLine(line.p2(), other.p2());
        }
    }
}

void TPictureView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (FStream)
        FStream->SetTargetSize(PictureRect().size() * devicePixelRatio());
}

void TPictureView::mousePressEvent(QMouseEvent *event) {
    event->accept();
    // Any other button ends the drag, with its stop; a new one starts only
    // once every button is up.
    if (event->button() != Qt::LeftButton || event->buttons() != Qt::LeftButton) {
        EndDrag();
        return;
    }
    if (!PictureRect().contains(event->position().toPoint()))
        return;
    FPressAt = event->position();
    FDragAt = event->position();
    FSteering.Press(DragInput, PanTiltStop);
    update();
}

void TPictureView::mouseMoveEvent(QMouseEvent *event) {
    event->accept();
    Drag(event->position());
}

void TPictureView::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    if (event->button() == Qt::LeftButton || event->buttons() == Qt::NoButton)
        EndDrag();
}

void TPictureView::Drag(QPointF at) {
    // A drag the window stopped (deactivation, another camera) stays stopped.
    if (!FPressAt || !FSteering.IsHeld(DragInput))
        return;
    FDragAt = at;
    const QRect picture = PictureRect();
    const TPanTiltMove move = MapDrag(at - *FPressAt, std::min(picture.width(), picture.height()));
    FSteering.Press(DragInput, move.Code,
                    move.Code == PanTiltStop
                        ? std::nullopt
                        : std::optional(TSteerSpeed{move.PanSpeed, move.TiltSpeed, 0}));
    update();
}

void TPictureView::EndDrag() {
    if (!FPressAt)
        return;
    FPressAt.reset();
    FSteering.Release(DragInput);
    update();
}

void TPictureView::wheelEvent(QWheelEvent *event) {
    event->accept();
    // A fine wheel gives parts of a notch: they count once they make one.
    FWheelAngle += event->angleDelta().y();
    const int notches = FWheelAngle / NotchAngle;
    if (notches == 0)
        return;
    FWheelAngle -= notches * NotchAngle;
    const TZoomCode code = notches > 0 ? ZoomIn : ZoomOut;
    const auto now = std::chrono::steady_clock::now();
    if (code != FWheelCode)
        FNotches.clear();
    FWheelCode = code;
    FNotches.insert(FNotches.end(), std::abs(notches), now);
    while (now - FNotches.front() > std::chrono::seconds(1))
        FNotches.pop_front();
    // Notches in the last second: the faster the wheel turns, the faster the zoom.
    const int speed = std::clamp(int(FNotches.size()), 1, kMaxZoomSpeed);
    FSteering.Press(WheelInput, code, TSteerSpeed{1, 1, speed});
    tmWheel->start();
}

void TPictureView::tmWheelTimer() {
    FSteering.Release(WheelInput);
    FWheelCode = ZoomStop;
    FNotches.clear();
}
