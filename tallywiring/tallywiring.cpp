#include "tallywiring.h"

#include "i18n.h"
#include "keyring.h"
#include "obstally.h"
#include "tsltallysource.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QList<TCameraTally> CameraTallies(const QList<TCameraConfig> &cameras) {
    QList<TCameraTally> tallies;
    for (const TCameraConfig &camera : cameras)
        tallies.append(camera.Tally);
    return tallies;
}

// Empty for a status that is no failure.
QString ObsFailureLine(TObsStatus status, const QString &address) {
    switch (status) {
    case TObsStatus::Lost:
        return TrFmt(u"main.tally.obs.lost"_s, {address});
    case TObsStatus::PasswordRefused:
        return TrFmt(u"main.tally.obs.password"_s, {address});
    case TObsStatus::Unsupported:
        return TrFmt(u"main.tally.obs.unsupported"_s, {address});
    case TObsStatus::NoModule:
        return Tr(u"main.tally.obs.nomodule"_s);
    case TObsStatus::Off:
    case TObsStatus::Connecting:
    case TObsStatus::Connected:
        break;
    }
    return {};
}

} // namespace

TTallyWiring::TTallyWiring(QObject *parent)
    : QObject(parent) {}

TTallyWiring::~TTallyWiring() {
    // The sources tell the board as they go; it outlives them.
    FTsl.reset();
    delete std::exchange(FObs, nullptr);
}

void TTallyWiring::Apply(const TTallySettings &settings, const QList<TCameraConfig> &cameras) {
    const QList<TCameraTally> tallies = CameraTallies(cameras);
    ApplyTsl(settings, cameras, tallies);
    ApplyObs(settings, tallies);
}

void TTallyWiring::ApplyTsl(const TTallySettings &settings, const QList<TCameraConfig> &cameras,
                            const QList<TCameraTally> &tallies) {
    TTallySettings tsl = settings;
    tsl.ObsHost.clear();
    tsl.ObsPort = TTallySettings().ObsPort;
    if (FTsl && FTslFor && *FTslFor == std::pair(tsl, tallies))
        return;
    // The old listener lets go of the port before the new one takes it.
    FTsl.reset();
    FTslFor.reset();
    const std::optional<TTslListenerSetup> setup = TslSetup(settings, cameras);
    if (!setup)
        return;
    FTsl = std::make_unique<TTslTallySource>(FBoard, *setup);
    FTslFor = std::pair(tsl, tallies);
    if (!FTsl->Listener().Failure().isEmpty())
        emit Failure(TrFmt(u"main.tally.tsl.failed"_s, {settings.TslPort}));
}

void TTallyWiring::ApplyObs(const TTallySettings &settings, const QList<TCameraTally> &tallies) {
    if (settings.ObsHost.isEmpty()) {
        delete std::exchange(FObs, nullptr);
        FObsFor.reset();
        return;
    }
    QMap<int, QStringList> sources;
    for (qsizetype i = 0; i < tallies.size(); ++i)
        if (!tallies[i].Sources.isEmpty())
            sources.insert(int(i) + 1, tallies[i].Sources);
    if (!FObs) {
        FObs = new TObsTally(FBoard, this);
        connect(FObs, &TObsTally::StatusChanged, this, [this](TObsStatus status) {
            if (const QString line = ObsFailureLine(status, FObs->Address()); !line.isEmpty())
                emit Failure(line);
        });
    }
    FObs->SetCameraSources(sources);
    const std::pair address(settings.ObsHost, settings.ObsPort);
    if (FObsFor == address)
        return;
    FObsFor = address;
    if (!FKeyring) {
        FKeyring = new TKeyring(this);
        // Without an answer in time OBS is tried without a password; the
        // answer, when it comes, opens it again with the one it gives.
        connect(FKeyring, &TKeyring::ReadFinished, this,
                [this](const QString &key, const TKeyringResult &result) {
                    if (key == ObsPasswordKey)
                        OpenObs(result.Password);
                });
        connect(FKeyring, &TKeyring::Unanswered, this, [this](const QString &key) {
            if (key == ObsPasswordKey)
                OpenObs({});
        });
    }
    FKeyring->ReadEntry(ObsPasswordKey);
}

void TTallyWiring::OpenObs(const QString &password) {
    if (FObs && FObsFor)
        FObs->Open(FObsFor->first, quint16(FObsFor->second), password);
}
