#include "presetbutton.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

TPresetButton::TPresetButton(const QString &name, QWidget *parent)
    : QPushButton(parent)
    , FName(name) {
    // The layout gives every button the list's width, whatever its name.
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    setToolTip(FName);
    UpdateCaption();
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
    const int width =
        style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width() -
        style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this);
    const QString shown = fontMetrics().elidedText(FName, Qt::ElideRight, std::max(width, 0));
    // "&" would otherwise turn into a shortcut mark and vanish from the caption.
    setText(QString(shown).replace(u'&', u"&&"_s));
}
