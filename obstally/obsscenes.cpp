#include "obsscenes.h"

namespace {
void Collect(const TObsScenes &scenes, const QString &scene, int depth, QSet<QString> &shown) {
    const auto items = scenes.constFind(scene);
    if (items == scenes.cend() || depth > kMaxObsNesting)
        return;
    for (const TObsSceneItem &item : *items) {
        if (!item.Enabled)
            continue;
        // A scene shown twice shows nothing new; this also ends a cycle.
        const bool seen = shown.contains(item.Source);
        shown.insert(item.Source);
        if (item.Container && !seen)
            Collect(scenes, item.Source, depth + 1, shown);
    }
}
} // namespace

QSet<QString> ObsShownSources(const TObsScenes &scenes, const QString &scene) {
    QSet<QString> shown;
    if (scene.isEmpty())
        return shown;
    shown.insert(scene);
    Collect(scenes, scene, 1, shown);
    return shown;
}

QMap<int, TTally> ObsCameraTallies(const QMap<int, QStringList> &cameraSources,
                                   const QSet<QString> &program, const QSet<QString> &preview) {
    QMap<int, TTally> tallies;
    for (auto camera = cameraSources.cbegin(); camera != cameraSources.cend(); ++camera) {
        const QStringList &sources = camera.value();
        if (sources.isEmpty())
            continue;
        const auto shows = [&sources](const QSet<QString> &shown) {
            return std::any_of(sources.cbegin(), sources.cend(),
                               [&shown](const QString &source) { return shown.contains(source); });
        };
        tallies.insert(camera.key(), shows(program)   ? TTally::Program
                                     : shows(preview) ? TTally::Preview
                                                      : TTally::Off);
    }
    return tallies;
}
