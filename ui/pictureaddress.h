#pragma once

#include <QString>

// The host part of a camera's address: any scheme, user, port and path
// stripped; an IPv6 literal comes back in its brackets.
QString PictureHost(const QString &cameraAddress);
// The camera's second stream, which the picture shows unless told otherwise.
QString DefaultPictureAddress(const QString &cameraAddress);
