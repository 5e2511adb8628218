#include "tsltallysource.h"

std::optional<TTslListenerSetup> TslSetup(const TTallySettings &settings,
                                          const QList<TCameraConfig> &cameras) {
    if (settings.TslPort == 0)
        return std::nullopt;
    QList<TCameraTally> tallies;
    for (const TCameraConfig &camera : cameras)
        tallies.append(camera.Tally);
    TTslListenerSetup setup;
    setup.Port = quint16(settings.TslPort);
    setup.Transport = settings.TslTransport;
    setup.Program = settings.TslProgram;
    setup.Cameras = TslAddresses(tallies);
    return setup;
}

TTslTallySource::TTslTallySource(TTallyBoard &board, TTslListenerSetup setup)
    : FBoard(board)
    , FListener(
          std::make_unique<TTslListener>(std::move(setup), [this](QMap<int, TTally> &&tallies) {
              FBoard.SetAll(TTallySource::Tsl, tallies);
          })) {}

TTslTallySource::~TTslTallySource() {
    // The listener's thread ends, and its mailbox with it, before TSL's word goes.
    FListener.reset();
    FBoard.Forget(TTallySource::Tsl);
}
