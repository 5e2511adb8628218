#pragma once

#include "camera.h"
#include "devicepresence.h"
#include "session.h"

#include <QDateTime>
#include <QMainWindow>

#include <chrono>
#include <memory>
#include <optional>

class TCameraFleet;
class TCameraStatus;
class TTallyWiring;
class TKeyFilter;
class TPresetNumberField;
class TPadButton;
class TPresetPictureKeeper;
class TPictureView;
class TRemoteApi;
class TStation;
struct TCameraConfig;
struct TControllerState;
struct TKeyAction;
struct TWriteResult;

namespace Ui {
class TMainForm;
}

// The main window: the camera bar, the selected camera's presets, the pad and
// the newest failure, wired to the fleet of cameras that they drive.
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

    TCameraFleet &Fleet() const;
    void ConnectFleet();
    void btnSettingsClick();
    void chkPictureChange();
    // roomMade: the window's bounds hold the picture already.
    void AddPicture(bool roomMade);
    void MakePictureRoom(const QRect &withoutPicture);
    // The selected camera's picture while the window is seen, else closed.
    void ShowPicture();
    void PresetNumberWanted(int number);
    void KeyPressed(const TKeyAction &action);
    void ControllerStateRead(const TControllerState &state);

    void AfterFirstFrame();
    void WriteStartTime();
    void Report(const TWriteResult &result);
    void ApplyLanguage();
    void ApplySettings(class TFormSettings &dialog);
    void ShowSelection(int index);
    void ShowCameras();
    void ShowPresets();
    void ShowPresetPictures();
    void ShowLink();
    // Each camera's tally on its button, the selected one's on the picture and in the title.
    void ShowTally();
    void OpenTally();
    void StopHeld();
    // The control API's rename: the file first, then the cameras.
    bool NamePreset(int index, const TCameraConfig &config);

    std::unique_ptr<Ui::TMainForm> ui;
    TSession FSession;
    // Borrows the stations' fetchers and the preset bar.
    std::unique_ptr<TPresetPictureKeeper> FPictures;
    TKeyFilter *FKeys = nullptr;
    TCameraStatus *FStatus = nullptr;
    TTallyWiring *FTally = nullptr;
    TPresetNumberField *edPresetNumber = nullptr;
    TRemoteApi *FRemote = nullptr; // from the first frame on
    // The start, until it is written to the file after the first frame.
    QDateTime FStartTime;
    bool FFirstFrameShown = false;
    std::optional<std::chrono::steady_clock::time_point> FClosedAt;
    TPictureView *FPicture = nullptr; // while "Picture" is on
    // The width the window took for it; none for a picture from the last run.
    std::optional<int> FPictureGrowth;
    std::optional<QRect> FPictureRoomFrom;
    bool FFitFirstWindow = false; // at the first show
};

extern TMainForm *MainForm;
