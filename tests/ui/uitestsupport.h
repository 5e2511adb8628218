#pragma once

#include "fakecamera.h"
#include "formMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

// Answers every error dialog that comes up and keeps its text, so that a test
// can see what the user would have seen.
class TErrorDialogWatcher : public QObject {
public:
    TErrorDialogWatcher() {
        FTimer.setInterval(10);
        connect(&FTimer, &QTimer::timeout, this, [this] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(window);
                if (box && box->isVisible()) {
                    Texts.append(box->text());
                    box->done(QMessageBox::Ok);
                }
            }
        });
        FTimer.start();
    }

    QStringList Texts;

private:
    QTimer FTimer;
};

// Runs the action once a modal dialog of type T is up (a modal dialog runs its
// own event loop, so the test acts from a timer as a user would from outside).
// A dialog the action left open, say after a failed check, is cancelled.
template <typename T> void WhenModal(std::function<void(T *)> action) {
    auto *poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        action(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    poll->start();
}

// Points the per-user configuration and cache directories at a fresh
// temporary folder.
class TConfigHome {
public:
    TConfigHome() {
        qputenv("XDG_CONFIG_HOME", FDir.path().toUtf8());
        qputenv("XDG_CACHE_HOME", (FDir.path() + QStringLiteral("/cache")).toUtf8());
    }
    ~TConfigHome() {
        qunsetenv("XDG_CACHE_HOME");
        qunsetenv("XDG_CONFIG_HOME");
    }

    QString Path() const { return FDir.path(); }
    QString ConfigDir() const { return FDir.path() + QStringLiteral("/Tellvane"); }
    QString ConfigFile() const { return ConfigDir() + QStringLiteral("/config.ini"); }

private:
    QTemporaryDir FDir;
};

inline const QString CommandPrefix = QStringLiteral("/cgi-bin/ptzctrl.cgi?ptzcmd&");

inline bool WriteFile(const QString &path, const QByteArray &text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

inline QByteArray ReadFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the window asks a camera that has been quiet for a while, to keep its lamp current.
inline const QByteArray LinkQuestion = QByteArrayLiteral("/cgi-bin/param.cgi?get_device_conf");
// What the preset bar fetches once the camera has answered a store.
inline const QByteArray PresetPicture = QByteArrayLiteral("/snapshot.jpg");

// The commands that reached a fake camera, in arrival order; the lamp's
// questions, which come whenever a slow run leaves the camera quiet, are left out.
inline QStringList TargetsOf(const TFakeCamera &camera) {
    QStringList targets;
    // Read from a const copy: a detaching one would copy while the camera's
    // thread appends, which ThreadSanitizer cannot see ordered inside Qt.
    const QList<TFakeRequest> requests = camera.requests();
    for (const TFakeRequest &request : requests)
        if (request.target() != LinkQuestion)
            targets.append(QString::fromLatin1(request.target()));
    return targets;
}

// Notes that a widget has been painted.
class TPaintWatch : public QObject {
public:
    explicit TPaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    bool Seen = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            Seen = true;
        return false;
    }
};

// Shows the window, makes it active and waits for its first frame, as a user
// sees it come up.
inline bool ShowUntilPainted(QWidget &window) {
    TPaintWatch paint(&window);
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window) && QTest::qWaitFor([&] { return paint.Seen; });
}

// A main window over its own configuration directory and fake camera.
class TMainFormHarness {
public:
    TConfigHome Home;
    TFakeCamera Camera;
    TErrorDialogWatcher Dialogs;
    std::unique_ptr<TMainForm> Form;
    // Set before Start: where the window's live picture comes from.
    TPictureFactory Pictures;

    // config.ini with the fake camera as host, then the given lines.
    bool WriteConfig(const QByteArray &extra = QByteArray()) {
        return QDir().mkpath(Home.ConfigDir()) &&
               WriteFile(Home.ConfigFile(),
                         "[camera]\nhost=" + Camera.host().toUtf8() + "\n" + extra);
    }

    // Shows the window and waits until its first frame is up and the writes that
    // follow it are done, as a user would see it.
    bool Start() {
        if (Pictures) {
            TSession session = OpenSession(JoystickDeviceOnMachine);
            session.PictureFactory = Pictures;
            Form = std::make_unique<TMainForm>(std::move(session), nullptr);
        } else {
            Form = std::make_unique<TMainForm>();
        }
        if (!ShowUntilPainted(*Form))
            return false;
        QTest::qWait(20);
        return true;
    }

    template <typename T> T *Control(const QString &name) const {
        T *control = Form->findChild<T *>(name);
        if (!control)
            qFatal("no control %s", qPrintable(name));
        return control;
    }

    // The preset buttons column by column, each from top to bottom.
    QList<QPushButton *> PresetButtons() const {
        QWidget *area = Control<QScrollArea>(QStringLiteral("sbPresets"))->widget();
        QList<QPushButton *> buttons =
            area->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly);
        std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) {
            return std::pair(a->x(), a->y()) < std::pair(b->x(), b->y());
        });
        return buttons;
    }

    QStringList PresetCaptions() const {
        QStringList captions;
        for (QPushButton *button : PresetButtons())
            captions.append(button->text());
        return captions;
    }

    QStringList Targets() const { return TargetsOf(Camera); }
    // Without the picture a stored preset fetches, on a connection of its own.
    QStringList Commands() const {
        QStringList commands = Targets();
        commands.removeAll(QString::fromLatin1(PresetPicture));
        return commands;
    }
    bool WaitForCommands(qsizetype count) const {
        return QTest::qWaitFor([&] { return Commands().size() >= count; }, 5000);
    }
    bool WaitForTargets(qsizetype count) const {
        return QTest::qWaitFor([&] { return Targets().size() >= count; }, 5000);
    }
};
