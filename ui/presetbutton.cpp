#include "presetbutton.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const int BadgeInset = 3;
const int BadgeGap = 4;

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
    painter.drawControl(QStyle::CE_PushButton, option);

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
    style()->drawItemText(&painter, caption, Qt::AlignCenter | Qt::TextShowMnemonic, palette(),
                          isEnabled(), text(), QPalette::ButtonText);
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
