#pragma once

#include "tally.h"

#include <QMap>
#include <QObject>

#include <array>

// Every camera's tally, numbered from 1, as its sources say it. Lives on the
// GUI thread; a source on a thread of its own hands its news over by mailbox
// first. Changed fires once per change of a camera's merged tally, never for
// a word that changes nothing.
class TTallyBoard : public QObject {
    Q_OBJECT

public:
    explicit TTallyBoard(QObject *parent = nullptr);

    // The merged tally of camera; Unknown for one no source told of.
    TTally Of(int camera) const;
    // What source alone says of camera.
    TTally Said(TTallySource source, int camera) const;

    // source says tally of camera (Unknown: it no longer knows). A camera
    // number below 1 is no camera.
    void Set(TTallySource source, int camera, TTally tally);
    // source tells of every camera at once: those missing from tallies are
    // Unknown for it.
    void SetAll(TTallySource source, const QMap<int, TTally> &tallies);
    // source went away: what it said turns Unknown, never stale.
    void Forget(TTallySource source);

signals:
    void Changed(int camera, TTally tally);

private:
    using TSaid = std::array<TTally, TallySourceCount>;
    // Stores the word, and tells when the merged tally changed.
    void Store(TTallySource source, int camera, TTally tally);

    QMap<int, TSaid> FSaid; // only cameras some source knows of
};
