#include "tallyboard.h"

TTallyBoard::TTallyBoard(QObject *parent)
    : QObject(parent) {}

TTally TTallyBoard::Of(int camera) const {
    const auto said = FSaid.constFind(camera);
    return said == FSaid.cend() ? TTally::Unknown : MergeTally(*said);
}

TTally TTallyBoard::Said(TTallySource source, int camera) const {
    const auto said = FSaid.constFind(camera);
    return said == FSaid.cend() ? TTally::Unknown : (*said)[std::size_t(source)];
}

void TTallyBoard::Set(TTallySource source, int camera, TTally tally) {
    if (camera < 1)
        return;
    Store(source, camera, tally);
}

void TTallyBoard::SetAll(TTallySource source, const QMap<int, TTally> &tallies) {
    // The cameras this source no longer names first, then the ones it does, all in number order.
    const QList<int> known = FSaid.keys();
    for (const int camera : known) {
        if (!tallies.contains(camera))
            Store(source, camera, TTally::Unknown);
    }
    for (auto it = tallies.cbegin(); it != tallies.cend(); ++it)
        Set(source, it.key(), it.value());
}

void TTallyBoard::Forget(TTallySource source) {
    const QList<int> known = FSaid.keys();
    for (const int camera : known)
        Store(source, camera, TTally::Unknown);
}

void TTallyBoard::Store(TTallySource source, int camera, TTally tally) {
    auto said = FSaid.find(camera);
    if (said == FSaid.end()) {
        if (tally == TTally::Unknown)
            return;
        said = FSaid.insert(camera, {TTally::Unknown, TTally::Unknown, TTally::Unknown});
    }
    const TTally before = MergeTally(*said);
    (*said)[std::size_t(source)] = tally;
    const TTally after = MergeTally(*said);
    // A camera no source knows of any more takes no room.
    if (after == TTally::Unknown)
        FSaid.erase(said);
    if (after != before)
        emit Changed(camera, after);
}
