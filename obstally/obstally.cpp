#include "obstally.h"

#include "obssocket.h"
#include "tallyboard.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace {
// Once per process; the module stays mapped, as Qt's plugins keep state in it.
TCreateObsSocket LoadModule(const QStringList &paths, QString &error) {
    static TCreateObsSocket create = nullptr;
    if (create)
        return create;
    for (const QString &path : paths) {
        if (!QFileInfo::exists(path))
            continue;
        void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            error = QString::fromLocal8Bit(dlerror());
            return nullptr;
        }
        create = reinterpret_cast<TCreateObsSocket>(dlsym(handle, kCreateObsSocket));
        if (!create)
            error = u"Missing function "_s + QLatin1StringView(kCreateObsSocket);
        return create;
    }
    error = u"No OBS socket module in "_s + paths.join(u", "_s);
    return nullptr;
}
} // namespace

QString ObsStatusLine(TObsStatus status, const QString &address) {
    switch (status) {
    case TObsStatus::Off:
        return {};
    case TObsStatus::Connecting:
        return u"Connecting to OBS at "_s + address;
    case TObsStatus::Connected:
        return u"OBS at "_s + address + u" connected: tally follows it"_s;
    case TObsStatus::Lost:
        return u"OBS at "_s + address + u" does not answer: tally unknown"_s;
    case TObsStatus::PasswordRefused:
        return u"OBS at "_s + address + u" refused the password: tally unknown"_s;
    case TObsStatus::Unsupported:
        return u"What answers at "_s + address +
               u" is no OBS with obs-websocket 5: tally unknown"_s;
    case TObsStatus::NoModule:
        return u"The OBS connection cannot be loaded: tally unknown"_s;
    }
    return {};
}

QStringList ObsSocketModulePaths(const QString &applicationDir) {
    return {applicationDir + u'/' + QStringLiteral(TELLVANE_OBSTALLY_INSTALLED_MODULE),
            QStringLiteral(TELLVANE_OBSTALLY_BUILT_MODULE)};
}

TObsTally::TObsTally(TTallyBoard &board, QObject *parent)
    : TObsTally(board, ObsSocketModulePaths(QCoreApplication::applicationDirPath()), parent) {}

TObsTally::TObsTally(TTallyBoard &board, QStringList modulePaths, QObject *parent)
    : QObject(parent)
    , FBoard(board)
    , FModulePaths(std::move(modulePaths)) {
    FRetryTimer.setSingleShot(true);
    connect(&FRetryTimer, &QTimer::timeout, this, &TObsTally::Connect);
    FPingTimer.setInterval(kPingEvery);
    connect(&FPingTimer, &QTimer::timeout, this, &TObsTally::Check);
}

TObsTally::~TObsTally() {
    FSocket.reset();
    FBoard.Forget(TTallySource::Obs);
}

QString TObsTally::Address() const {
    const QString host = FHost.contains(u':') ? u'[' + FHost + u']' : FHost;
    return host + u':' + QString::number(FPort);
}

QStringList TObsTally::Inputs() const {
    return FSession ? FSession->Inputs() : QStringList();
}

void TObsTally::Open(const QString &host, quint16 port, const QString &password) {
    Close();
    FHost = host;
    FPort = port;
    FPassword = password;
    if (host.isEmpty())
        return;
    if (!Load())
        return Tell(TObsStatus::NoModule);
    Tell(TObsStatus::Connecting);
    FRetry = kFirstRetry;
    Connect();
}

void TObsTally::Close() {
    FRetryTimer.stop();
    FPingTimer.stop();
    if (FSocket)
        FSocket->Abort();
    EndSession();
    Tell(TObsStatus::Off);
}

void TObsTally::SetCameraSources(const QMap<int, QStringList> &sources) {
    FCameraSources = sources;
    Publish();
}

bool TObsTally::Load() {
    if (FSocket)
        return true;
    const TCreateObsSocket create = LoadModule(FModulePaths, FLoadError);
    if (!create)
        return false;
    // The socket tells on this thread, from within this object's own calls
    // at the earliest; it goes before this object does.
    FSocket.reset(create({[this] { Opened(); }, [this](const QByteArray &text) { Received(text); },
                          [this] { FHeard.start(); },
                          [this](int closeCode) {
                              Closed(closeCode);
                          }}));
    return true;
}

void TObsTally::Connect() {
    FSession.emplace(FPassword);
    QUrl url;
    url.setScheme(u"ws"_s);
    url.setHost(FHost);
    url.setPort(FPort);
    FOpening.start();
    FHeard.start();
    FPingTimer.start();
    FSocket->Open(url);
}

void TObsTally::Opened() {
    FHeard.start();
}

void TObsTally::Received(const QByteArray &text) {
    if (!FSession)
        return;
    FHeard.start();
    const TObsSession::TStep step = FSession->Receive(text);
    for (const QByteArray &message : step.Send)
        FSocket->Send(message);
    if (step.End)
        return Drop(*step.End == TObsSessionEnd::Exiting ? TObsStatus::Lost
                                                         : TObsStatus::Unsupported);
    if (step.ShownChanged) {
        FRetry = kFirstRetry;
        Tell(TObsStatus::Connected);
        Publish();
    }
    if (step.InputsChanged)
        emit InputsChanged();
}

void TObsTally::Closed(int closeCode) {
    if (closeCode == kObsAuthenticationFailed)
        Drop(TObsStatus::PasswordRefused);
    else if (closeCode == kObsUnsupportedRpcVersion)
        Drop(TObsStatus::Unsupported);
    else
        Drop(TObsStatus::Lost);
}

void TObsTally::Check() {
    const bool silent = FHeard.elapsed() > kSilentAtMost.count();
    const bool slow =
        !(FSession && FSession->Known()) && FOpening.elapsed() > kAnswerWithin.count();
    if (silent || slow)
        return Drop(TObsStatus::Lost);
    FSocket->Ping();
}

void TObsTally::Drop(TObsStatus status) {
    FPingTimer.stop();
    FSocket->Abort();
    EndSession();
    Tell(status);
    FRetryTimer.start(FRetry);
    FRetry = std::min(FRetry * 2, kReconnectAtMost);
}

void TObsTally::EndSession() {
    const bool hadInputs = FSession && !FSession->Inputs().isEmpty();
    FSession.reset();
    FBoard.Forget(TTallySource::Obs);
    if (hadInputs)
        emit InputsChanged();
}

void TObsTally::Tell(TObsStatus status) {
    if (status == FStatus)
        return;
    FStatus = status;
    emit StatusChanged(status);
}

void TObsTally::Publish() {
    if (!FSession || !FSession->Known())
        return;
    FBoard.SetAll(TTallySource::Obs,
                  ObsCameraTallies(FCameraSources, FSession->Program(), FSession->Preview()));
}
