#pragma once

#include <QString>

// The host part of a camera's address: any scheme, user, port and path
// stripped; an IPv6 literal comes back in its brackets.
QString PictureHost(const QString &cameraAddress);
// The camera's second stream, which the picture shows unless told otherwise.
QString DefaultPictureAddress(const QString &cameraAddress);

// Where a camera's picture comes from, in the settings dialog's order.
enum TPictureSource { psSecondStream, psFirstStream, psOtherAddress, psSnapshots };

// The picture as the settings dialog offers it: the first stream and the
// snapshots are kept as the choice, so that they follow the camera's address.
struct TPictureChoice {
    TPictureSource Source = psSecondStream;
    QString Address; // psOtherAddress only: as typed

    friend bool operator==(const TPictureChoice &, const TPictureChoice &) = default;
};

// A stored [camera.picture] address as the choice it is for the camera's
// address: empty is the second stream, any address no choice builds is an other one.
TPictureChoice ReadPictureChoice(const QString &stored, const QString &cameraAddress);
// The address to store: empty for the second stream, the window's default.
QString PictureAddressOf(const TPictureChoice &choice, const QString &cameraAddress);
// An rtsp:// address with a host, which the picture can open.
bool IsRtspAddress(const QString &address);
