#pragma once

#include "camera.h"
#include "devicepresence.h"
#include "session.h"
#include "steering.h"

#include <QDateTime>
#include <QMainWindow>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class TIdleTimer;
class TKeyFilter;
class TPresetNumberField;
class TPadButton;
class TPresetPictureKeeper;
class TPictureView;
class TStation;
struct TControllerState;
struct TKeyAction;
struct TWriteResult;

namespace Ui {
class TMainForm;
}

// The main window: the camera bar, the selected camera's presets, the pad and
// the newest failure. Every input steers the selected camera; what it was
// given ends in its stop before another camera is selected.
class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    // Opens the session itself; the device check tells when the game
    // controller's library may be opened.
    explicit TMainForm(QWidget *parent = nullptr,
                       TDeviceCheck deviceCheck = JoystickDeviceOnMachine);
    TMainForm(TSession session, QWidget *parent);
    ~TMainForm() override;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void FormCreate();
    void FormDestroy();
    void ConnectPad();
    // A first window, without a stored place: its cameras' names and its presets whole.
    void FitFirstWindow();

    TStation &Selected() const;
    // Selecting sends nothing by itself.
    void SelectCamera(int index);
    void btnHomeClick();
    void btnSettingsClick();
    void chkFastChange();
    void chkPictureChange();
    // roomMade: the window's bounds hold the picture already.
    void AddPicture(bool roomMade);
    void MakePictureRoom(const QRect &withoutPicture);
    // The selected camera's picture while the window is seen, else closed.
    void ShowPicture();
    void PresetRecall(int index);
    void PresetStore(int index);
    void PresetNumberWanted(int number);
    void KeyPressed(const TKeyAction &action);
    void StepCamera(int step);
    void tmReadExceptionTimer();
    void tmLinkTimer();
    void ControllerStateRead(const TControllerState &state);

    void AfterFirstFrame();
    void WriteStartTime();
    void Report(const TWriteResult &result);
    void ApplyLanguage();
    void ApplySettings(class TFormSettings &dialog);
    void ShowCameras();
    void ShowPresets();
    void ShowPresetPictures();
    void ShowLink();
    void ShowStatus(const TStation &station, const QString &line, int timeoutMs = 0);
    QString StatusText(const TStation &station, const QString &line) const;
    void ClearStatus();
    void ClearRecoveredStatus();
    // The keyring's lines for the camera, in the status bar.
    void ShowNotices(const TStation &station);
    void StartWatching(TStation &station);
    void StopInputs();
    void StopHeld();

    std::unique_ptr<Ui::TMainForm> ui;
    TIdleTimer *tmReadException = nullptr;
    QTimer *tmLink = nullptr;
    TSession FSession;
    // Stations removed in the settings: their queues drain until the close.
    std::vector<std::unique_ptr<TStation>> FRetired;
    // Borrows the stations' fetchers and the preset bar.
    std::unique_ptr<TPresetPictureKeeper> FPictures;
    TSteering FSteering;
    TKeyFilter *FKeys = nullptr;
    TPresetNumberField *edPresetNumber = nullptr;
    // The start, until it is written to the file after the first frame.
    QDateTime FStartTime;
    bool FFirstFrameShown = false;
    std::optional<std::chrono::steady_clock::time_point> FClosedAt;
    TCameraLink FShownLink;                                 // what lblLink shows
    const TStation *FStatusFrom = nullptr;                  // whose line the status bar keeps
    std::chrono::steady_clock::time_point FNoticeHeldUntil; // no camera line replaces it before
    QString FStatusLine;                                    // that line, without its camera's name
    // Its camera's link when the line came.
    TCameraLink::TState FStatusLink = TCameraLink::Untried;
    TPictureView *FPicture = nullptr; // while "Picture" is on
    // The width the window took for it; none for a picture from the last run.
    std::optional<int> FPictureGrowth;
    std::optional<QRect> FPictureRoomFrom;
    bool FFitFirstWindow = false; // at the first show
};

extern TMainForm *MainForm;
