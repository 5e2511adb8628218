#pragma once

#include "camera.h"
#include "fakecamera.h"

#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <chrono>

Q_DECLARE_METATYPE(TFakeAnswer)

using namespace std::chrono_literals;

// Generous: only a failing test waits this long.
constexpr auto kArrival = 10s;

// Every error line the camera produces until count have come or timeout has passed.
inline QStringList fetchErrors(TCamera &camera, qsizetype count,
                               std::chrono::milliseconds timeout = kArrival) {
    QStringList all;
    QStringList batch;
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        camera.FetchErrors(&batch);
        all += batch;
        if (all.size() >= count || deadline.hasExpired())
            return all;
        QThread::msleep(2);
    }
}

// Whether the camera's link reached state within timeout.
inline bool waitForState(TCamera &camera, TCameraLink::TState state,
                         std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    while (camera.Link().State != state) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

// The messages of error lines, each of which must start with its "hh:mm:ss " stamp.
inline QStringList messagesOf(const QStringList &lines) {
    static const QRegularExpression stamp(
        QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9] "));
    QStringList messages;
    for (const QString &line : lines) {
        if (!stamp.match(line).hasMatch())
            return {QStringLiteral("no time stamp: ") + line};
        messages.append(line.sliced(9));
    }
    return messages;
}

// A command of no kind of its own to the fake camera.
inline TCameraCommand commandTo(const TFakeCamera &camera, const QString &target) {
    return {camera.url(QString()), target};
}

inline QByteArrayList targetsOf(const QList<TFakeRequest> &requests) {
    QByteArrayList targets;
    for (const TFakeRequest &request : requests)
        targets.append(request.target());
    return targets;
}
