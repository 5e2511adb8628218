#pragma once

#include <QString>

// The built-in camera address: the factory address cameras of this family ship with.
inline const QString DefaultCameraHost = QStringLiteral("192.168.100.88");

// The per-user, machine-local configuration directory, ending in one separator.
QString ConfigDirectory();
// The decision behind ConfigDirectory, given the system's per-user local
// application-data directory (empty when the system tells none).
QString ConfigDirectory(const QString &localAppData);
// Creates the directory with its parents; false when it cannot be created.
bool ForceDirectories(const QString &path);
// "preset0" .. "preset254".
QString PresetSection(int index);
