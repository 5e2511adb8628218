#include "linklamp.h"

#include "i18n.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace {

// Between the lamp and its text, in parts of the lamp's size.
constexpr double TextGap = 0.75;

} // namespace

QString LinkText(const TCameraLink &link) {
    switch (link.State) {
    case TCameraLink::Untried:
        return Tr(u"main.link.untried"_s);
    case TCameraLink::Answering:
        return Tr(u"main.link.answering"_s);
    case TCameraLink::NoAnswer:
        return TrFmt(u"main.link.noanswer"_s, {link.Since.toString(u"HH:mm:ss"_s)});
    case TCameraLink::Invalid:
        return Tr(u"main.link.invalid"_s);
    case TCameraLink::Refused:
        return Tr(u"main.link.refused"_s);
    case TCameraLink::Unsupported:
        return Tr(u"main.link.unsupported"_s);
    }
    return {};
}

QColor LinkColour(TCameraLink::TState state) {
    switch (state) {
    case TCameraLink::Untried:
        return QColor(0x80, 0x80, 0x80);
    case TCameraLink::Answering:
        return QColor(0x1e, 0x8c, 0x3a);
    case TCameraLink::NoAnswer:
    case TCameraLink::Invalid:
        return QColor(0xc6, 0x28, 0x28);
    case TCameraLink::Refused:
    case TCameraLink::Unsupported:
        return QColor(0xd0, 0x8a, 0x00);
    }
    return {};
}

TLinkLamp::TLinkLamp(QWidget *parent, TLampText text)
    : QWidget(parent) {
    if (text == TLampText::Shown) {
        auto *layout = new QHBoxLayout(this);
        FLabel = new QLabel(this);
        FLabel->setObjectName(u"lblLink"_s);
        layout->addWidget(FLabel);
        PlaceLabel();
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    ApplyLanguage();
}

void TLinkLamp::SetLink(const TCameraLink &link) {
    FLink = link;
    UpdateTexts();
    update();
}

void TLinkLamp::ApplyLanguage() {
    setAccessibleName(Tr(u"main.link.lamp"_s));
    UpdateTexts();
}

int TLinkLamp::Diameter() const {
    // About the height of a small letter, whatever the font.
    return std::max(qRound(fontMetrics().height() * 0.5), 6);
}

QSize TLinkLamp::sizeHint() const {
    return FLabel ? QWidget::sizeHint() : QSize(Diameter(), Diameter());
}

QSize TLinkLamp::minimumSizeHint() const {
    return FLabel ? QWidget::minimumSizeHint() : QSize(Diameter(), Diameter());
}

void TLinkLamp::UpdateTexts() {
    const QString text = LinkText(FLink);
    setAccessibleDescription(text);
    if (!FLabel)
        return;
    FLabel->setText(text);
    QPalette palette = FLabel->palette();
    palette.setColor(QPalette::WindowText, LinkColour(FLink.State));
    FLabel->setPalette(palette);
}

void TLinkLamp::PlaceLabel() {
    // The label starts where the lamp and its gap end.
    layout()->setContentsMargins(Diameter() + qRound(Diameter() * TextGap), 0, 0, 0);
}

void TLinkLamp::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = LinkColour(FLink.State);
    // A darker rim keeps the lamp apart from a background of its own hue.
    painter.setPen(QPen(colour.darker(150), 1));
    painter.setBrush(colour);
    const qreal diameter = Diameter();
    const QRectF lamp(0, (height() - diameter) / 2, diameter, diameter);
    painter.drawEllipse(lamp.adjusted(0.5, 0.5, -0.5, -0.5));
}

void TLinkLamp::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::FontChange)
        return;
    if (FLabel)
        PlaceLabel();
    updateGeometry();
}
