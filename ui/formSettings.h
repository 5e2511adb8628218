#pragma once

#include "cameraconfig.h"
#include "inifile.h"
#include "keyring.h"
#include "pictureaddress.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

struct TAddressLogin;
class TCameraAddressValidator;
class TOneLineValidator;
class TRemoteToken;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTableWidget;
struct TControllerState;

namespace Ui {
class TFormSettings;
}

// Modal results of the settings dialog.
enum TModalResult { mrOk = 1, mrCancel = 2 };

// One camera as the dialog edits it. Origin: the index of the camera in the list the
// dialog was given, -1 for one added in the dialog; so the window keeps each camera's worker.
struct TCameraEntry {
    TCameraConfig Config;
    QString Password; // as the keyring gave it / as typed
    bool PasswordEdited = false;
    int Origin = -1;
    // The picture as chosen; Cameras() turns it into Config.Picture for the
    // host stored. Initialised here, so that the entries built without it need no change.
    TPictureChoice PictureChoice{};
};

// Edits the cameras (each one's name, host, login, picture, ten presets and, in a
// table, which of the others get a button and by what name), the
// language, the pad's speeds, the game controller and the control API. Nothing
// takes effect before OK: the main window reads Cameras and calls SaveToConfig only after it.
class TFormSettings : public QDialog {
    Q_OBJECT

public:
    static constexpr int PresetCount = 10;

    explicit TFormSettings(QWidget *owner);
    ~TFormSettings() override;

    // All but the cameras, which the window reads and writes itself.
    void LoadFromConfig(const TIniFile &config);
    // cameraWrites: the window's writes of the cameras, in the same
    // replacement of the file; the language changes only once it is stored.
    TWriteResult SaveToConfig(TIniFile &config,
                              const std::function<void(TSettingsBatch &)> &cameraWrites);
    // The live readout of the controller that drives.
    void ShowController(const TControllerState &state);
    // Before exec; each camera's Origin becomes its index. A preset's null Name
    // shows the default name; an empty one stays empty.
    void SetCameras(const QList<TCameraEntry> &cameras, int selected);
    // After OK, in the dialog's order: hosts as they are stored, preset names as shown.
    QList<TCameraEntry> Cameras() const;
    // The row shown at OK.
    int SelectedCamera() const;
    // Whether the keyring can keep the password: without one, or with one
    // locked or silent, it is kept for this run only, and the dialog says so.
    void ShowKeyring(TKeyringState state);
    // The control API's token as the window holds it; before exec. Switched
    // on, the dialog shows it, or one it makes when there is none, and "New
    // token" makes another: the window's token takes it in SaveToConfig only.
    void SetRemoteToken(TRemoteToken *token);

    void reject() override;

signals:
    // A user name is set: the window finds out whether a keyring is there.
    void LoginWanted();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void BuildPresetRows();
    void BuildMorePresets(QWidget *previous);
    void ApplyLanguage();
    void ApplyAccessibleNames();
    void btnOkClick();
    void cbRemoteAccessChange();
    void btnNewRemoteTokenClick();
    // The token that OK keeps, the line under it and what can be done with it.
    void ShowRemoteToken();
    QByteArray ShownRemoteToken() const;
    void lstCamerasRowChange(int row);
    void cbPictureSourceChange(int index);
    void btnCameraAddClick();
    void btnCameraRemoveClick();
    void MoveShownCamera(int step);
    // Shows the camera with the field to correct in view and selected.
    void ShowInvalid(int row, QWidget *note, QLineEdit *field);
    // The shown camera as its fields hold it.
    TCameraEntry ShownCamera() const;
    void ShowCamera(int row);
    void ShowCameraCaptions();
    void ShowCameraButtons();
    // A login typed or pasted with the address goes to the user and password fields.
    void TakeLogin(const TAddressLogin &login);

    std::unique_ptr<Ui::TFormSettings> ui;
    TKeyringState FKeyring = TKeyringState::Missing; // as the line tells it
    TOneLineValidator *FOneLine = nullptr;
    TCameraAddressValidator *FAddress = nullptr;
    QList<TCameraEntry> FCameras; // the shown one's edits are in its fields until it is left
    int FShown = -1;
    std::array<QLabel *, PresetCount> lblPresetRow{};
    std::array<QLineEdit *, PresetCount> edPresetName{};
    std::array<QCheckBox *, PresetCount> chkPresetActive{};
    QLabel *lblMorePresets = nullptr;
    QTableWidget *tblMorePresets = nullptr; // a row for each of MorePresetNumbers()
    QPointer<TRemoteToken> FRemoteToken;
    QByteArray FNewRemoteToken; // made here; the window's token takes it at OK
};
