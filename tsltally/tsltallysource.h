#pragma once

#include "cameraconfig.h"
#include "tallyboard.h"
#include "tallyconfig.h"
#include "tsllistener.h"

#include <memory>
#include <optional>

// What config.ini asks of TSL: nothing when [tally] tslPort is 0.
std::optional<TTslListenerSetup> TslSetup(const TTallySettings &settings,
                                          const QList<TCameraConfig> &cameras);

// TSL as a source of the board: what the listener hands over goes to the
// board as TSL's word; gone, TSL says nothing more (every camera Unknown for it).
class TTslTallySource {
public:
    TTslTallySource(TTallyBoard &board, TTslListenerSetup setup);
    ~TTslTallySource();
    TTslTallySource(const TTslTallySource &) = delete;
    TTslTallySource &operator=(const TTslTallySource &) = delete;

    const TTslListener &Listener() const { return *FListener; }

private:
    TTallyBoard &FBoard;
    std::unique_ptr<TTslListener> FListener;
};
