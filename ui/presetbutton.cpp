#include "presetbutton.h"

#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const int BadgeInset = 3;
const int BadgeGap = 4;
// Dark enough under light text in the brightest picture, light enough to leave it seen.
const QColor CaptionBand(0, 0, 0, 170);
const QColor PressedWash(0, 0, 0, 80);
const QColor HoverWash(255, 255, 255, 40);

} // namespace

TPresetButton::TPresetButton(int number, const QString &name, QWidget *parent)
    : QPushButton(parent)
    , FNumber(number)
    , FName(name) {
    // The layout gives every button its column's width, whatever its name,
    // and its row's height.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setToolTip(FName);
    // Read out as seen: the number, then the name.
    setAccessibleName(FName.isEmpty() ? Badge() : Badge() + u' ' + FName);
    UpdateCaption();
}

QString TPresetButton::Badge() const {
    return QString::number(FNumber);
}

const QImage &TPresetButton::Picture() const {
    return FPicture;
}

void TPresetButton::SetPicture(const QImage &picture) {
    FPicture = picture;
    FScaled = QPixmap();
    update();
}

QRect TPresetButton::ContentsRect() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

QFont TPresetButton::BadgeFont() const {
    QFont small = font();
    small.setBold(true);
    small.setPointSizeF(small.pointSizeF() * 0.85);
    return small;
}

QRect TPresetButton::BadgeRect() const {
    const QRect contents = ContentsRect();
    // In a tall row it stays the size of its digits, not of the row.
    const int height = std::clamp(contents.height() - BadgeInset, 0,
                                  QFontMetrics(BadgeFont()).height() + 2 * BadgeInset);
    const int width =
        std::max(height, QFontMetrics(BadgeFont()).horizontalAdvance(Badge()) + 2 * BadgeInset);
    QRect badge(0, 0, width, height);
    badge.moveCenter(contents.center());
    // Alone it stands in the middle; with a name it leads.
    if (!FName.isEmpty())
        badge.moveLeft(contents.left() + BadgeInset);
    return badge;
}

void TPresetButton::paintEvent(QPaintEvent *) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    if (FPicture.isNull()) {
        painter.drawControl(QStyle::CE_PushButton, option);
    } else {
        // As the style draws a button, with the picture for its label: the
        // bevel around it and the focus frame on top still show the state.
        painter.drawControl(QStyle::CE_PushButtonBevel, option);
        PaintPicture(painter, option);
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }

    // The selection's colours stand out in light and dark palettes alike.
    const QRect badge = BadgeRect();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Highlight));
    const qreal radius = badge.height() / 2.0;
    painter.drawRoundedRect(badge, radius, radius);
    painter.setPen(palette().color(QPalette::HighlightedText));
    painter.setFont(BadgeFont());
    painter.drawText(badge, Qt::AlignCenter, Badge());

    const QRect caption = ContentsRect().adjusted(BadgeInset + badge.width() + BadgeGap, 0, 0, 0);
    painter.setFont(font());
    QPalette colours = palette();
    // On the picture's dark band the name is light, whatever the palette.
    if (!FPicture.isNull())
        colours.setColor(QPalette::ButtonText, isEnabled() ? Qt::white : Qt::lightGray);
    style()->drawItemText(&painter, caption, Qt::AlignCenter | Qt::TextShowMnemonic, colours,
                          isEnabled(), text(), QPalette::ButtonText);
}

void TPresetButton::PaintPicture(QPainter &painter, const QStyleOptionButton &option) {
    const QRect target = ContentsRect();
    if (target.isEmpty())
        return;
    // Scaled for the screen's pixels, so that it is sharp at any scale, and
    // only when the button's size or screen changed.
    const qreal scale = devicePixelRatioF();
    const QSize pixels = (QSizeF(target.size()) * scale).toSize();
    if (FScaled.size() != pixels || FScaled.devicePixelRatio() != scale) {
        // Covers the whole button, its middle kept where the aspects differ.
        const QImage cover =
            FPicture.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QRect middle((cover.width() - pixels.width()) / 2,
                           (cover.height() - pixels.height()) / 2, pixels.width(), pixels.height());
        FScaled = QPixmap::fromImage(cover.copy(middle));
        FScaled.setDevicePixelRatio(scale);
    }
    painter.save();
    painter.setClipRect(target);
    if (!isEnabled())
        painter.setOpacity(0.4);
    painter.drawPixmap(target.topLeft(), FScaled);
    painter.setOpacity(1.0);
    if (option.state & QStyle::State_Sunken)
        painter.fillRect(target, PressedWash);
    else if (option.state & QStyle::State_MouseOver)
        painter.fillRect(target, HoverWash);
    // Across the button at the name's height, no taller: the badge has a
    // ground of its own, and the picture is seen above and below.
    const int height = fontMetrics().height() + 2;
    QRect band(target.left(), 0, target.width(), height);
    band.moveCenter(QPoint(band.center().x(), target.center().y()));
    painter.fillRect(band & target, CaptionBand);
    painter.restore();
}

void TPresetButton::resizeEvent(QResizeEvent *event) {
    QPushButton::resizeEvent(event);
    UpdateCaption();
}

void TPresetButton::changeEvent(QEvent *event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        UpdateCaption();
}

void TPresetButton::UpdateCaption() {
    QStyleOptionButton option;
    initStyleOption(&option);
    const int width = ContentsRect().width() - BadgeInset - BadgeRect().width() - BadgeGap -
                      style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this);
    const QString shown = fontMetrics().elidedText(FName, Qt::ElideRight, std::max(width, 0));
    // "&" would otherwise turn into a shortcut mark and vanish from the caption.
    setText(QString(shown).replace(u'&', u"&&"_s));
}
