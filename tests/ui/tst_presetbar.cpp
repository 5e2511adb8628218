#include "i18n.h"
#include "presetbar.h"
#include "presetbutton.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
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
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().first()->text(), entry);
    menu->actions().first()->trigger();
    QCOMPARE(store.size(), 1);
    QCOMPARE(store.first().first().toInt(), 6);
    QCOMPARE(recall.size(), 0);
    menu->close();
}

QTEST_MAIN(TestPresetBar)
#include "tst_presetbar.moc"
