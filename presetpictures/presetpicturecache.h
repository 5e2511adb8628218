#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>

// How a store ended: Error is empty when the picture reached the disk, else
// why not, in the current language.
struct [[nodiscard]] TPictureStoreResult {
    QString Error;
    bool Ok() const { return Error.isEmpty(); }
};

// The largest JPEG kept for one preset.
inline constexpr qsizetype MaxPresetPictureBytes = 64 * 1024;

// The presets' pictures, a JPEG file per camera and preset under one root.
// A camera's folder is named by a hash of its address, so that no address can
// point outside the root. The calls keep no state, so that one thread may read
// while another writes: a picture is replaced only whole.
class TPresetPictureCache {
public:
    explicit TPresetPictureCache(const QString &root);

    // Replaces the preset's picture only once the new one is whole on disk.
    TPictureStoreResult Store(const QString &host, int preset, const QByteArray &jpeg) const;
    // Null when there is none, or what is there is no picture of ours.
    QImage Load(const QString &host, int preset) const;
    // The pictures there are among the presets, by preset. stopped is asked
    // before each one; true ends the reading with what it has.
    QHash<int, QImage> LoadAll(const QString &host, const QList<int> &presets,
                               const std::function<bool()> &stopped = {}) const;
    // True when no picture is left.
    bool Forget(const QString &host, int preset) const;

private:
    QString FileName(const QString &host, int preset) const;

    QString FRoot;
};
