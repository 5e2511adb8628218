#pragma once

#include "obsprotocol.h"
#include "obsscenes.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Why a session cannot go on.
enum class TObsSessionEnd {
    Malformed,   // a message that is no obs-websocket 5
    Unsupported, // a server that speaks another version
    Exiting      // OBS said it is shutting down
};

// One connection's conversation with OBS, without the socket: the login,
// reading the scenes, and following the events, so that what program and
// preview show is known at every message. Everything OBS sends goes through
// Receive, and everything it returns goes to OBS.
class TObsSession {
public:
    explicit TObsSession(QString password);

    struct TStep {
        QList<QByteArray> Send;
        bool ShownChanged = false; // Program() or Preview() changed, or became known
        bool InputsChanged = false;
        std::optional<TObsSessionEnd> End;
        QString Why; // with End: for a log
    };
    TStep Receive(QByteArrayView text);

    // The scenes were read once: Program() and Preview() tell.
    bool Known() const { return FKnown; }
    // What program shows, and preview in studio mode (empty otherwise).
    const QSet<QString> &Program() const { return FProgram; }
    const QSet<QString> &Preview() const { return FPreview; }
    // Every input's name, sorted: what a camera's sources may be chosen from.
    const QStringList &Inputs() const { return FInputs; }

private:
    void Handle(const TObsMessage &message, TStep &step);
    void Fetch(TStep &step);
    void ScenesRead(const TObsBatchResponse &batch, TStep &step);
    void ItemsRead(const TObsBatchResponse &batch, TStep &step);
    // Asks again now, or once the reading under way is done.
    void Refetch(TStep &step);
    void Resolve(TStep &step);
    TObsSceneItem *Item(const QString &scene, qint64 id);

    QString FPassword;
    bool FHello = false;
    bool FIdentified = false;
    bool FKnown = false;
    // A reading is two batches: the scene and group lists, then their items.
    int FFetch = 0; // the reading under way; its batches carry this number
    bool FFetching = false;
    bool FStale = false; // something changed while reading: read again after it
    // Program or preview switched while reading: the event is as new as the
    // answer or newer, so it stands.
    bool FProgramSwitched = false;
    bool FPreviewSwitched = false;
    TObsSceneList FRead; // the first batch of the reading under way
    bool FReadStudioMode = false;
    QStringList FReadGroups;
    QStringList FReadInputs;
    QStringList FInputs;

    TObsScenes FScenes;
    QString FProgramScene;
    QString FPreviewScene; // empty outside studio mode
    bool FStudioMode = false;
    QSet<QString> FProgram;
    QSet<QString> FPreview;
};
