#pragma once

#include "cameraconfig.h"
#include "tallyboard.h"
#include "tallyconfig.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

class TKeyring;
class TObsTally;
class TTslTallySource;

// The OBS password's entry in the keyring, one of the program's own.
inline const QString ObsPasswordKey = QStringLiteral("obs websocket password");

// The board and the sources that feed it, as config.ini asks: OBS when
// [tally] obsHost is set, TSL when tslPort is. Without either nothing is
// opened or loaded. GUI thread.
class TTallyWiring : public QObject {
    Q_OBJECT

public:
    explicit TTallyWiring(QObject *parent = nullptr);
    ~TTallyWiring() override;

    TTallyBoard &Board() { return FBoard; }

    // Opens, keeps or remakes each source for settings and cameras (numbered
    // from 1 in their order). The TSL listener is remade when its setup
    // changed: it cannot take new cameras in place.
    void Apply(const TTallySettings &settings, const QList<TCameraConfig> &cameras);

signals:
    // A source failed: once per failure, in the current language.
    void Failure(const QString &line);

private:
    void ApplyTsl(const TTallySettings &settings, const QList<TCameraConfig> &cameras,
                  const QList<TCameraTally> &tallies);
    void ApplyObs(const TTallySettings &settings, const QList<TCameraTally> &tallies);
    void OpenObs(const QString &password);

    TTallyBoard FBoard;
    std::optional<std::pair<TTallySettings, QList<TCameraTally>>> FTslFor;
    std::unique_ptr<TTslTallySource> FTsl;
    std::optional<std::pair<QString, int>> FObsFor; // host and port
    TKeyring *FKeyring = nullptr;                   // made with OBS's first open
    TObsTally *FObs = nullptr;
};
