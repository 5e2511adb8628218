#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTest>

#include <signal.h>
#include <unistd.h>

#include <memory>

// A process in a process group of its own; the group is killed with it, so
// whatever it started (a bus-activated service) goes too.
class TGroupProcess {
public:
    bool Start(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment) {
        FProcess.setProgram(program);
        FProcess.setArguments(arguments);
        FProcess.setProcessEnvironment(environment);
        FProcess.setChildProcessModifier([] { ::setsid(); });
        FProcess.start();
        return FProcess.waitForStarted(5000);
    }
    ~TGroupProcess() {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        ::kill(-static_cast<pid_t>(FProcess.processId()), SIGKILL);
        FProcess.waitForFinished(5000);
    }
    QProcess &Process() { return FProcess; }

private:
    QProcess FProcess;
};

// A D-Bus session bus of the test's own in dir, which starts nothing but what
// the test puts in its service folder.
class TPrivateBus {
public:
    // activatableSecrets: a command the bus runs when the Secret Service is
    // asked for; empty: there is none.
    TPrivateBus(const QString &dir, const QString &activatableSecrets = {}) {
        using namespace Qt::StringLiterals;
        const QString services = dir + u"/services";
        QDir().mkpath(services);
        if (!activatableSecrets.isEmpty())
            Write(services + u"/org.freedesktop.secrets.service",
                  u"[D-BUS Service]\nName=org.freedesktop.secrets\nExec="_s + activatableSecrets +
                      u'\n');
        const QString config = dir + u"/bus.conf";
        Write(config,
              uR"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)"_s +
                  dir + uR"(</listen>
  <auth>EXTERNAL</auth>
  <servicedir>)"_s +
                  services + uR"(</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)"_s);
        if (!FDaemon.Start(QStringLiteral(TELLVANE_DBUS_DAEMON),
                           {u"--nofork"_s, u"--print-address=1"_s, u"--config-file="_s + config},
                           QProcessEnvironment::systemEnvironment()))
            return;
        QProcess &daemon = FDaemon.Process();
        while (!daemon.canReadLine() && daemon.waitForReadyRead(5000)) {
        }
        FAddress = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    // Empty when the bus did not start.
    QString Address() const { return FAddress; }

private:
    static void Write(const QString &path, const QString &text) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }

    TGroupProcess FDaemon;
    QString FAddress;
};

// gnome-keyring-daemon on a bus, its login keyring unlocked (and so created)
// with a password of the test's own; Ready() once it owns the Secret Service.
class TSecretService {
public:
    explicit TSecretService(const QProcessEnvironment &environment) {
        using namespace Qt::StringLiterals;
        if (!FDaemon.Start(QStringLiteral(TELLVANE_GNOME_KEYRING_DAEMON),
                           {u"--foreground"_s, u"--unlock"_s, u"--components=secrets"_s},
                           environment))
            return;
        FDaemon.Process().write("unlock-" + QByteArray::number(::getpid()));
        FDaemon.Process().closeWriteChannel();
        QProcess owner;
        owner.setProcessEnvironment(environment);
        FReady = QTest::qWaitFor(
            [&] {
                owner.start(QStringLiteral(TELLVANE_DBUS_SEND),
                            {u"--session"_s, u"--print-reply"_s, u"--dest=org.freedesktop.DBus"_s,
                             u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus.NameHasOwner"_s,
                             u"string:org.freedesktop.secrets"_s});
                return owner.waitForFinished(2000) && owner.readAll().contains("boolean true");
            },
            10000);
    }
    bool Ready() const { return FReady; }

private:
    TGroupProcess FDaemon;
    bool FReady = false;
};

// Files under dir that hold password in UTF-8 or UTF-16.
inline QStringList FilesHolding(const QString &dir, const QString &password) {
    const QByteArray utf8 = password.toUtf8();
    const QByteArray utf16(reinterpret_cast<const char *>(password.utf16()), password.size() * 2);
    QStringList found;
    QDirIterator files(dir, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray contents = file.readAll();
        if (contents.contains(utf8) || contents.contains(utf16))
            found << file.fileName();
    }
    return found;
}
