#pragma once

#include "obsprotocol.h"
#include "tally.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// What OBS shows, as plain data: the items of every scene and group by its
// name (scenes and groups share one name space in OBS).
using TObsScenes = QHash<QString, QList<TObsSceneItem>>;

// Nested scenes deeper than this are not followed: OBS refuses cycles, and
// no real collection nests this deep.
inline constexpr int kMaxObsNesting = 32;

// Every name that scene shows: its own, and those of its enabled items, into
// the scenes and groups they show. A hidden item hides all it holds. Empty
// for an empty scene name.
QSet<QString> ObsShownSources(const TObsScenes &scenes, const QString &scene);

// Each camera's tally from what program and preview show: Program when
// program shows one of its sources, else Preview when preview does, else
// Off. A camera without sources is left out: OBS knows nothing of it.
QMap<int, TTally> ObsCameraTallies(const QMap<int, QStringList> &cameraSources,
                                   const QSet<QString> &program, const QSet<QString> &preview);
