#pragma once

#include "inifile.h"

#include <QDialog>

#include <array>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
struct TControllerState;

namespace Ui {
class TFormSettings;
}

// Modal results of the settings dialog.
enum TModalResult { mrOk = 1, mrCancel = 2 };

// Edits the camera host and login, the language, the ten presets, the pad's
// speeds and the game controller. Nothing takes effect before OK: the main
// window calls SaveToConfig only after it.
class TFormSettings : public QDialog {
    Q_OBJECT

public:
    static constexpr int PresetCount = 10;

    explicit TFormSettings(QWidget *owner);
    ~TFormSettings() override;

    void LoadFromConfig(const TIniFile &config);
    // In one batch.
    TWriteResult SaveToConfig(TIniFile &config);
    // The live readout of the controller that drives.
    void ShowController(const TControllerState &state);
    // The camera's password as the keyring gave it; shown masked.
    void SetPassword(const QString &password);
    // Whether the keyring can keep the password: without one it is kept for
    // this run only, and the dialog says so.
    void ShowKeyring(bool available);
    QString CameraHost() const; // as it is stored
    QString CameraUser() const;
    QString Password() const;
    bool PasswordEdited() const;

    void reject() override;

signals:
    // A user name is set: the window finds out whether a keyring is there.
    void LoginWanted();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void BuildPresetRows();
    void ApplyLanguage();

    std::unique_ptr<Ui::TFormSettings> ui;
    bool FPasswordEdited = false;
    std::array<QLabel *, PresetCount> lblPresetRow{};
    std::array<QLineEdit *, PresetCount> edPresetName{};
    std::array<QCheckBox *, PresetCount> chkPresetActive{};
};
