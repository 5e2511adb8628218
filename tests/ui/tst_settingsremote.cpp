// The settings dialog's control API part: off / this computer only / the
// network, the port, and the token, which the window's token takes at OK only.
#include "formSettings.h"
#include "i18n.h"
#include "inifile.h"
#include "remotetoken.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

template <typename T> T *Child(QWidget *dialog, const QString &name) {
    T *control = dialog->findChild<T *>(name);
    if (!control)
        qFatal("no control %s", qPrintable(name));
    return control;
}

QString AccessibleName(QWidget *control) {
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// The control that has the focus, a spin box rather than its field.
QWidget *Focused() {
    QWidget *focus = QApplication::focusWidget();
    if (focus && qobject_cast<QAbstractSpinBox *>(focus->parentWidget()))
        return focus->parentWidget();
    return focus;
}

} // namespace

class TestSettingsRemote : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void offAsksNothing();
    void switchedOnMakesOneToCopy();
    void newTokenAtOkOnly_data();
    void newTokenAtOkOnly();
    void savedAsChosen_data();
    void savedAsChosen();
    void namedAndReachedByKeyboard_data();
    void namedAndReachedByKeyboard();

private:
    // A dialog over the file's settings and FToken, as the window opens it.
    std::unique_ptr<TFormSettings> Open(const QByteArray &file);
    // The dialog's OK, as the window carries it out.
    void Save(TFormSettings &dialog);
    QByteArray FileText() const;

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TIniFile> FIni;
    // No keyring module: the keyring answers "missing" at once, with no D-Bus.
    std::unique_ptr<TRemoteToken> FToken;
};

void TestSettingsRemote::init() {
    CurrentLanguage = lngEN;
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FToken = std::make_unique<TRemoteToken>(QStringList{FDir->filePath(u"none.so"_s)},
                                            TKeyring::kDefaultTimeout);
}

void TestSettingsRemote::cleanup() {
    FIni.reset();
    FToken.reset();
    FDir.reset();
}

std::unique_ptr<TFormSettings> TestSettingsRemote::Open(const QByteArray &file) {
    const QString path = FDir->filePath(u"config.ini"_s);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        qFatal("cannot write %s", qPrintable(path));
    out.close();
    FIni = std::make_unique<TIniFile>(path);
    auto dialog = std::make_unique<TFormSettings>(nullptr);
    dialog->LoadFromConfig(*FIni);
    dialog->SetRemoteToken(FToken.get());
    return dialog;
}

void TestSettingsRemote::Save(TFormSettings &dialog) {
    QVERIFY(dialog.SaveToConfig(*FIni, [](TSettingsBatch &) {}).Ok());
}

QByteArray TestSettingsRemote::FileText() const {
    QFile file(FDir->filePath(u"config.ini"_s));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestSettingsRemote::offAsksNothing() {
    const auto dialog = Open("[ui]\nlanguage=en\n");
    auto *access = Child<QComboBox>(dialog.get(), u"cbRemoteAccess"_s);
    QCOMPARE(access->currentText(), u"Off"_s);
    QCOMPARE(Child<QSpinBox>(dialog.get(), u"edRemotePort"_s)->value(), 9111);
    for (const QString &name : {u"edRemotePort"_s, u"edRemoteToken"_s, u"btnShowRemoteToken"_s,
                                u"btnCopyRemoteToken"_s, u"btnNewRemoteToken"_s})
        QVERIFY2(!Child<QWidget>(dialog.get(), name)->isEnabled(), qPrintable(name));
    QCOMPARE(Child<QLineEdit>(dialog.get(), u"edRemoteToken"_s)->text(), QString());
    // No keyring is asked while the API stays off, and no section is written.
    QTest::qWait(200);
    QVERIFY(!FToken->Loaded());
    Save(*dialog);
    QVERIFY2(!FileText().contains("[remote]"), FileText().constData());
    QVERIFY(!FToken->Loaded());
    QCOMPARE(FToken->Token(), QByteArray());
}

void TestSettingsRemote::switchedOnMakesOneToCopy() {
    const auto dialog = Open("[ui]\nlanguage=en\n");
    QSignalSpy changed(FToken.get(), &TRemoteToken::TokenChanged);
    auto *access = Child<QComboBox>(dialog.get(), u"cbRemoteAccess"_s);
    QTest::keyClick(access, Qt::Key_Down);
    QCOMPARE(access->currentText(), u"This computer only"_s);
    auto *field = Child<QLineEdit>(dialog.get(), u"edRemoteToken"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!field->text().isEmpty(), 5000);
    const QString shown = field->text();
    QVERIFY2(IsRemoteToken(shown.toLatin1()), qPrintable(shown));
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    QVERIFY(field->isReadOnly());
    auto *note = Child<QLabel>(dialog.get(), u"lblRemoteTokenNote"_s);
    QCOMPARE(note->text(), u"No keyring service: the token is kept until Tellvane ends."_s);
    QVERIFY(!note->isHidden());

    // Readable only while Show is held, by the mouse or by the keyboard.
    auto *show = Child<QToolButton>(dialog.get(), u"btnShowRemoteToken"_s);
    QTest::mousePress(show, Qt::LeftButton);
    QCOMPARE(field->echoMode(), QLineEdit::Normal);
    QTest::mouseRelease(show, Qt::LeftButton);
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    QTest::keyPress(show, Qt::Key_Space);
    QCOMPARE(field->echoMode(), QLineEdit::Normal);
    QTest::keyRelease(show, Qt::Key_Space);
    QCOMPARE(field->echoMode(), QLineEdit::Password);

    // Copied as it is shown, still before OK.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(Child<QPushButton>(dialog.get(), u"btnCopyRemoteToken"_s), Qt::Key_Space);
    QCOMPARE(QGuiApplication::clipboard()->text(), shown);
    QCOMPARE(FToken->Token(), QByteArray());
    QCOMPARE(changed.size(), 0);

    Save(*dialog);
    QVERIFY2(FileText().endsWith("[remote]\naccess=local\nport=9111\n"), FileText().constData());
    QCOMPARE(FToken->Token(), shown.toLatin1());
    QCOMPARE(changed.size(), 1);
    // The next opening shows the one taken.
    const auto again = Open(FileText());
    QCOMPARE(Child<QLineEdit>(again.get(), u"edRemoteToken"_s)->text(), shown);
}

void TestSettingsRemote::newTokenAtOkOnly_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << true;
    QTest::newRow("not confirmed") << false;
}

void TestSettingsRemote::newTokenAtOkOnly() {
    QFETCH(bool, ok);
    const QByteArray old = NewRemoteToken();
    FToken->Load(false);
    FToken->Take(old);
    QTRY_VERIFY_WITH_TIMEOUT(FToken->Loaded() && FToken->Kept(), 5000);
    QSignalSpy changed(FToken.get(), &TRemoteToken::TokenChanged);
    const QByteArray file = "[remote]\naccess=network\nport=9200\n";
    {
        const auto dialog = Open(file);
        QCOMPARE(Child<QComboBox>(dialog.get(), u"cbRemoteAccess"_s)->currentText(),
                 u"The network"_s);
        QCOMPARE(Child<QSpinBox>(dialog.get(), u"edRemotePort"_s)->value(), 9200);
        auto *field = Child<QLineEdit>(dialog.get(), u"edRemoteToken"_s);
        QCOMPARE(field->text().toLatin1(), old);
        QTest::mouseClick(Child<QPushButton>(dialog.get(), u"btnNewRemoteToken"_s), Qt::LeftButton);
        const QByteArray renewed = field->text().toLatin1();
        QVERIFY(IsRemoteToken(renewed));
        QVERIFY(renewed != old);
        QCOMPARE(
            Child<QLabel>(dialog.get(), u"lblRemoteTokenNote"_s)->text(),
            u"The new token takes effect with OK; the previous one is refused from then on."_s);
        QCOMPARE(FToken->Token(), old);
        if (ok) {
            Save(*dialog);
            QCOMPARE(FToken->Token(), renewed);
        }
    }
    QCOMPARE(changed.size(), ok ? 1 : 0);
    if (!ok)
        QCOMPARE(FToken->Token(), old);
}

void TestSettingsRemote::savedAsChosen_data() {
    QTest::addColumn<QByteArray>("before"); // [remote] of the file
    QTest::addColumn<int>("access");        // the row chosen
    QTest::addColumn<QString>("port");      // typed; empty: left as it is
    QTest::addColumn<QByteArray>("after");  // [remote] of the file, empty for none
    QTest::newRow("off, none") << QByteArray() << 0 << QString() << QByteArray();
    QTest::newRow("switched on") << QByteArray() << 1 << QString()
                                 << QByteArray("[remote]\naccess=local\nport=9111\n");
    QTest::newRow("the network on another port")
        << QByteArray() << 2 << u"10000"_s << QByteArray("[remote]\naccess=network\nport=10000\n");
    // Not a port it opens: the one there was.
    QTest::newRow("a port below the range")
        << QByteArray() << 1 << u"80"_s << QByteArray("[remote]\naccess=local\nport=9111\n");
    QTest::newRow("switched off, the port kept")
        << QByteArray("[remote]\naccess=local\nport=9200\n") << 0 << QString()
        << QByteArray("[remote]\naccess=off\nport=9200\n");
}

void TestSettingsRemote::savedAsChosen() {
    QFETCH(QByteArray, before);
    QFETCH(int, access);
    QFETCH(QString, port);
    QFETCH(QByteArray, after);
    const QByteArray today = "[ui]\nlanguage=en\n";
    {
        const auto dialog = Open(today + before);
        Child<QComboBox>(dialog.get(), u"cbRemoteAccess"_s)->setCurrentIndex(access);
        if (!port.isEmpty()) {
            auto *box = Child<QSpinBox>(dialog.get(), u"edRemotePort"_s);
            box->selectAll();
            QTest::keyClicks(box, port);
            QTest::keyClick(box, Qt::Key_Tab);
            emit box->editingFinished();
        }
        Save(*dialog);
    }
    const QByteArray text = FileText();
    const qsizetype section = text.indexOf("[remote]");
    const qsizetype next = text.indexOf("\n[", section + 1);
    QCOMPARE(section < 0 ? QByteArray() : text.mid(section, next < 0 ? -1 : next - section), after);
    // Opened again, the dialog shows what it stored.
    const auto again = Open(text);
    QCOMPARE(Child<QComboBox>(again.get(), u"cbRemoteAccess"_s)->currentIndex(), access);
}

void TestSettingsRemote::namedAndReachedByKeyboard_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("names"); // the access list's caption, then the others'
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<QStringList>("groups"); // the group's title
    QTest::newRow("German") << int(lngDE) << QStringList{u"Zugriff:"_s,
                                                         u"Port"_s,
                                                         u"Zugangstoken"_s,
                                                         u"Zugangstoken zeigen"_s,
                                                         u"Zugangstoken kopieren"_s,
                                                         u"Neues Token"_s}
                            << QStringList{u"Aus"_s, u"Nur dieser Computer"_s, u"Das Netzwerk"_s}
                            << QStringList{u"Fernsteuerung"_s};
    QTest::newRow("English") << int(lngEN) << QStringList{u"Access:"_s,
                                                          u"Port"_s,
                                                          u"Access token"_s,
                                                          u"Show the access token"_s,
                                                          u"Copy the access token"_s,
                                                          u"New token"_s}
                             << QStringList{u"Off"_s, u"This computer only"_s, u"The network"_s}
                             << QStringList{u"Remote control"_s};
    QTest::newRow("Polish") << int(lngPL)
                            << QStringList{u"Dost\u0119p:"_s,
                                           u"Port"_s,
                                           u"Token dost\u0119pu"_s,
                                           u"Poka\u017c token dost\u0119pu"_s,
                                           u"Kopiuj token dost\u0119pu"_s,
                                           u"Nowy token"_s}
                            << QStringList{u"Wy\u0142\u0105czony"_s, u"Tylko ten komputer"_s,
                                           u"Sie\u0107"_s}
                            << QStringList{u"Zdalne sterowanie"_s};
}

void TestSettingsRemote::namedAndReachedByKeyboard() {
    QFETCH(int, language);
    QFETCH(QStringList, names);
    QFETCH(QStringList, choices);
    QFETCH(QStringList, groups);
    CurrentLanguage = TLanguage(language);
    const auto dialog = Open("[remote]\naccess=local\n");
    QTRY_VERIFY_WITH_TIMEOUT(!Child<QLineEdit>(dialog.get(), u"edRemoteToken"_s)->text().isEmpty(),
                             5000);
    auto *access = Child<QComboBox>(dialog.get(), u"cbRemoteAccess"_s);
    QStringList items;
    for (int i = 0; i < access->count(); ++i)
        items.append(access->itemText(i));
    QCOMPARE(items, choices);
    // The list is named by its caption and its group, as screen readers read it.
    QStringList captions;
    for (const auto &[label, relation] :
         QAccessible::queryAccessibleInterface(access)->relations(QAccessible::Label))
        captions.append(label->text(QAccessible::Name));
    QCOMPARE(captions.size(), 2);
    QVERIFY2(captions.contains(names.first()), qPrintable(captions.join(u'|')));
    QVERIFY2(captions.contains(groups.first()), qPrintable(captions.join(u'|')));
    QStringList shown{names.first()};
    const QStringList order{u"edRemotePort"_s, u"edRemoteToken"_s, u"btnShowRemoteToken"_s,
                            u"btnCopyRemoteToken"_s, u"btnNewRemoteToken"_s};
    for (const QString &name : order)
        shown.append(AccessibleName(Child<QWidget>(dialog.get(), name)));
    QCOMPARE(shown, names);

    // Tab goes from the list through each of them to OK.
    dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    access->setFocus();
    QCOMPARE(Focused(), access);
    for (const QString &name : order + QStringList{u"btnOk"_s}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(Focused() ? Focused()->objectName() : QString(), name);
    }
}

QTEST_MAIN(TestSettingsRemote)
#include "tst_settingsremote.moc"
