#pragma once

#include <QMetaType>

#include <span>

// What a camera is on: Unknown while no source tells, Off when it is on
// neither program nor preview.
enum class TTally { Unknown, Off, Preview, Program };

// Where a tally comes from; each says its own, and the board merges them.
enum class TTallySource { Obs, Tsl, Remote };
inline constexpr int TallySourceCount = 3;

// What the sources say of one camera, as one: Program over Preview over Off;
// Unknown only when no source knows.
TTally MergeTally(std::span<const TTally> said);

Q_DECLARE_METATYPE(TTally)
