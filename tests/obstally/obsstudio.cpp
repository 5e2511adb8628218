#include "obsstudio.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {
// OBS 29.0.2, as OBS keeps its own version, so that it shows no news of
// a newer one.
constexpr char kObsVersion[] = "486539266";

bool Write(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QJsonObject Source(const QString &id, const QString &name, const QJsonObject &settings) {
    return {{u"id"_s, id}, {u"versioned_id"_s, id}, {u"name"_s, name}, {u"settings"_s, settings}};
}

QJsonObject Items(const QStringList &names) {
    QJsonArray items;
    int id = 0;
    for (const QString &name : names)
        items.append(QJsonObject{{u"name"_s, name}, {u"visible"_s, true}, {u"id"_s, ++id}});
    return {{u"id_counter"_s, id}, {u"custom_size"_s, false}, {u"items"_s, items}};
}

QString Tail(QProcess &process) {
    const QByteArray output =
        process.processChannelMode() == QProcess::MergedChannels
            ? process.readAllStandardOutput()
            : process.readAllStandardOutput() + process.readAllStandardError();
    return QString::fromLocal8Bit(output.right(1500));
}

// The end of OBS's newest log file, which says more than its output.
QString LogTail(const QString &config) {
    const QDir logs(config + u"/logs"_s);
    const QStringList files = logs.entryList({u"*.txt"_s}, QDir::Files, QDir::Time);
    QFile log(files.isEmpty() ? QString() : logs.filePath(files.first()));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(1500))
                                         : u"(no log)"_s;
}
} // namespace

TObsStudio::TObsStudio(QString password)
    : FPassword(std::move(password)) {}

TObsStudio::~TObsStudio() {
    if (FObs) {
        FObs->kill();
        FObs->waitForFinished(10000);
    }
    if (FXvfb) {
        FXvfb->terminate();
        if (!FXvfb->waitForFinished(5000)) {
            FXvfb->kill();
            FXvfb->waitForFinished(5000);
        }
    }
}

bool TObsStudio::LoopbackOnly() {
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    return std::all_of(interfaces.cbegin(), interfaces.cend(), [](const QNetworkInterface &each) {
        return each.type() == QNetworkInterface::Loopback;
    });
}

QString TObsStudio::Start() {
    const QString obs = QStandardPaths::findExecutable(u"obs"_s);
    const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
    if (obs.isEmpty() || xvfb.isEmpty())
        return u"OBS Studio (obs) or Xvfb is not installed"_s;
    if (!FHome.isValid())
        return u"no temporary folder for OBS's home"_s;
    {
        // OBS listens on every address of the machine: the port must be free on all.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::Any, 0))
            return u"no free port: "_s + probe.errorString();
        FPort = probe.serverPort();
    }
    WriteSettings();
    FProxy = std::make_unique<QTcpServer>();
    if (!FProxy->listen(QHostAddress::LocalHost, 0))
        return u"no port for the proxy: "_s + FProxy->errorString();
    QObject::connect(FProxy.get(), &QTcpServer::newConnection, FProxy.get(), [this] {
        while (QTcpSocket *connection = FProxy->nextPendingConnection()) {
            connection->abort();
            connection->deleteLater();
        }
    });

    FXvfb = std::make_unique<QProcess>();
    FXvfb->setProgram(xvfb);
    // -displayfd: the X server picks a free display and says which.
    FXvfb->setArguments(
        {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"640x360x24"_s, u"-nolisten"_s, u"tcp"_s});
    FXvfb->start();
    if (!QTest::qWaitFor(
            [this] { return FXvfb->canReadLine() || FXvfb->state() == QProcess::NotRunning; },
            10000) ||
        !FXvfb->canReadLine())
        return u"Xvfb did not start: "_s + Tail(*FXvfb);
    FDisplay = u':' + QString::fromLatin1(FXvfb->readLine().trimmed());
    return StartObs();
}

void TObsStudio::WriteSettings() const {
    const QString config = FHome.filePath(u".config/obs-studio"_s);
    // No first-run wizard, no update check, no tray, no question on exit, and
    // the websocket server on at the port with the password.
    const QByteArray global =
        "[General]\nFirstRun=true\nLastVersion=" + QByteArray(kObsVersion) +
        "\nEnableAutoUpdates=false\nConfirmOnExit=false\n"
        "[Basic]\nProfile=Tally\nProfileDir=Tally\n"
        "SceneCollection=Tally\nSceneCollectionFile=Tally\n"
        "ConfigOnNewProfile=false\n"
        "[BasicWindow]\nSysTrayEnabled=false\n"
        "[OBSWebSocket]\nFirstLoad=false\nServerEnabled=true\nServerPort=" +
        QByteArray::number(FPort) +
        "\nAlertsEnabled=false\nAuthRequired=true\nServerPassword=" + FPassword.toUtf8() + '\n';
    // A small canvas: software GL draws it on the CPU.
    const QByteArray profile = "[General]\nName=Tally\n"
                               "[Video]\nBaseCX=320\nBaseCY=180\nOutputCX=320\nOutputCY=180\n"
                               "FPSType=1\nFPSInt=30\n";
    const QJsonObject color{{u"color"_s, 4278190335.0}, {u"width"_s, 64}, {u"height"_s, 64}};
    const QJsonObject collection{
        {u"name"_s, u"Tally"_s},
        {u"current_scene"_s, u"Grouped"_s},
        {u"current_program_scene"_s, u"Grouped"_s},
        {u"current_transition"_s, u"Cut"_s},
        {u"transition_duration"_s, 0},
        {u"scene_order"_s, QJsonArray{QJsonObject{{u"name"_s, u"Grouped"_s}}}},
        {u"sources"_s, QJsonArray{Source(u"color_source_v3"_s, u"Cam 3"_s, color),
                                  Source(u"scene"_s, u"Grouped"_s, Items({u"Cam Group"_s}))}},
        {u"groups"_s, QJsonArray{Source(u"group"_s, u"Cam Group"_s, Items({u"Cam 3"_s}))}},
        {u"transitions"_s, QJsonArray()}};
    Write(config + u"/global.ini"_s, global);
    Write(config + u"/basic/profiles/Tally/basic.ini"_s, profile);
    Write(config + u"/basic/scenes/Tally.json"_s, QJsonDocument(collection).toJson());
}

QString TObsStudio::StartObs() {
    QProcessEnvironment environment;
    environment.insert(u"PATH"_s, qEnvironmentVariable("PATH"));
    environment.insert(u"HOME"_s, FHome.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, FHome.filePath(u".config"_s));
    environment.insert(u"XDG_CACHE_HOME"_s, FHome.filePath(u".cache"_s));
    environment.insert(u"LANG"_s, u"C.UTF-8"_s);
    environment.insert(u"DISPLAY"_s, FDisplay);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.insert(u"LIBGL_ALWAYS_SOFTWARE"_s, u"1"_s);
    // No session bus of the user's, none started for OBS, no sound server.
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"disabled:"_s);
    environment.insert(u"PULSE_SERVER"_s, u"unix:/nonexistent"_s);
    // OBS's service list asks obsproject.com for news through curl; a proxy
    // that drops every connection ends that before any name is looked up.
    const QString proxy = u"http://127.0.0.1:"_s + QString::number(FProxy->serverPort());
    for (const char *name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        environment.insert(QString::fromLatin1(name), proxy);

    FObs = std::make_unique<QProcess>();
    FObs->setProgram(QStandardPaths::findExecutable(u"obs"_s));
    FObs->setArguments({u"--multi"_s, u"--disable-missing-files-check"_s});
    FObs->setProcessEnvironment(environment);
    FObs->setWorkingDirectory(FHome.path());
    FObs->setProcessChannelMode(QProcess::MergedChannels);
    FObs->start();
    QElapsedTimer started;
    started.start();
    while (started.elapsed() < kStartWithin.count()) {
        if (FObs->state() == QProcess::NotRunning)
            return u"OBS ended at start: "_s + Tail(*FObs);
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, FPort);
        if (probe.waitForConnected(500))
            return {};
        QTest::qWait(100);
    }
    return u"OBS did not listen within "_s + QString::number(kStartWithin.count()) + u" ms: "_s +
           Tail(*FObs) + u"; its log: "_s + LogTail(FHome.filePath(u".config/obs-studio"_s));
}

void TObsStudio::Kill() {
    if (!FObs)
        return;
    FObs->kill();
    FObs->waitForFinished(10000);
    FObs.reset();
}

QString TObsStudio::Restart() {
    Kill();
    return StartObs();
}

void TObsStudio::Pause() {
    if (FObs)
        ::kill(pid_t(FObs->processId()), SIGSTOP);
}

void TObsStudio::Resume() {
    if (FObs)
        ::kill(pid_t(FObs->processId()), SIGCONT);
}

TObsRemote::TObsRemote(const QElapsedTimer &clock, QObject *parent)
    : QObject(parent)
    , FClock(clock) {
    FSocket.setProxy(QNetworkProxy::NoProxy);
    connect(&FSocket, &QWebSocket::textMessageReceived, this, &TObsRemote::Received);
}

bool TObsRemote::Connect(quint16 port, const QString &password, std::chrono::milliseconds timeout) {
    FHello = {};
    FIdentified = false;
    QUrl url;
    url.setScheme(u"ws"_s);
    url.setHost(u"127.0.0.1"_s);
    url.setPort(port);
    FSocket.open(url);
    if (!WaitUntil([this] { return !FHello.isEmpty(); }, timeout))
        return false;
    QJsonObject identify{{u"rpcVersion"_s, 1}};
    const QJsonObject authentication = FHello[u"authentication"_s].toObject();
    if (!authentication.isEmpty()) {
        const auto hash = [](const QByteArray &bytes) {
            return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toBase64();
        };
        const QByteArray secret =
            hash(password.toUtf8() + authentication[u"salt"_s].toString().toUtf8());
        identify.insert(
            u"authentication"_s,
            QString::fromLatin1(hash(secret + authentication[u"challenge"_s].toString().toUtf8())));
    }
    FSocket.sendTextMessage(
        QString::fromUtf8(QJsonDocument(QJsonObject{{u"op"_s, 1}, {u"d"_s, identify}})
                              .toJson(QJsonDocument::Compact)));
    return WaitUntil([this] { return FIdentified; }, timeout);
}

void TObsRemote::Disconnect() {
    FSocket.abort();
}

TObsRemote::TAnswer TObsRemote::Request(const QString &type, const QJsonObject &data,
                                        std::chrono::milliseconds timeout) {
    const QString id = QString::number(++FNextId);
    QJsonObject d{{u"requestType"_s, type}, {u"requestId"_s, id}};
    if (!data.isEmpty())
        d.insert(u"requestData"_s, data);
    FSocket.sendTextMessage(QString::fromUtf8(
        QJsonDocument(QJsonObject{{u"op"_s, 6}, {u"d"_s, d}}).toJson(QJsonDocument::Compact)));
    if (!WaitUntil([this, &id] { return FAnswers.contains(id); }, timeout))
        return {false, {}, u"no answer to "_s + type};
    return FAnswers.take(id);
}

const TObsRemote::TEvent *TObsRemote::WaitForEvent(const QString &type, const QString &sceneName,
                                                   qsizetype from,
                                                   std::chrono::milliseconds timeout) {
    const TEvent *found = nullptr;
    const bool heard = WaitUntil(
        [&] {
            for (qsizetype index = from; index < FEvents.size(); ++index) {
                const TEvent &event = FEvents.at(index);
                if (event.Type == type &&
                    (sceneName.isEmpty() || event.Data[u"sceneName"_s].toString() == sceneName)) {
                    found = &event;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return heard ? found : nullptr;
}

bool TObsRemote::WaitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout) {
    if (done())
        return true;
    QEventLoop loop;
    // A timer of its own: a single shot's timer object would be deleted later,
    // by an event loop that may never run again.
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeout);
    connect(this, &TObsRemote::Heard, &loop, [&loop, &done] {
        if (done())
            loop.quit();
    });
    connect(&FSocket, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

void TObsRemote::Received(const QString &text) {
    const qint64 at = FClock.nsecsElapsed();
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QJsonObject d = message[u"d"_s].toObject();
    switch (message[u"op"_s].toInt(-1)) {
    case 0:
        FHello = d;
        break;
    case 2:
        FIdentified = true;
        break;
    case 5:
        FEvents.append({d[u"eventType"_s].toString(), d[u"eventData"_s].toObject(), at});
        break;
    case 7: {
        const QJsonObject status = d[u"requestStatus"_s].toObject();
        FAnswers.insert(d[u"requestId"_s].toString(),
                        {status[u"result"_s].toBool(), d[u"responseData"_s].toObject(),
                         status[u"comment"_s].toString()});
        break;
    }
    default:
        break;
    }
    emit Heard();
}
