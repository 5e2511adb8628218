#include "application.h"
#include "formSettings.h"
#include "i18n.h"
#include "padbutton.h"
#include "uitestsupport.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList Numbered(const QString &word) {
    QStringList texts;
    for (int i = 0; i < 10; ++i)
        texts.append(word + u' ' + QString::number(i));
    return texts;
}

// What the dialog shows, read the way a person would read it.
struct TDialogView {
    QString Title;
    QString Host;
    QString Language;
    QStringList RowLabels;
    QStringList Names;
    QList<bool> Ticked;
};

template <typename T> T *Child(QWidget *dialog, const QString &name) {
    T *control = dialog->findChild<T *>(name);
    if (!control)
        qFatal("no control %s", qPrintable(name));
    return control;
}

QLineEdit *NameField(QWidget *dialog, int i) {
    return Child<QLineEdit>(dialog, u"edPresetName%1"_s.arg(i));
}

QCheckBox *ActiveBox(QWidget *dialog, int i) {
    return Child<QCheckBox>(dialog, u"chkPresetActive%1"_s.arg(i));
}

TDialogView Read(QWidget *dialog) {
    TDialogView view;
    view.Title = dialog->windowTitle();
    view.Host = Child<QLineEdit>(dialog, u"edCameraHost"_s)->text();
    view.Language = Child<QComboBox>(dialog, u"cbLanguage"_s)->currentText();
    for (int i = 0; i < 10; ++i) {
        view.RowLabels.append(Child<QLabel>(dialog, u"lblPresetRow%1"_s.arg(i))->text());
        view.Names.append(NameField(dialog, i)->text());
        view.Ticked.append(ActiveBox(dialog, i)->isChecked());
    }
    return view;
}

void Retype(QLineEdit *field, const QString &text) {
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstOpening();
    void dialogLayout_data();
    void dialogLayout();
    void notConfirmedChangesNothing_data();
    void notConfirmedChangesNothing();
    void okWithoutEditsStoresEverything();
    void polishChosenWhileGermanCurrent();
    void storedDefaultNamesFollowTheLanguage();
    void emptiedName();
    void allUnticked();
    void oneUntickedWithoutLanguageChange();
    void hostWithBlanks();
    void pastedLineBreaks();
    void newHostForTheNextPressOnly();
    void languageChangeRebuildsTwice();
    void wideningWidensTheFields();
    void controllerSettingsUnderOk();
    void speedsRoundTrip_data();
    void speedsRoundTrip();
    void changedSlowPanSpeedInTheNextMove();
    void fieldsNamedInTheLanguage_data();
    void fieldsNamedInTheLanguage();

private:
    // Clicks the settings button and runs the action on the dialog once it is up.
    void OpenSettings(std::function<void(TFormSettings *)> action);
    // Opens the dialog, reads it and closes it with Escape.
    TDialogView Peek();

    std::unique_ptr<TMainFormHarness> H;
};

void TestSettings::init() {
    H = std::make_unique<TMainFormHarness>();
    CurrentLanguage = lngDE;
}

void TestSettings::cleanup() {
    H->Form.reset();
    QVERIFY2(H->Dialogs.Texts.isEmpty(), qPrintable(H->Dialogs.Texts.join(u'\n')));
    H.reset();
}

void TestSettings::OpenSettings(std::function<void(TFormSettings *)> action) {
    bool ran = false;
    WhenModal<TFormSettings>([&](TFormSettings *dialog) {
        ran = true;
        action(dialog);
    });
    QTest::mouseClick(H->Control<QPushButton>(u"btnSettings"_s), Qt::LeftButton);
    QVERIFY(ran);
    // The dialog is gone once the cycle has ended.
    QVERIFY(H->Form->findChildren<TFormSettings *>().isEmpty());
}

TDialogView TestSettings::Peek() {
    TDialogView view;
    OpenSettings([&](TFormSettings *dialog) {
        view = Read(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    return view;
}

void TestSettings::firstOpening() {
    // No configuration: the host is the built-in one, so nothing is pressed here.
    QVERIFY(H->Start());
    QCOMPARE(CurrentLanguage, lngEN);
    int result = -1;
    TDialogView view;
    WhenModal<TFormSettings>([&](TFormSettings *dialog) {
        view = Read(dialog);
        auto *language = Child<QComboBox>(dialog, u"cbLanguage"_s);
        QCOMPARE(language->count(), 3);
        QCOMPARE(language->itemText(0), u"Deutsch"_s);
        QCOMPARE(language->itemText(1), u"English"_s);
        QCOMPARE(language->itemText(2), u"Polski"_s);
        QVERIFY(!language->isEditable());
        QCOMPARE(Child<QLabel>(dialog, u"lblCameraHost"_s)->text(), u"Camera IP/hostname:"_s);
        QCOMPARE(Child<QPushButton>(dialog, u"btnCancel"_s)->text(), u"Cancel"_s);
        QCOMPARE(ActiveBox(dialog, 0)->text(), u"active"_s);
        QObject::connect(dialog, &QDialog::finished, dialog, [&](int code) { result = code; });
        QTest::mouseClick(Child<QPushButton>(dialog, u"btnCancel"_s), Qt::LeftButton);
    });
    QTest::mouseClick(H->Control<QPushButton>(u"btnSettings"_s), Qt::LeftButton);
    QCOMPARE(result, int(mrCancel));
    QCOMPARE(view.Title, u"Settings"_s);
    QCOMPARE(view.Host, u"192.168.100.88"_s);
    QCOMPARE(view.Language, u"English"_s);
    QCOMPARE(view.RowLabels, Numbered(u"Preset"_s));
    QCOMPARE(view.Names, Numbered(u"Preset"_s));
    QCOMPARE(view.Ticked, QList<bool>(10, true));
}

void TestSettings::dialogLayout_data() {
    QTest::addColumn<QByteArray>("picture");
    QTest::newRow("second stream") << QByteArray();
    // A row more: the other address's field.
    QTest::newRow("other RTSP address")
        << QByteArray("[camera.picture]\naddress=rtsp://127.0.0.1:9/live\n");
}

void TestSettings::dialogLayout() {
    QFETCH(QByteArray, picture);
    QVERIFY(H->WriteConfig(picture));
    QVERIFY(H->Start());
    // Off the screen's centre, so that centring over it is told apart.
    const QRect available = H->Form->screen()->availableGeometry();
    H->Form->move(available.left() + available.width() / 5,
                  available.top() + available.height() / 8);
    QTRY_VERIFY(H->Form->frameGeometry().top() < available.center().y() - 100);
    OpenSettings([&](TFormSettings *dialog) {
        QCOMPARE(Child<QWidget>(dialog, u"grpController"_s)->height(), 150);
        QCOMPARE(Child<QWidget>(dialog, u"panPictureAddress"_s)->isVisible(), !picture.isEmpty());
        // The frame as a window manager draws it: the offscreen one's sides,
        // and a title bar of 32 device pixels, which the platform cannot tell
        // before the dialog is on the screen.
        const QRect client = dialog->geometry();
        const QRect offscreen = dialog->frameGeometry();
        const QRect frame = client.marginsAdded(
            {client.left() - offscreen.left(), int(std::ceil(32 / dialog->devicePixelRatio())),
             offscreen.right() - client.right(), offscreen.bottom() - client.bottom()});
        // On the monitor whole, OK and Cancel within the dialog and seen.
        QVERIFY2(available.contains(frame), qPrintable(u"%1,%2 %3x%4 in %5x%6"_s.arg(frame.x())
                                                           .arg(frame.y())
                                                           .arg(frame.width())
                                                           .arg(frame.height())
                                                           .arg(available.width())
                                                           .arg(available.height())));
        for (const QString &name : {u"btnOk"_s, u"btnCancel"_s}) {
            auto *button = Child<QPushButton>(dialog, name);
            QVERIFY(button->isVisible());
            QVERIFY(dialog->rect().contains(
                QRect(button->mapTo(dialog, QPoint(0, 0)), button->size())));
        }
        // Centred over the main window, unless that would leave the screen.
        const QPoint centre = H->Form->frameGeometry().center();
        QVERIFY(qAbs(frame.center().x() - centre.x()) <= 1);
        if (frame.height() < available.height())
            QVERIFY(qAbs(frame.center().y() - centre.y()) <= 1 || frame.top() == available.top());
        else
            QCOMPARE(frame.top(), available.top());
        // Where the monitor holds them, every preset row is seen whole.
        auto *scroll = Child<QScrollArea>(dialog, u"sbSettings"_s);
        if (frame.height() < available.height()) {
            QVERIFY(!scroll->verticalScrollBar()->isVisible());
            for (int i = 0; i < 10; ++i) {
                QWidget *row = NameField(dialog, i)->parentWidget();
                const QRect inView(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
                QVERIFY(scroll->viewport()->rect().contains(inView));
            }
        }
        // The other presets' table fits the part that scrolls, and shows
        // several of its rows at once.
        auto *table = Child<QTableWidget>(dialog, u"tblMorePresets"_s);
        QVERIFY2(table->height() <= scroll->viewport()->height(),
                 qPrintable(u"%1 in %2"_s.arg(table->height()).arg(scroll->viewport()->height())));
        QVERIFY2(
            table->viewport()->height() >= 3 * table->rowHeight(0),
            qPrintable(
                u"%1 for rows of %2"_s.arg(table->viewport()->height()).arg(table->rowHeight(0))));
        // Row 0 at the top, the rows 28 high without gaps.
        for (int i = 0; i < 10; ++i) {
            QWidget *row = NameField(dialog, i)->parentWidget();
            QCOMPARE(row->height(), 28);
            QCOMPARE(row->y(), 28 * i);
            QCOMPARE(NameField(dialog, i)->geometry().top(), 2);
            QCOMPARE(NameField(dialog, i)->height(), 24);
        }
        QVERIFY(Child<QPushButton>(dialog, u"btnOk"_s)->isDefault());
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
}

void TestSettings::notConfirmedChangesNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << u"cancel"_s;
    QTest::newRow("Escape") << u"escape"_s;
    QTest::newRow("close button") << u"close"_s;
}

void TestSettings::notConfirmedChangesNothing() {
    QFETCH(QString, how);
    QVERIFY(H->WriteConfig("[ui]\nlanguage=en\n"));
    QVERIFY(H->Start());
    const QByteArray before = ReadFile(H->Home.ConfigFile());
    const QStringList captions = H->PresetCaptions();
    int result = -1;
    OpenSettings([&](TFormSettings *dialog) {
        Retype(Child<QLineEdit>(dialog, u"edCameraHost"_s), u"127.0.0.1:1"_s);
        QTest::keyClick(Child<QComboBox>(dialog, u"cbLanguage"_s), Qt::Key_Down);
        Retype(NameField(dialog, 0), u"Stage"_s);
        QTest::keyClick(ActiveBox(dialog, 1), Qt::Key_Space);
        QObject::connect(dialog, &QDialog::finished, dialog, [&](int code) { result = code; });
        if (how == u"cancel")
            QTest::mouseClick(Child<QPushButton>(dialog, u"btnCancel"_s), Qt::LeftButton);
        else if (how == u"escape")
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->close();
    });
    QVERIFY(result != int(mrOk));
    QCOMPARE(ReadFile(H->Home.ConfigFile()), before);
    QCOMPARE(CurrentLanguage, lngEN);
    QCOMPARE(H->PresetCaptions(), captions);
    // Still the old host.
    QTest::mouseClick(H->PresetButtons().at(0), Qt::LeftButton);
    QVERIFY(H->WaitForTargets(1));
}

void TestSettings::okWithoutEditsStoresEverything() {
    QVERIFY(H->WriteConfig("[ui]\nlanguage=en\n"));
    QVERIFY(H->Start());
    OpenSettings([](TFormSettings *dialog) { QTest::keyClick(dialog, Qt::Key_Return); });
    const QByteArray text = ReadFile(H->Home.ConfigFile());
    QVERIFY2(text.contains(QByteArray("[camera]\nhost=" + H->Camera.host().toUtf8() + "\n")),
             text.constData());
    QVERIFY(text.contains("[ui]\nlanguage=en\n"));
    for (int i = 0; i < 10; ++i) {
        const QByteArray section = "[preset" + QByteArray::number(i) + "]\nname=Preset " +
                                   QByteArray::number(i) + "\nenabled=1\n";
        QVERIFY2(text.contains(section), text.constData());
    }
    // Stored as text, the default names still follow the language.
    SetLanguage(lngDE);
    QCOMPARE(H->PresetCaptions(), Numbered(u"Position"_s));
    QCOMPARE(Peek().Names, Numbered(u"Position"_s));
}

void TestSettings::polishChosenWhileGermanCurrent() {
    QVERIFY(H->WriteConfig("[ui]\nlanguage=de\n"));
    QVERIFY(H->Start());
    OpenSettings([](TFormSettings *dialog) {
        auto *language = Child<QComboBox>(dialog, u"cbLanguage"_s);
        QCOMPARE(language->currentText(), u"Deutsch"_s);
        QTest::keyClick(language, Qt::Key_Down);
        QTest::keyClick(language, Qt::Key_Down);
        QCOMPARE(language->currentText(), u"Polski"_s);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    QCOMPARE(CurrentLanguage, lngPL);
    QVERIFY(ReadFile(H->Home.ConfigFile()).contains("[ui]\nlanguage=pl\n"));
    QCOMPARE(H->Form->windowTitle(), u"Sterowanie kamerą"_s);
    QCOMPARE(H->Control<QLabel>(u"lblPresets"_s)->text(), u"Pozycje"_s);
    QCOMPARE(H->Control<QPushButton>(u"btnSettings"_s)->text(), u"Ustawienia\u2026"_s);
    QCOMPARE(H->Control<QCheckBox>(u"chkFast"_s)->text(), u"Szybko"_s);
    // The German defaults the dialog stored read as the Polish ones.
    QVERIFY(ReadFile(H->Home.ConfigFile()).contains("[preset3]\nname=Position 3\n"));
    QCOMPARE(H->PresetCaptions(), Numbered(u"Pozycja"_s));
    const TDialogView next = Peek();
    QCOMPARE(next.Title, u"Ustawienia"_s);
    QCOMPARE(next.Language, u"Polski"_s);
    QCOMPARE(next.RowLabels, Numbered(u"Pozycja"_s));
    QCOMPARE(next.Names, Numbered(u"Pozycja"_s));
}

void TestSettings::storedDefaultNamesFollowTheLanguage() {
    // A file of an earlier OK in German, with one name of the user's own.
    QVERIFY(H->WriteConfig("[ui]\nlanguage=en\n[preset3]\nname=Position 3\n"
                           "[preset4]\nname=Position 3\n"));
    QVERIFY(H->Start());
    QStringList english = Numbered(u"Preset"_s);
    english[4] = u"Position 3"_s;
    QCOMPARE(H->PresetCaptions(), english);
    QCOMPARE(Peek().Names, english);
    SetLanguage(lngPL);
    QStringList polish = Numbered(u"Pozycja"_s);
    polish[4] = u"Position 3"_s;
    QCOMPARE(H->PresetCaptions(), polish);
    QCOMPARE(Peek().Names, polish);
}

void TestSettings::emptiedName() {
    QVERIFY(H->WriteConfig("[ui]\nlanguage=en\n"));
    QVERIFY(H->Start());
    OpenSettings([](TFormSettings *dialog) {
        Retype(NameField(dialog, 0), QString());
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    QVERIFY(ReadFile(H->Home.ConfigFile()).contains("[preset0]\nname=\nenabled=1\n"));
    QCOMPARE(H->PresetCaptions().first(), QString());
    QCOMPARE(H->PresetButtons().size(), 10);
    QCOMPARE(Peek().Names.first(), QString());
}

void TestSettings::allUnticked() {
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    OpenSettings([](TFormSettings *dialog) {
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(ActiveBox(dialog, i), Qt::Key_Space);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    QVERIFY(H->PresetButtons().isEmpty());
    QCOMPARE(Peek().Ticked, QList<bool>(10, false));
    // The pad goes on working.
    auto *up = H->Control<TPadButton>(u"btnMoveUp"_s);
    QTest::mousePress(up, Qt::LeftButton);
    QTest::mouseRelease(up, Qt::LeftButton);
    QVERIFY(H->WaitForTargets(2));
}

void TestSettings::oneUntickedWithoutLanguageChange() {
    QVERIFY(H->WriteConfig("[ui]\nlanguage=en\n"));
    QVERIFY(H->Start());
    OpenSettings([](TFormSettings *dialog) {
        QTest::keyClick(ActiveBox(dialog, 3), Qt::Key_Space);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    QStringList expected = Numbered(u"Preset"_s);
    expected.removeAt(3);
    QCOMPARE(H->PresetCaptions(), expected);
}

void TestSettings::hostWithBlanks() {
    TFakeCamera other;
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    OpenSettings([&](TFormSettings *dialog) {
        Retype(Child<QLineEdit>(dialog, u"edCameraHost"_s), u"  "_s + other.host() + u"  "_s);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    QVERIFY(ReadFile(H->Home.ConfigFile())
                .contains(QByteArray("host=" + other.host().toUtf8() + "\n")));
    QTest::mouseClick(H->PresetButtons().at(4), Qt::LeftButton);
    QVERIFY(other.waitForRequests(1, std::chrono::seconds(5)));
    QCOMPARE(TargetsOf(other), QStringList({CommandPrefix + u"poscall&4"_s}));
    QCOMPARE(Peek().Host, other.host());
}

void TestSettings::pastedLineBreaks() {
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    QString pasted;
    OpenSettings([&](TFormSettings *dialog) {
        QLineEdit *name = NameField(dialog, 0);
        Retype(name, QString());
        QGuiApplication::clipboard()->setText(u"Cam\n[camera]\r\nhost=10.6.6.6"_s);
        QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
        pasted = name->text();
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    // The field takes no line break: each is one space, and no section is injected.
    QCOMPARE(pasted, u"Cam [camera] host=10.6.6.6"_s);
    QVERIFY(
        ReadFile(H->Home.ConfigFile()).contains("[preset0]\nname=Cam [camera] host=10.6.6.6\n"));
    QTest::mouseClick(H->PresetButtons().at(1), Qt::LeftButton);
    QVERIFY(H->WaitForTargets(1));
    QCOMPARE(H->Targets(), QStringList({CommandPrefix + u"poscall&1"_s}));
}

void TestSettings::newHostForTheNextPressOnly() {
    TFakeCamera other;
    // Slow answers keep the first commands queued while the dialog is confirmed.
    H->Camera.setDefaultAnswer(TFakeAnswer().after(std::chrono::milliseconds(300)));
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    auto *right = H->Control<TPadButton>(u"btnMoveRight"_s);
    QTest::mousePress(right, Qt::LeftButton);
    QTest::mouseRelease(right, Qt::LeftButton);
    OpenSettings([&](TFormSettings *dialog) {
        Retype(Child<QLineEdit>(dialog, u"edCameraHost"_s), other.host());
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    QTest::mousePress(right, Qt::LeftButton);
    QTest::mouseRelease(right, Qt::LeftButton);
    QVERIFY(other.waitForRequests(2, std::chrono::seconds(5)));
    QCOMPARE(H->Targets(),
             QStringList({CommandPrefix + u"right&3&2"_s, CommandPrefix + u"ptzstop&3&2"_s}));
    QCOMPARE(TargetsOf(other),
             QStringList({CommandPrefix + u"right&3&2"_s, CommandPrefix + u"ptzstop&3&2"_s}));
}

// Counts the buttons created in the preset area.
class TChildCounter : public QObject {
public:
    int Added = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::ChildAdded)
            ++Added;
        return QObject::eventFilter(watched, event);
    }
};

void TestSettings::languageChangeRebuildsTwice() {
    QVERIFY(H->WriteConfig("[ui]\nlanguage=en\n"));
    QVERIFY(H->Start());
    TChildCounter counter;
    H->Control<QScrollArea>(u"sbPresets"_s)->widget()->installEventFilter(&counter);
    OpenSettings([](TFormSettings *dialog) { QTest::keyClick(dialog, Qt::Key_Return); });
    QCOMPARE(counter.Added, 10);
    counter.Added = 0;
    OpenSettings([](TFormSettings *dialog) {
        QTest::keyClick(Child<QComboBox>(dialog, u"cbLanguage"_s), Qt::Key_Up);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    QCOMPARE(CurrentLanguage, lngDE);
    QCOMPARE(counter.Added, 20);
    QCOMPARE(H->Form->windowTitle(), u"Kamerasteuerung"_s);
    // Stored at the first OK in English, the default names read in German.
    QVERIFY(ReadFile(H->Home.ConfigFile()).contains("[preset0]\nname=Preset 0\n"));
    QCOMPARE(H->PresetCaptions(), Numbered(u"Position"_s));
}

void TestSettings::wideningWidensTheFields() {
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    OpenSettings([](TFormSettings *dialog) {
        auto widths = [dialog] {
            QList<int> list;
            list << Child<QLineEdit>(dialog, u"edCameraHost"_s)->width()
                 << Child<QComboBox>(dialog, u"cbLanguage"_s)->width()
                 << Child<QLabel>(dialog, u"lblPresetRow0"_s)->width()
                 << ActiveBox(dialog, 0)->width();
            for (int i = 0; i < 10; ++i)
                list << NameField(dialog, i)->width();
            return list;
        };
        auto rightGap = [dialog](const QString &name) {
            QWidget *button = Child<QPushButton>(dialog, name);
            return dialog->width() - button->mapTo(dialog, QPoint(button->width(), 0)).x();
        };
        const QList<int> before = widths();
        const int okGap = rightGap(u"btnOk"_s);
        const int cancelGap = rightGap(u"btnCancel"_s);
        // The form's width, and the scroll bar's where the screen needs one.
        QScrollBar *bar = Child<QScrollArea>(dialog, u"sbSettings"_s)->verticalScrollBar();
        const int barWidth = bar->isVisible() ? bar->width() : 0;
        QCOMPARE(dialog->width(), 343 + barWidth);
        dialog->resize(dialog->width() + 100, dialog->height());
        QTRY_COMPARE(dialog->width(), 343 + barWidth + 100);
        const QList<int> after = widths();
        QCOMPARE(after[0], before[0] + 100);
        QCOMPARE(after[1], before[1] + 100);
        QCOMPARE(after[2], before[2]);
        QCOMPARE(after[3], before[3]);
        for (int i = 4; i < after.size(); ++i)
            QCOMPARE(after[i], before[i] + 100);
        QCOMPARE(rightGap(u"btnOk"_s), okGap);
        QCOMPARE(rightGap(u"btnCancel"_s), cancelGap);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
}

void TestSettings::controllerSettingsUnderOk() {
    QVERIFY(H->WriteConfig("[ui]\nlanguage=en\n[controller]\ndeadzone=30\ninvertTilt=1\n"));
    QVERIFY(H->Start());
    OpenSettings([](TFormSettings *dialog) {
        QCOMPARE(Child<QGroupBox>(dialog, u"grpController"_s)->title(), u"Game controller"_s);
        QCOMPARE(Child<QLabel>(dialog, u"lblControllerName"_s)->text(),
                 u"No controller connected"_s);
        auto *enabled = Child<QCheckBox>(dialog, u"chkControllerEnabled"_s);
        auto *deadzone = Child<QSpinBox>(dialog, u"edControllerDeadzone"_s);
        QVERIFY(enabled->isChecked());
        QCOMPARE(deadzone->value(), 30);
        QVERIFY(Child<QCheckBox>(dialog, u"chkControllerInvertTilt"_s)->isChecked());
        QVERIFY(!Child<QCheckBox>(dialog, u"chkControllerActiveOnly"_s)->isChecked());
        QCOMPARE(deadzone->maximum(), 50);
        enabled->setChecked(false);
        deadzone->setValue(45);
        Child<QCheckBox>(dialog, u"chkControllerActiveOnly"_s)->setChecked(true);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    const QByteArray text = ReadFile(H->Home.ConfigFile());
    QVERIFY2(text.contains("[controller]\ndeadzone=45\ninvertTilt=1\nenabled=0\n"
                           "activeWindowOnly=1\n"),
             text.constData());
}

void TestSettings::speedsRoundTrip_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QList<int>>("shown"); // pan, tilt, zoom slow, then fast
    QTest::newRow("absent") << QByteArray() << QList<int>({3, 2, 2, 12, 10, 6});
    QTest::newRow("some given") << QByteArray("[speeds]\ntiltSlow=7\nzoomFast=1\n")
                                << QList<int>({3, 7, 2, 12, 10, 1});
    QTest::newRow("out of range")
        << QByteArray("[speeds]\npanSlow=0\ntiltSlow=21\nzoomSlow=8\npanFast=25\n"
                      "tiltFast=-1\nzoomFast=-1\n")
        << QList<int>({1, 20, 7, 24, 1, 0});
    QTest::newRow("unreadable") << QByteArray("[speeds]\npanSlow=fast\n")
                                << QList<int>({3, 2, 2, 12, 10, 6});
}

void TestSettings::speedsRoundTrip() {
    QFETCH(QByteArray, stored);
    QFETCH(QList<int>, shown);
    QVERIFY(H->WriteConfig("[ui]\nlanguage=en\n" + stored));
    QVERIFY(H->Start());
    const QStringList names = {u"edPanSlow"_s, u"edTiltSlow"_s, u"edZoomSlow"_s,
                               u"edPanFast"_s, u"edTiltFast"_s, u"edZoomFast"_s};
    const QList<int> maxima = {24, 20, 7, 24, 20, 7};
    // Cancel leaves the file as it was.
    const QByteArray before = ReadFile(H->Home.ConfigFile());
    OpenSettings([&](TFormSettings *dialog) {
        QCOMPARE(Child<QGroupBox>(dialog, u"grpSpeeds"_s)->title(), u"Speeds"_s);
        for (qsizetype i = 0; i < names.size(); ++i) {
            auto *box = Child<QSpinBox>(dialog, names[i]);
            QCOMPARE(box->value(), shown[i]);
            QCOMPARE(box->maximum(), maxima[i]);
            QCOMPARE(box->minimum(), i % 3 == 2 ? 0 : 1);
        }
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QCOMPARE(ReadFile(H->Home.ConfigFile()), before);
    // OK stores what is shown, and the next opening shows it again.
    OpenSettings([](TFormSettings *dialog) { QTest::keyClick(dialog, Qt::Key_Return); });
    const QByteArray text = ReadFile(H->Home.ConfigFile());
    const QByteArray expected =
        "panSlow=" + QByteArray::number(shown[0]) + "\ntiltSlow=" + QByteArray::number(shown[1]) +
        "\nzoomSlow=" + QByteArray::number(shown[2]) + "\npanFast=" + QByteArray::number(shown[3]) +
        "\ntiltFast=" + QByteArray::number(shown[4]) +
        "\nzoomFast=" + QByteArray::number(shown[5]) + "\n";
    QVERIFY2(text.contains("[speeds]\n"), text.constData());
    for (const QByteArray &line : expected.split('\n'))
        QVERIFY2(text.contains(line), line.constData());
    OpenSettings([&](TFormSettings *dialog) {
        for (qsizetype i = 0; i < names.size(); ++i)
            QCOMPARE(Child<QSpinBox>(dialog, names[i])->value(), shown[i]);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
}

void TestSettings::changedSlowPanSpeedInTheNextMove() {
    QVERIFY(H->WriteConfig());
    QVERIFY(H->Start());
    auto *left = H->Control<TPadButton>(u"btnMoveLeft"_s);
    QTest::mousePress(left, Qt::LeftButton);
    QTest::mouseRelease(left, Qt::LeftButton);
    QVERIFY(H->WaitForTargets(2));
    OpenSettings([](TFormSettings *dialog) {
        Child<QSpinBox>(dialog, u"edPanSlow"_s)->setValue(9);
        Child<QSpinBox>(dialog, u"edZoomSlow"_s)->setValue(5);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    QTest::mousePress(left, Qt::LeftButton);
    QTest::mouseRelease(left, Qt::LeftButton);
    auto *zoom = H->Control<TPadButton>(u"btnZoomOut"_s);
    QTest::mousePress(zoom, Qt::LeftButton);
    QTest::mouseRelease(zoom, Qt::LeftButton);
    QVERIFY(H->WaitForTargets(6));
    const QString cmd = CommandPrefix;
    QCOMPARE(H->Targets(),
             QStringList({cmd + u"left&3&2"_s, cmd + u"ptzstop&3&2"_s, cmd + u"left&9&2"_s,
                          cmd + u"ptzstop&9&2"_s, cmd + u"zoomout&5"_s, cmd + u"zoomstop&5"_s}));
}

void TestSettings::fieldsNamedInTheLanguage_data() {
    QTest::addColumn<int>("language"); // chosen in the dialog, the next opening in it
    QTest::addColumn<QStringList>("names");
    // The names of the fields read below, in their order; last the language
    // list's caption, which labels it.
    QTest::newRow("German") << int(lngDE)
                            << QStringList({u"IP/Hostname der Kamera"_s, u"Passwort"_s,
                                            u"Position 3, Name"_s, u"Position 3 angezeigt"_s,
                                            u"Schwenkgeschwindigkeit, langsam"_s,
                                            u"Zoomgeschwindigkeit, schnell"_s,
                                            u"Weitere Positionen"_s, u"Kameras"_s, u"Sprache:"_s});
    QTest::newRow("English") << int(lngEN)
                             << QStringList({u"Camera IP/hostname"_s, u"Password"_s,
                                             u"Preset 3 name"_s, u"Preset 3 shown"_s,
                                             u"Pan speed, slow"_s, u"Zoom speed, fast"_s,
                                             u"More presets"_s, u"Cameras"_s, u"Language:"_s});
    QTest::newRow("Polish") << int(lngPL)
                            << QStringList({u"IP/nazwa hosta kamery"_s, u"Has\u0142o"_s,
                                            u"Pozycja 3, nazwa"_s, u"Pozycja 3 widoczna"_s,
                                            u"Pr\u0119dko\u015b\u0107 obrotu, wolno"_s,
                                            u"Pr\u0119dko\u015b\u0107 zoomu, szybko"_s,
                                            u"Wi\u0119cej pozycji"_s, u"Kamery"_s,
                                            u"J\u0119zyk:"_s});
}

void TestSettings::fieldsNamedInTheLanguage() {
    QFETCH(int, language);
    QFETCH(QStringList, names);
    QVERIFY(H->WriteConfig("[ui]\nlanguage=en\n"));
    QVERIFY(H->Start());
    OpenSettings([&](TFormSettings *dialog) {
        Child<QComboBox>(dialog, u"cbLanguage"_s)->setCurrentIndex(language);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    const auto name = [](QWidget *field) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(field);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    };
    OpenSettings([&](TFormSettings *dialog) {
        QStringList shown;
        for (const QString &field :
             {u"edCameraHost"_s, u"edCameraPassword"_s, u"edPresetName3"_s, u"chkPresetActive3"_s,
              u"edPanSlow"_s, u"edZoomFast"_s, u"tblMorePresets"_s, u"lstCameras"_s})
            shown.append(name(Child<QWidget>(dialog, field)));
        // On Linux Qt gives a list's choice as its name, and its caption by
        // the label relation, as screen readers read it.
        const QList<std::pair<QAccessibleInterface *, QAccessible::Relation>> captions =
            QAccessible::queryAccessibleInterface(Child<QComboBox>(dialog, u"cbLanguage"_s))
                ->relations(QAccessible::Label);
        QCOMPARE(captions.size(), 1);
        shown.append(captions.first().first->text(QAccessible::Name));
        QCOMPARE(shown, names);
        // Every other field has a name of its own: none unnamed, none shared,
        // none its current value (a box's number).
        QStringList all;
        for (QWidget *field : dialog->findChildren<QWidget *>()) {
            const bool isField =
                (qobject_cast<QLineEdit *>(field) &&
                 !qobject_cast<QAbstractSpinBox *>(field->parentWidget())) ||
                qobject_cast<QAbstractSpinBox *>(field) || qobject_cast<QCheckBox *>(field) ||
                qobject_cast<QListWidget *>(field) || qobject_cast<QTableWidget *>(field);
            if (!isField)
                continue;
            const QString named = name(field);
            QVERIFY2(!named.isEmpty(), qPrintable(field->objectName()));
            QVERIFY2(named.toInt() == 0, qPrintable(field->objectName() + u' ' + named));
            all.append(named);
        }
        // Name, address, user, password, the other address; ten names and
        // boxes; six speeds; the controller's three boxes and dead zone; the
        // table and the list of cameras; the control API's port and token.
        QCOMPARE(all.size(), 5 + 20 + 6 + 4 + 2 + 2);
        all.removeDuplicates();
        QCOMPARE(all.size(), 39);
        // The captioned ones are labelled by their caption.
        for (const QString &field :
             {u"edCameraName"_s, u"edCameraHost"_s, u"edCameraUser"_s, u"edCameraPassword"_s,
              u"cbPictureSource"_s, u"edPresetName0"_s, u"edPresetName9"_s, u"cbLanguage"_s,
              u"edControllerDeadzone"_s}) {
            QAccessibleInterface *accessible =
                QAccessible::queryAccessibleInterface(Child<QWidget>(dialog, field));
            QVERIFY2(!accessible->relations(QAccessible::Label).isEmpty(), qPrintable(field));
        }
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
}

int main(int argc, char **argv) {
    TApplication application(argc, argv);
    QApplication::setApplicationName(u"Tellvane"_s);
    TestSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings.moc"
