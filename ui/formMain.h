#pragma once

#include "camera.h"
#include "devicepresence.h"
#include "heldsteering.h"
#include "keysteering.h"

#include <QDateTime>
#include <QMainWindow>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QKeyEvent;
class QPushButton;
class QTimer;
class TCamera;
class TCameraPassword;
class TColumnsLayout;
class TIdleTimer;
class TIniFile;
struct TWriteResult;
class TPadButton;
class TStickControl;
struct TControllerState;

namespace Ui {
class TMainForm;
}

// One preset button's settings, read while the buttons are built.
struct TPreset {
    QString Name;
    bool Enabled = true;
};

// The main window: preset buttons, the control pad and the newest camera
// failure. It owns the open configuration file and the camera.
class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    // The device check tells when the game controller's library may be opened.
    explicit TMainForm(QWidget *parent = nullptr,
                       TDeviceCheck deviceCheck = JoystickDeviceOnMachine);
    ~TMainForm() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void FormCreate();
    void FormDestroy();
    // Wraps a handler for a connection: an exception ends in the error dialog
    // right there instead of unwinding through the toolkit.
    template <typename... Args> auto Handler(void (TMainForm::*method)(Args...));

    void btnPanTiltMouseDown(TPadButton *sender, Qt::MouseButton button);
    void btnPanTiltMouseUp(TPadButton *sender, Qt::MouseButton button);
    void btnZoomMouseDown(TPadButton *sender, Qt::MouseButton button);
    void btnZoomMouseUp(TPadButton *sender, Qt::MouseButton button);
    void btnHomeClick();
    void btnPresetClick(QPushButton *sender);
    void btnPresetContextMenu(QPushButton *sender, const QPoint &position);
    void mnuStorePresetClick(int index);
    void btnSettingsClick();
    void chkFastChange();
    void tmReadExceptionTimer();
    void tmLinkTimer();

    void AfterFirstFrame();
    void WriteStartTime();
    void RestoreGeometry();
    TWriteResult SaveGeometry();
    void LoadLanguage();
    void ApplyLanguage();
    QString ReadCameraHost() const;
    TPreset LoadPreset(int index) const;
    void RebuildPresetButtons();
    void ShowLink();
    void ClearRecoveredStatus();
    void StopInputs();
    void StopHeldPad();
    bool SteeringKey(const QKeyEvent *event);
    void SendKeyAction(const TKeyAction &action);
    void SendSteering(const std::optional<TSteerCommand> &command);
    void StartController();
    void ControllerStateRead(const TControllerState &state);

    std::unique_ptr<Ui::TMainForm> ui;
    TColumnsLayout *FPresetLayout = nullptr;
    TIdleTimer *tmReadException = nullptr;
    QTimer *tmLink = nullptr;
    QString FConfigDir;
    std::unique_ptr<TIniFile> FIni;
    std::unique_ptr<TCamera> FCamera;
    // Borrows the camera, so it goes before it.
    std::unique_ptr<TCameraPassword> FCameraPassword;
    // The start, until it is written to the file after the first frame.
    QDateTime FStartTime;
    // The start time, the icon and the controller follow the first frame.
    bool FFirstFrameShown = false;
    std::optional<std::chrono::steady_clock::time_point> FClosedAt;
    // Started after the first frame, so that loading SDL never delays it;
    // released before the camera, whose queue takes its stops.
    TDeviceCheck FDeviceCheck;
    std::unique_ptr<TStickControl> FStickControl;
    // The mouse buttons on the pad and the keys held now; a release that can
    // no longer arrive is replaced by one stop per group.
    THeldSteering FSteering;
    TKeySteering FKeys;
    TCameraLink FShownLink; // what lblLink shows
};

extern TMainForm *MainForm;
