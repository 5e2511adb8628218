#include "i18n.h"
#include "presetbar.h"
#include "presetbutton.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QList<TPresetEntry> AllPresets() {
    QList<TPresetEntry> presets;
    for (int index = 0; index <= 9; ++index)
        presets.append({index, u"Preset %1"_s.arg(index), true});
    return presets;
}

QList<TPresetEntry> Disabled(QList<TPresetEntry> presets, const QList<int> &indices) {
    for (TPresetEntry &preset : presets)
        if (indices.contains(preset.Index))
            preset.Enabled = false;
    return presets;
}

// The bar's buttons in the order they were made.
QList<TPresetButton *> Buttons(const TPresetBar &bar) {
    return bar.findChildren<TPresetButton *>(Qt::FindDirectChildrenOnly);
}

// Taller than wide: a red top and a blue bottom quarter around a light green
// middle, which alone is left once the picture covers a wide button.
QImage TallPicture() {
    QImage picture(100, 100, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QPainter painter(&picture);
    painter.fillRect(0, 25, 100, 50, QColor(150, 255, 150));
    painter.fillRect(0, 75, 100, 25, Qt::blue);
    return picture;
}

QImage Plain(const QColor &colour) {
    QImage picture(160, 90, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

// What the widget shows at a point, in its own coordinates at any scale.
QColor PixelAt(QWidget *widget, const QPoint &point) {
    const QPixmap shot = widget->grab();
    return shot.toImage().pixelColor((QPointF(point) * shot.devicePixelRatio()).toPoint());
}

bool Near(const QColor &shown, const QColor &expected) {
    const int tolerance = 12;
    return std::abs(shown.red() - expected.red()) <= tolerance &&
           std::abs(shown.green() - expected.green()) <= tolerance &&
           std::abs(shown.blue() - expected.blue()) <= tolerance;
}

// Above the band behind badge and name, clear of the frame: the picture alone.
QPoint PicturePart(QWidget *button) {
    return {button->width() - 12, button->height() / 6 + 2};
}

// On the band, right of the short names the tests give.
QPoint BandPart(QWidget *button) {
    return {button->width() - 12, button->height() / 2};
}

} // namespace

class TestPresetBar : public QObject {
    Q_OBJECT

private slots:
    void init();
    void buildsEnabledButtonsInOrder_data();
    void buildsEnabledButtonsInOrder();
    void clickRecalls_data();
    void clickRecalls();
    void menuEntryStores_data();
    void menuEntryStores();
    void pictureMenuEntries_data();
    void pictureMenuEntries();
    void pictureShowsBehindBand();
    void pictureKeepsSizeHint();
    void picturedRowsShowTheShot_data();
    void picturedRowsShowTheShot();
    void picturesSurviveRebuild();

private:
    std::unique_ptr<TPresetBar> FBar;
};

void TestPresetBar::init() {
    SetLanguage(lngEN);
    FBar = std::make_unique<TPresetBar>();
    FBar->resize(420, 300);
}

void TestPresetBar::buildsEnabledButtonsInOrder_data() {
    QTest::addColumn<QList<TPresetEntry>>("presets");
    QTest::addColumn<QList<int>>("tags");
    QTest::newRow("all") << AllPresets() << QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    QTest::newRow("some disabled")
        << Disabled(AllPresets(), {0, 3, 4, 9}) << QList<int>({1, 2, 5, 6, 7, 8});
    QTest::newRow("none enabled") << Disabled(AllPresets(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9})
                                  << QList<int>();
}

void TestPresetBar::buildsEnabledButtonsInOrder() {
    QFETCH(QList<TPresetEntry>, presets);
    QFETCH(QList<int>, tags);
    // A first build that the second has to replace whole.
    FBar->SetPresets(AllPresets());
    FBar->SetPresets(presets);
    FBar->show();
    QVERIFY(QTest::qWaitForWindowExposed(FBar.get()));
    QList<int> shown;
    QList<int> badges;
    for (TPresetButton *button : Buttons(*FBar)) {
        shown.append(button->property("tag").toInt());
        badges.append(button->Badge().toInt());
        QCOMPARE(button->toolTip(), u"Preset %1"_s.arg(button->Badge()));
        QVERIFY(button->isVisible());
    }
    QCOMPARE(shown, tags);
    QCOMPARE(badges, tags);
    // Tab goes from button to button in that order, and the last is the one
    // the window chains on from.
    const QList<TPresetButton *> buttons = Buttons(*FBar);
    for (qsizetype i = 1; i < buttons.size(); ++i) {
        QWidget *next = buttons[i - 1]->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        QCOMPARE(next, buttons[i]);
    }
    QCOMPARE(FBar->LastButton(), buttons.isEmpty() ? nullptr : buttons.last());
}

void TestPresetBar::clickRecalls_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("index");
    QTest::newRow("first") << 0 << 1;
    QTest::newRow("middle") << 2 << 5;
    QTest::newRow("last") << 5 << 8;
}

void TestPresetBar::clickRecalls() {
    QFETCH(int, button);
    QFETCH(int, index);
    FBar->SetPresets(Disabled(AllPresets(), {0, 3, 4, 9}));
    FBar->show();
    QVERIFY(QTest::qWaitForWindowExposed(FBar.get()));
    QSignalSpy recall(FBar.get(), &TPresetBar::Recall);
    QSignalSpy store(FBar.get(), &TPresetBar::Store);
    QTest::mouseClick(Buttons(*FBar).at(button), Qt::LeftButton);
    QCOMPARE(recall.size(), 1);
    QCOMPARE(recall.first().first().toInt(), index);
    QCOMPARE(store.size(), 0);
}

void TestPresetBar::menuEntryStores_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("entry");
    QTest::newRow("right button") << int(lngEN) << u"Stage"_s << int(QContextMenuEvent::Mouse)
                                  << u"Store current position as Stage"_s;
    QTest::newRow("menu key") << int(lngEN) << u"Stage"_s << int(QContextMenuEvent::Keyboard)
                              << u"Store current position as Stage"_s;
    QTest::newRow("ampersand") << int(lngEN) << u"Tom & Jerry"_s << int(QContextMenuEvent::Mouse)
                               << u"Store current position as Tom && Jerry"_s;
    QTest::newRow("german") << int(lngDE) << u"A&B"_s << int(QContextMenuEvent::Mouse)
                            << u"Aktuelle Position als A&&B speichern"_s;
}

void TestPresetBar::menuEntryStores() {
    QFETCH(int, language);
    QFETCH(QString, name);
    QFETCH(int, reason);
    QFETCH(QString, entry);
    SetLanguage(TLanguage(language));
    FBar->SetPresets({{2, u"Other"_s, true}, {6, name, true}});
    FBar->show();
    QVERIFY(QTest::qWaitForWindowExposed(FBar.get()));
    QSignalSpy recall(FBar.get(), &TPresetBar::Recall);
    QSignalSpy store(FBar.get(), &TPresetBar::Store);
    TPresetButton *button = Buttons(*FBar).at(1);
    QContextMenuEvent event(QContextMenuEvent::Reason(reason), QPoint(5, 5),
                            button->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(button, &event);
    auto *menu = FBar->findChild<QMenu *>();
    QVERIFY(menu);
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 1000);
    // The store, a separator and the picture's two entries.
    QCOMPARE(menu->actions().size(), 4);
    QCOMPARE(menu->actions().first()->text(), entry);
    menu->actions().first()->trigger();
    QCOMPARE(store.size(), 1);
    QCOMPARE(store.first().first().toInt(), 6);
    QCOMPARE(recall.size(), 0);
    menu->close();
}

void TestPresetBar::pictureMenuEntries_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QString>("update");
    QTest::addColumn<QString>("forget");
    QTest::newRow("english, no picture")
        << int(lngEN) << false << u"Update picture"_s << u"Forget picture"_s;
    QTest::newRow("english") << int(lngEN) << true << u"Update picture"_s << u"Forget picture"_s;
    QTest::newRow("german") << int(lngDE) << true << u"Bild aktualisieren"_s << u"Bild entfernen"_s;
    QTest::newRow("polish") << int(lngPL) << true << u"Od\u015bwie\u017c obraz"_s
                            << u"Usu\u0144 obraz"_s;
}

void TestPresetBar::pictureMenuEntries() {
    QFETCH(int, language);
    QFETCH(bool, picture);
    QFETCH(QString, update);
    QFETCH(QString, forget);
    SetLanguage(TLanguage(language));
    FBar->SetPresets({{2, u"Other"_s, true}, {6, u"Stage"_s, true}});
    // Another preset's picture does not count for this one.
    FBar->SetPicture(2, Plain(Qt::yellow));
    if (picture)
        FBar->SetPicture(6, Plain(Qt::yellow));
    FBar->show();
    QVERIFY(QTest::qWaitForWindowExposed(FBar.get()));
    QSignalSpy store(FBar.get(), &TPresetBar::Store);
    QSignalSpy updates(FBar.get(), &TPresetBar::UpdatePicture);
    QSignalSpy forgets(FBar.get(), &TPresetBar::ForgetPicture);
    TPresetButton *button = Buttons(*FBar).at(1);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            button->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(button, &event);
    auto *menu = FBar->findChild<QMenu *>();
    QVERIFY(menu);
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 1000);
    const QList<QAction *> actions = menu->actions();
    QCOMPARE(actions.size(), 4);
    QVERIFY(actions.at(1)->isSeparator());
    QCOMPARE(actions.at(2)->text(), update);
    QVERIFY(actions.at(2)->isEnabled());
    QCOMPARE(actions.at(3)->text(), forget);
    QCOMPARE(actions.at(3)->isEnabled(), picture);
    actions.at(2)->trigger();
    QCOMPARE(updates.size(), 1);
    QCOMPARE(updates.first().first().toInt(), 6);
    actions.at(3)->trigger();
    QCOMPARE(forgets.size(), picture ? 1 : 0);
    if (picture)
        QCOMPARE(forgets.first().first().toInt(), 6);
    QCOMPARE(store.size(), 0);
    menu->close();
}

void TestPresetBar::pictureShowsBehindBand() {
    FBar->SetPresets({{2, u"A"_s, true}, {6, u"B"_s, true}});
    FBar->show();
    QVERIFY(QTest::qWaitForWindowExposed(FBar.get()));
    TPresetButton *button = Buttons(*FBar).at(1);
    const QImage plain = button->grab().toImage();
    const QColor light(150, 255, 150);
    FBar->SetPicture(6, TallPicture());
    // The picture's middle, covering the button; none of its red or blue ends.
    const QColor picture = PixelAt(button, PicturePart(button));
    QVERIFY2(Near(picture, light), qPrintable(picture.name()));
    const QColor band = PixelAt(button, BandPart(button));
    QVERIFY2(band.lightness() < light.lightness() - 60, qPrintable(band.name()));
    QVERIFY2(band.green() > band.red() && band.green() > band.blue(), qPrintable(band.name()));
    // Held down, the picture darkens, as a plain button does.
    QTest::mousePress(button, Qt::LeftButton, {}, BandPart(button));
    const QColor pressed = PixelAt(button, PicturePart(button));
    QTest::mouseRelease(button, Qt::LeftButton, {}, BandPart(button));
    QVERIFY2(pressed.lightness() < picture.lightness() - 20, qPrintable(pressed.name()));
    // The other button stays plain, and a null picture makes this one plain again.
    QVERIFY(!Near(PixelAt(Buttons(*FBar).at(0), PicturePart(button)), light));
    FBar->SetPicture(6, QImage());
    QCOMPARE(button->grab().toImage(), plain);
}

void TestPresetBar::pictureKeepsSizeHint() {
    FBar->SetPresets({{2, u"Other"_s, true}, {6, u"Stage"_s, true}});
    TPresetButton *button = Buttons(*FBar).at(1);
    const QSize hint = button->sizeHint();
    const QSize minimum = button->minimumSizeHint();
    const QSize barHint = FBar->sizeHint();
    const QSize barMinimum = FBar->minimumSizeHint();
    // A picture far larger than any button.
    FBar->SetPicture(6, Plain(Qt::yellow).scaled(1920, 1080));
    QCOMPARE(button->sizeHint(), hint);
    QCOMPARE(button->minimumSizeHint(), minimum);
    // The bar takes taller rows for a picture, whatever the picture's size.
    const QSize pictured = FBar->sizeHint();
    const QSize picturedMinimum = FBar->minimumSizeHint();
    QVERIFY(pictured.height() > barHint.height());
    FBar->SetPicture(6, Plain(Qt::yellow));
    QCOMPARE(FBar->sizeHint(), pictured);
    QCOMPARE(FBar->minimumSizeHint(), picturedMinimum);
    FBar->SetPicture(6, QImage());
    QCOMPARE(FBar->sizeHint(), barHint);
    QCOMPARE(FBar->minimumSizeHint(), barMinimum);
}

void TestPresetBar::picturedRowsShowTheShot_data() {
    QTest::addColumn<int>("height"); // of the room the ten buttons get
    QTest::newRow("room for 24 px rows") << 240;
    QTest::newRow("room for 80 px rows") << 800;
}

void TestPresetBar::picturedRowsShowTheShot() {
    QFETCH(int, height);
    FBar->SetPresets(AllPresets());
    FBar->SetPicture(4, TallPicture());
    FBar->resize(200, std::max(height, FBar->heightForWidth(200)));
    FBar->show();
    QVERIFY(QTest::qWaitForWindowExposed(FBar.get()));
    // Every row, not only the pictured one, is tall enough for the shot to
    // show above and below the name's band.
    for (TPresetButton *button : Buttons(*FBar)) {
        QVERIFY2(button->height() >= 54, qPrintable(QString::number(button->height())));
        QVERIFY2(button->height() <= 72, qPrintable(QString::number(button->height())));
    }
    TPresetButton *pictured = Buttons(*FBar).at(4);
    const QColor light(150, 255, 150);
    for (const int y : {pictured->height() / 6 + 2, pictured->height() * 5 / 6 - 2}) {
        const QColor shown = PixelAt(pictured, {pictured->width() - 12, y});
        QVERIFY2(Near(shown, light), qPrintable(shown.name()));
    }
}

void TestPresetBar::picturesSurviveRebuild() {
    // Set before its button is there, as at start-up.
    FBar->SetPicture(6, Plain(Qt::yellow));
    FBar->SetPresets({{2, u"A"_s, true}, {6, u"B"_s, true}});
    FBar->SetPicture(2, Plain(Qt::cyan));
    FBar->show();
    QVERIFY(QTest::qWaitForWindowExposed(FBar.get()));
    QVERIFY(Near(PixelAt(Buttons(*FBar).at(1), PicturePart(Buttons(*FBar).at(1))), Qt::yellow));
    // Preset 6 hidden, then shown again under another name.
    FBar->SetPresets({{2, u"A"_s, true}, {6, u"B"_s, false}});
    FBar->SetPresets({{2, u"A"_s, true}, {6, u"C"_s, true}});
    const QList<TPresetButton *> buttons = Buttons(*FBar);
    QVERIFY(Near(PixelAt(buttons.at(0), PicturePart(buttons.at(0))), Qt::cyan));
    QVERIFY(Near(PixelAt(buttons.at(1), PicturePart(buttons.at(1))), Qt::yellow));
    // Another camera's, on the buttons there are: preset 2 has none there.
    FBar->SetPictures({{6, Plain(Qt::magenta)}});
    QVERIFY(!Near(PixelAt(buttons.at(0), PicturePart(buttons.at(0))), Qt::cyan));
    QVERIFY(Near(PixelAt(buttons.at(1), PicturePart(buttons.at(1))), Qt::magenta));
}

QTEST_MAIN(TestPresetBar)
#include "tst_presetbar.moc"
