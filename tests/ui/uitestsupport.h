#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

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
    });
    poll->start();
}

// Points the per-user configuration directory at a fresh temporary folder.
class TConfigHome {
public:
    TConfigHome() { qputenv("XDG_CONFIG_HOME", FDir.path().toUtf8()); }
    ~TConfigHome() { qunsetenv("XDG_CONFIG_HOME"); }

    QString Path() const { return FDir.path(); }
    QString ConfigDir() const { return FDir.path() + QStringLiteral("/Tellvane"); }
    QString ConfigFile() const { return ConfigDir() + QStringLiteral("/config.ini"); }

private:
    QTemporaryDir FDir;
};
