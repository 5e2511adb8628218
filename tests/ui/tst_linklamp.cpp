/*
 * Renders TLinkLamp widgets off screen and checks the lamp's colour for each camera-link state,
 * that its square size grows with the font, and that its shown and accessible texts follow the
 * language. Rendered paints a widget onto a white image with a device pixel ratio, and PixelAt
 * reads it back at a logical point, so the same colour check runs at scales 1 and 2. init resets
 * the language to English before each test, since textPerStateAndLanguage switches it.
 */
#include "i18n.h"
#include "linklamp.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Lets the state enum serve as a data column.
Q_DECLARE_METATYPE(TCameraLink::TState)

namespace {

// The widget drawn over white at the given scale, as a screen of that scale would show it.
QImage Rendered(QWidget *widget, qreal scale) {
    // The image holds size times scale in device pixels, and with the ratio set, render draws in
    // logical coordinates: a 30x20 widget at scale 2 fills 60x40 pixels.
    QImage image(widget->size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // QImage does not clear its pixels, so without this fill, pixels the widget leaves unpainted
    // would hold arbitrary values.
    image.fill(Qt::white);
    widget->render(&image);
    return image;
}

QColor PixelAt(const QImage &image, QPointF logical) {
    // Converts logical to device pixels: at ratio 2, point 7.5,10 reads pixel 15,20.
    return image.pixelColor((logical * image.devicePixelRatio()).toPoint());
}

} // namespace

class TestLinkLamp : public QObject {
    Q_OBJECT

private slots:
    void init();
    void lampColourPerState_data();
    void lampColourPerState();
    void lampSizeFollowsTheFont();
    void textPerStateAndLanguage_data();
    void textPerStateAndLanguage();
};

void TestLinkLamp::init() {
    SetLanguage(lngEN);
}

void TestLinkLamp::lampColourPerState_data() {
    QTest::addColumn<TCameraLink::TState>("state");
    QTest::addColumn<bool>("withText");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QColor>("colour");
    const std::pair<TCameraLink::TState, QColor> states[] = {
        {TCameraLink::Untried, QColor(0x80, 0x80, 0x80)},
        {TCameraLink::Answering, QColor(0x1e, 0x8c, 0x3a)},
        {TCameraLink::NoAnswer, QColor(0xc6, 0x28, 0x28)},
        {TCameraLink::Invalid, QColor(0xc6, 0x28, 0x28)},
        {TCameraLink::Refused, QColor(0xd0, 0x8a, 0x00)},
        {TCameraLink::Unsupported, QColor(0xd0, 0x8a, 0x00)}};
    // Six states, with and without text, at scales 1 and 2, give 24 rows named by the state's
    // number.
    for (const auto &[state, colour] : states)
        for (const bool withText : {false, true})
            for (const qreal scale : {1.0, 2.0})
                QTest::addRow("state %d %s x%g", int(state), withText ? "with text" : "alone",
                              scale)
                    << state << withText << scale << colour;
}

void TestLinkLamp::lampColourPerState() {
    QFETCH(TCameraLink::TState, state);
    QFETCH(bool, withText);
    QFETCH(qreal, scale);
    QFETCH(QColor, colour);
    TLinkLamp lamp(nullptr, withText ? TLampText::Shown : TLampText::Hidden);
    // Sized to its hint so that the rendered image and height() match the lamp's own size.
    lamp.resize(lamp.sizeHint());
    // From another state, so that the colour is seen to follow.
    lamp.SetLink({state == TCameraLink::Answering ? TCameraLink::Refused : TCameraLink::Answering,
                  QTime(10, 0)});
    lamp.SetLink({state, QTime(10, 0)});
    const QImage image = Rendered(&lamp, scale);
    // The lamp leads, as wide as a lamp alone in the same font.
    const qreal radius = TLinkLamp(nullptr, TLampText::Hidden).sizeHint().width() / 2.0;
    QCOMPARE(PixelAt(image, QPointF(radius, lamp.height() / 2.0)), colour);
    if (withText)
        QCOMPARE(lamp.findChild<QLabel *>(u"lblLink"_s)->palette().color(QPalette::WindowText),
                 colour);
}

void TestLinkLamp::lampSizeFollowsTheFont() {
    TLinkLamp lamp(nullptr, TLampText::Hidden);
    QFont font = lamp.font();
    font.setPixelSize(12);
    lamp.setFont(font);
    const QSize small = lamp.sizeHint();
    font.setPixelSize(36);
    lamp.setFont(font);
    const QSize large = lamp.sizeHint();
    // The hint stays square at both sizes, and tripling the pixel size from 12 to 36 must at least
    // double the side.
    QCOMPARE(small.width(), small.height());
    QCOMPARE(large.width(), large.height());
    QVERIFY2(large.width() >= 2 * small.width(),
             qPrintable(u"%1 then %2"_s.arg(small.width()).arg(large.width())));
}

void TestLinkLamp::textPerStateAndLanguage_data() {
    QTest::addColumn<TCameraLink::TState>("state");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    // name is the accessible name, the same for every state within a language; text is both the
    // label text and the accessible description.
    QTest::newRow("untried de") << TCameraLink::Untried << int(lngDE) << u"Noch nicht versucht"_s
                                << u"Kameraverbindung"_s;
    QTest::newRow("answering en") << TCameraLink::Answering << int(lngEN) << u"Camera answering"_s
                                  << u"Camera link"_s;
    QTest::newRow("no answer en") << TCameraLink::NoAnswer << int(lngEN)
                                  << u"No answer since 09:05:07"_s << u"Camera link"_s;
    QTest::newRow("no answer pl") << TCameraLink::NoAnswer << int(lngPL)
                                  << u"Brak odpowiedzi od 09:05:07"_s
                                  << u"Po\u0142\u0105czenie z kamer\u0105"_s;
    QTest::newRow("invalid de") << TCameraLink::Invalid << int(lngDE)
                                << u"Ung\u00fcltige Kameraadresse"_s << u"Kameraverbindung"_s;
    QTest::newRow("refused en") << TCameraLink::Refused << int(lngEN)
                                << u"Camera refuses the user name or password"_s
                                << u"Camera link"_s;
    QTest::newRow("unsupported de")
        << TCameraLink::Unsupported << int(lngDE)
        << u"Kamera verlangt eine nicht unterst\u00fctzte Anmeldung"_s << u"Kameraverbindung"_s;
    QTest::newRow("unsupported en")
        << TCameraLink::Unsupported << int(lngEN) << u"Camera asks for an unsupported login"_s
        << u"Camera link"_s;
    QTest::newRow("unsupported pl") << TCameraLink::Unsupported << int(lngPL)
                                    << u"Kamera \u017c\u0105da nieobs\u0142ugiwanego logowania"_s
                                    << u"Po\u0142\u0105czenie z kamer\u0105"_s;
}

void TestLinkLamp::textPerStateAndLanguage() {
    QFETCH(TCameraLink::TState, state);
    QFETCH(int, language);
    QFETCH(QString, text);
    QFETCH(QString, name);
    // Set in another language, so that the texts are seen to follow the switch.
    SetLanguage(language == lngEN ? lngDE : lngEN);
    // A default lamp shows its text; the Hidden one is the lamp alone.
    TLinkLamp big;
    TLinkLamp alone(nullptr, TLampText::Hidden);
    for (TLinkLamp *lamp : {&big, &alone})
        lamp->SetLink({state, QTime(9, 5, 7)});
    // After the switch, ApplyLanguage is called on each lamp, and the checks show that it replaces
    // the texts set in the first language.
    SetLanguage(TLanguage(language));
    for (TLinkLamp *lamp : {&big, &alone}) {
        lamp->ApplyLanguage();
        QCOMPARE(lamp->accessibleName(), name);
        QCOMPARE(lamp->accessibleDescription(), text);
    }
    QCOMPARE(big.findChild<QLabel *>(u"lblLink"_s)->text(), text);
    // The lamp alone has no QLabel child at all.
    QVERIFY(!alone.findChild<QLabel *>());
}

// Builds the QApplication that widgets and rendering need.
QTEST_MAIN(TestLinkLamp)
#include "tst_linklamp.moc"
