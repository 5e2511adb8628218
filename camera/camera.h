#pragma once

#include <QString>
#include <QStringList>
#include <QThread>

class THttpCommandThread;

// The one object through which the application drives the camera: it turns
// directions, zoom and presets into complete request URLs and queues them on
// its worker. Every operation returns at once.
class TCamera {
public:
    explicit TCamera(const QString &host);
    ~TCamera(); // RequestStop, wait (no limit), destroy worker, then the error list
    TCamera(const TCamera &) = delete;
    TCamera &operator=(const TCamera &) = delete;

    QString Host() const;
    void SetHost(const QString &host);
    bool Fast() const;
    void SetFast(bool fast);

    void PanTilt(int code); // 0..8
    void Zoom(int code);    // 0..2
    void GotoPreset(int n);
    void SendPtzCmd(const QStringList &params);
    void SendPtzCtrl(const QString &command, const QStringList &params);
    void SendCgi(const QString &script, const QString &command, const QStringList &params);

    void AddError(const QString &line);  // worker thread
    void FetchErrors(QStringList *dest); // nullptr: no effect
};

// Sends the queued URLs one after another, oldest first; a failed request
// becomes one time-stamped error line for the owner.
class THttpCommandThread : public QThread {
public:
    explicit THttpCommandThread(TCamera *owner); // owner may be nullptr; starts the thread
    ~THttpCommandThread() override;
    THttpCommandThread(const THttpCommandThread &) = delete;
    THttpCommandThread &operator=(const THttpCommandThread &) = delete;

    void PushUrl(const QString &url);
    void RequestStop();

protected:
    void run() override;
};
