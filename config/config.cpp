#include "config.h"

#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

QString ConfigDirectory() {
    // Qt's generic configuration location is ~/.config (or XDG_CONFIG_HOME) on
    // Linux and %LOCALAPPDATA% on Windows: per user, not roaming.
    return ConfigDirectory(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

QString ConfigDirectory(const QString &localAppData) {
    if (localAppData.isEmpty())
        return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + u'/');
    return QDir::toNativeSeparators(QDir(localAppData).filePath(QStringLiteral("Tellvane")) + u'/');
}

bool ForceDirectories(const QString &path) {
    return QDir().mkpath(path);
}

QString PresetSection(int index) {
    return Settings::PresetSectionPrefix + QString::number(index);
}
