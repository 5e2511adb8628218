#include "formMain.h"

#include "application.h"
#include "camerabar.h"
#include "camerapassword.h"
#include "camerastatus.h"
#include "config.h"
#include "fleet.h"
#include "formSettings.h"
#include "gamepad.h"
#include "geometry.h"
#include "i18n.h"
#include "inifailuretext.h"
#include "inifile.h"
#include "keyfilter.h"
#include "linklamp.h"
#include "mainpad.h"
#include "padspeeds.h"
#include "pictureaddress.h"
#include "pictureview.h"
#include "placementconfig.h"
#include "presetbar.h"
#include "presetnumberfield.h"
#include "presetpicturekeeper.h"
#include "remoteapi.h"
#include "remoteconfig.h"
#include "settings.h"
#include "station.h"
#include "stickcontrol.h"
#include "tallyconfig.h"
#include "tallywiring.h"
#include "ui_formMain.h"
#include "windowfit.h"
#include "windowplacement.h"

#include <QCloseEvent>
#include <QEvent>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

TMainForm *MainForm = nullptr;

namespace {

const QRect LayoutBounds(1699, 815, 450, 328);
// A recall through the control API is told in the status bar this long.
const int RemoteRecallMessageMs = 4000;

} // namespace

TMainForm::TMainForm(QWidget *parent, TDeviceCheck deviceCheck)
    : TMainForm(OpenSession(std::move(deviceCheck)), parent) {}

TMainForm::TMainForm(TSession session, QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TMainForm>())
    , FSession(std::move(session)) {
    ui->setupUi(this);
    FormCreate();
}

TMainForm::~TMainForm() {
    FormDestroy();
}

void TMainForm::FormCreate() {
    LayOutPad(*ui);
    ConnectPad(*ui, this, Fleet().Steering());
    setGeometry(LayoutBounds);
    FKeys = new TKeyFilter(this, Fleet().Steering());
    edPresetNumber = new TPresetNumberField(ui->panPresets);
    edPresetNumber->setObjectName(u"edPresetNumber"_s);
    ui->layPresets->insertWidget(ui->layPresets->indexOf(ui->sbPresets), edPresetNumber);

    connect(ui->btnHome, &QPushButton::clicked, this, Guarded([this](bool) { Fleet().Home(); }));
    connect(ui->btnSettings, &QPushButton::clicked, this,
            Guarded([this](bool) { btnSettingsClick(); }));
    connect(ui->chkFast, &QCheckBox::toggled, this,
            Guarded([this](bool fast) { Fleet().SetFast(fast); }));
    connect(ui->chkPicture, &QCheckBox::toggled, this,
            Guarded([this](bool) { chkPictureChange(); }));
    connect(ui->sbPresetsContents, &TPresetBar::Recall, this,
            Guarded([this](int index) { Fleet().RecallPreset(index); }));
    connect(ui->sbPresetsContents, &TPresetBar::Store, this,
            Guarded([this](int index) { Fleet().StorePreset(index); }));
    FPictures = std::make_unique<TPresetPictureKeeper>(
        *ui->sbPresetsContents,
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/presets"_s);
    for (int i = 0; i < Fleet().Count(); ++i)
        FPictures->Watch(Fleet().Station(i));
    connect(ui->sbPresetsContents, &TPresetBar::UpdatePicture, this,
            Guarded([this](int index) { FPictures->Update(Fleet().Selected(), index); }));
    connect(ui->sbPresetsContents, &TPresetBar::ForgetPicture, this,
            Guarded([this](int index) { FPictures->Forget(Fleet().Selected(), index); }));
    FStatus = new TCameraStatus(*ui->sbStatus, Fleet(), this);
    connect(FPictures.get(), &TPresetPictureKeeper::Failure, this,
            Guarded([this](const TStation *station, const QString &line) {
                FStatus->Show(*station, line);
            }));
    // Its sources open after the first frame, and only those config.ini asks for.
    FTally = new TTallyWiring(this);
    connect(&FTally->Board(), &TTallyBoard::Changed, this,
            Guarded([this](int, TTally) { ShowTally(); }));
    connect(FTally, &TTallyWiring::Failure, this,
            Guarded([this](const QString &line) { ui->sbStatus->showMessage(line); }));
    connect(edPresetNumber, &TPresetNumberField::Wanted, this,
            Guarded([this](int number) { PresetNumberWanted(number); }));
    connect(ui->barCameras, &TCameraBar::SelectionWanted, this,
            Guarded([this](int index) { Fleet().Select(index); }));
    connect(FKeys, &TKeyFilter::KeyPressed, this,
            Guarded([this](const TKeyAction &action) { KeyPressed(action); }));
    connect(&Fleet().Stick(), &TStickControl::StateRead, this,
            Guarded([this](const TControllerState &state) { ControllerStateRead(state); }));
    ConnectFleet();

    // The start time reaches the file once the first frame is up (see
    // paintEvent): a disk's sync must not hold the window back.
    FStartTime = QDateTime::currentDateTime();
    FFitFirstWindow = !HasWindowPlacement(*FSession.Ini);
    const bool widthStored = RestoreWindowPlacement(*this, *FSession.Ini);
    if (ReadSetting(*FSession.Ini, Settings::PreviewShown)) {
        const QSignalBlocker quiet(ui->chkPicture);
        ui->chkPicture->setChecked(true);
        // A stored width has the picture's room already; without one it is made.
        AddPicture(widthStored);
    }
    OnLanguageChanged = [this] {
        ApplyLanguage();
    };
    Fleet().SetSpeeds(ReadPadSpeeds(*FSession.Ini));
    Fleet().SetFast(ui->chkFast->isChecked());
    QFont small = ui->lblController->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    ui->lblController->setFont(small);
    ApplyLanguage();
}

void TMainForm::ConnectFleet() {
    TCameraFleet *fleet = &Fleet();
    connect(fleet, &TCameraFleet::SelectionChanged, this,
            Guarded([this](int index) { ShowSelection(index); }));
    connect(fleet, &TCameraFleet::LinkChanged, this, Guarded([this](int index) {
                ui->barCameras->SetLink(index, Fleet().Station(index).Link());
                if (index == Fleet().SelectedIndex())
                    ShowLink();
            }));
    connect(fleet, &TCameraFleet::StationAdded, this,
            Guarded([this](TStation *station) { FPictures->Watch(*station); }));
    connect(
        fleet, &TCameraFleet::PresetStored, this,
        Guarded([this](TStation *station, int preset) { FPictures->Stored(*station, preset); }));
    connect(fleet, &TCameraFleet::PictureChanged, this, Guarded([this] { ShowPicture(); }));
    // Fast from the control API ticks the box as a click would.
    connect(fleet, &TCameraFleet::FastChanged, this, Guarded([this](bool fast) {
                const QSignalBlocker quiet(ui->chkFast);
                ui->chkFast->setChecked(fast);
            }));
    connect(fleet, &TCameraFleet::CamerasChanged, this, Guarded([this] {
                for (int i = 0; i < Fleet().Count(); ++i)
                    FPictures->Reset(Fleet().Station(i));
                ShowCameras();
                ShowPresets();
                ShowLink();
                ShowPicture();
            }));
}

void TMainForm::FormDestroy() {
    const auto closed = FClosedAt.value_or(std::chrono::steady_clock::now());
    // Its stream ends and its held inputs stop while the steering is still here.
    delete std::exchange(FPicture, nullptr);
    // No call comes after this; the moves it held get their stops.
    delete std::exchange(FRemote, nullptr);
    // Its threads end and its sockets close with the window; what they
    // forget as they go is for nobody to show.
    FTally->Board().disconnect(this);
    delete std::exchange(FTally, nullptr);
    // Every input that can keep a camera moving stops here, and each group
    // still moving gets its stop queued.
    FKeys->ForgetHeld();
    Fleet().StopInputs();
    // A window closed before its first frame still records its start.
    WriteStartTime();
    OnLanguageChanged = {};
    Report(SaveWindowPlacement(*this, *FSession.Ini));
    // Nothing is written after this.
    Fleet().Shutdown(closed);
    { const TSession closed = std::move(FSession); }
}

void TMainForm::paintEvent(QPaintEvent *event) {
    QMainWindow::paintEvent(event);
    // Queued, so that the frame is on the screen before any of it runs.
    if (!FFirstFrameShown) {
        FFirstFrameShown = true;
        QTimer::singleShot(0, this, Guarded([this] { AfterFirstFrame(); }));
    }
}

void TMainForm::AfterFirstFrame() {
    WriteStartTime();
    // The window manager takes the icon up when it comes.
    QApplication::setWindowIcon(ApplicationIcon());
    Fleet().Start(!isMinimized());
    FRemote = new TRemoteApi(
        Fleet(),
        [this](int index, const TCameraConfig &config) { return NamePreset(index, config); }, this);
    connect(FRemote, &TRemoteApi::PresetRecalled, this,
            Guarded([this](const TStation *station, int preset) {
                FStatus->Show(*station, TrFmt(u"main.preset.recalled.remote"_s, {preset}),
                              RemoteRecallMessageMs);
            }));
    connect(FRemote, &TRemoteApi::ListenFailed, this,
            Guarded([this](quint16 port, const QString &why) {
                ui->sbStatus->showMessage(TrFmt(u"main.remote.listenfailed"_s, {int(port), why}));
            }));
    FRemote->Apply(ReadRemoteSettings(*FSession.Ini));
    OpenTally();
    ShowPicture();
    ShowPresetPictures();
    // Told once, in the language chosen, over the working window: from inside
    // the event loop, where an ending signal still ends the program.
    if (const TIniFailure refusal = FSession.Ini->Refusal())
        ShowError(IniFailureText(refusal));
}

void TMainForm::WriteStartTime() {
    if (!FSession.Ini || !FStartTime.isValid())
        return;
    const QDateTime startTime = std::exchange(FStartTime, QDateTime());
    // A configuration that cannot be written must not keep the window from
    // working with its cameras: report it and go on.
    Report(WriteSetting(*FSession.Ini, Settings::LastRun, startTime));
}

void TMainForm::Report(const TWriteResult &result) {
    if (!result.Ok())
        ShowError(IniFailureText(result.Failure));
}

void TMainForm::closeEvent(QCloseEvent *event) {
    if (!FClosedAt)
        FClosedAt = std::chrono::steady_clock::now();
    QMainWindow::closeEvent(event);
}

void TMainForm::StopHeld() {
    FKeys->ForgetHeld();
    // A control surface's moves do not depend on this window's focus.
    Fleet().Steering().ReleaseWindowInputs();
}

void TMainForm::changeEvent(QEvent *event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        StopHeld();
    // Nobody looks at the lamps of a minimised window: the questions wait for its return.
    if (event->type() == QEvent::WindowStateChange && FFirstFrameShown) {
        Fleet().SetWatching(!isMinimized());
        ShowPicture();
    }
    QMainWindow::changeEvent(event);
}

void TMainForm::showEvent(QShowEvent *event) {
    // Laid out by now and not yet on the screen, so the room comes without a jump.
    const QSize laidOut = size();
    if (std::exchange(FFitFirstWindow, false))
        FitToContents(*this, *ui->barCameras, *ui->sbPresetsContents, *ui->sbPresets->viewport());
    if (const std::optional<QRect> from = std::exchange(FPictureRoomFrom, std::nullopt))
        MakePictureRoom(QRect(geometry().topLeft(), from->size() + size() - laidOut));
    QMainWindow::showEvent(event);
}

void TMainForm::hideEvent(QHideEvent *event) {
    StopHeld();
    if (FPicture)
        FPicture->Close();
    QMainWindow::hideEvent(event);
}

TCameraFleet &TMainForm::Fleet() const {
    return *FSession.Fleet;
}

void TMainForm::ShowSelection(int index) {
    Report(WriteSelectedCamera(*FSession.Ini, index));
    ui->barCameras->SetSelected(index);
    ShowTally();
    ShowPresets();
    ShowLink();
    ShowPicture();
}

void TMainForm::KeyPressed(const TKeyAction &action) {
    switch (action.Kind) {
    case TKeyAction::None:
    case TKeyAction::PanTilt:
    case TKeyAction::Zoom:
    case TKeyAction::Focus:
        // Held keys steer through the fleet's steering.
        break;
    case TKeyAction::Home:
        Fleet().Home();
        break;
    case TKeyAction::Preset:
        // Only a preset that has a button: a digit does nothing otherwise.
        Fleet().RecallShownPreset(action.Code);
        break;
    case TKeyAction::PresetNumber:
        edPresetNumber->Open();
        break;
    case TKeyAction::SelectCamera:
        Fleet().Select(action.Code);
        break;
    case TKeyAction::PreviousCamera:
        Fleet().Step(-1);
        break;
    case TKeyAction::NextCamera:
        Fleet().Step(1);
        break;
    }
}

void TMainForm::ControllerStateRead(const TControllerState &state) {
    ui->lblController->setText(ui->lblController->fontMetrics().elidedText(
        state.Connected ? state.Name : QString(), Qt::ElideRight, ui->lblController->width()));
    ui->lblController->setToolTip(state.Connected ? state.Name : QString());
}

void TMainForm::PresetNumberWanted(int number) {
    // Only a preset that has a button, as with the digit keys.
    const QString refusal = PresetNumberRefusal(number, Fleet().Selected().PresetShown(number));
    if (!refusal.isEmpty()) {
        edPresetNumber->Refuse(refusal);
        return;
    }
    edPresetNumber->hide();
    Fleet().RecallPreset(number);
}

void TMainForm::btnSettingsClick() {
    // On the stack, so the dialog is destroyed also when a step fails.
    TFormSettings dialog(this);
    dialog.LoadFromConfig(*FSession.Ini);
    QList<TCameraEntry> cameras;
    for (int i = 0; i < Fleet().Count(); ++i) {
        const TStation &station = Fleet().Station(i);
        cameras.append({station.Config(), station.Password().Known(), false, i});
        connect(&station.Password(), &TCameraPassword::KeyringAnswered, &dialog,
                &TFormSettings::ShowKeyring);
    }
    dialog.SetCameras(cameras, Fleet().SelectedIndex());
    if (FRemote)
        dialog.SetRemoteToken(&FRemote->Token());
    if (const TGamepad *gamepad = Fleet().Stick().Gamepad())
        dialog.ShowController(gamepad->State());
    connect(&Fleet().Stick(), &TStickControl::StateRead, &dialog, &TFormSettings::ShowController);
    TCameraPassword &keyring = Fleet().Selected().Password();
    connect(&dialog, &TFormSettings::LoginWanted, &keyring, &TCameraPassword::Probe);
    if (const std::optional<TKeyringState> state = keyring.KeyringState())
        dialog.ShowKeyring(*state);
    if (std::any_of(cameras.begin(), cameras.end(),
                    [](const TCameraEntry &camera) { return !camera.Config.User.isEmpty(); }))
        keyring.Probe();
    if (dialog.exec() != mrOk)
        return;
    ApplySettings(dialog);
}

void TMainForm::ApplySettings(TFormSettings &dialog) {
    const QList<TCameraEntry> entries = dialog.Cameras();
    QList<TCameraConfig> configs;
    for (const TCameraEntry &entry : entries)
        configs.append(entry.Config);
    // One replacement of the file for the whole dialog: all its values or none.
    // A file that keeps none of it leaves the cameras as they are, as it says.
    const TWriteResult saved = dialog.SaveToConfig(
        *FSession.Ini, [&](TSettingsBatch &batch) { WriteCameras(batch, configs); });
    if (!saved.Ok()) {
        ShowError(IniFailureText(saved.Failure));
        return;
    }

    QList<TFleetCamera> cameras;
    for (const TCameraEntry &entry : entries)
        cameras.append({entry.Config, entry.Password, entry.PasswordEdited, entry.Origin});
    Fleet().SetSpeeds(ReadPadSpeeds(*FSession.Ini));
    if (Fleet().Reconcile(cameras))
        Report(WriteSelectedCamera(*FSession.Ini, Fleet().SelectedIndex()));
    Fleet().Stick().SetSettings(ReadControllerSettings(*FSession.Ini));
    if (FRemote)
        FRemote->Apply(ReadRemoteSettings(*FSession.Ini));
    OpenTally();
}

bool TMainForm::NamePreset(int index, const TCameraConfig &config) {
    QList<TCameraConfig> configs;
    QList<TFleetCamera> cameras;
    for (int i = 0; i < Fleet().Count(); ++i) {
        const TStation &station = Fleet().Station(i);
        configs.append(i == index ? config : station.Config());
        cameras.append({configs.last(), station.Password().Known(), false, i});
    }
    const TWriteResult written = WriteCameras(*FSession.Ini, configs);
    if (!written.Ok())
        return false;
    Fleet().Reconcile(cameras);
    return true;
}

void TMainForm::OpenTally() {
    QList<TCameraConfig> cameras;
    for (int i = 0; i < Fleet().Count(); ++i)
        cameras.append(Fleet().Station(i).Config());
    FTally->Apply(ReadTallySettings(*FSession.Ini), cameras);
}

void TMainForm::chkPictureChange() {
    Report(WriteSetting(*FSession.Ini, Settings::PreviewShown, ui->chkPicture->isChecked()));
    if (ui->chkPicture->isChecked() && !FPicture) {
        AddPicture(false);
        ShowPicture();
    } else if (!ui->chkPicture->isChecked() && FPicture) {
        // A picture from the last run gives back the room it has now.
        const int growth = FPictureGrowth.value_or(FPicture->width() + ui->layCentral->spacing());
        delete std::exchange(FPicture, nullptr);
        FPictureGrowth.reset();
        // The layouts hold the window's minimum with the picture until they run again.
        ui->layCentral->activate();
        layout()->activate();
        resize(std::max(minimumSizeHint().width(), width() - growth), height());
    }
}

void TMainForm::AddPicture(bool roomMade) {
    FPicture = new TPictureView(FSession.PictureFactory, Fleet().Steering(), ui->centralWidget);
    FPicture->SetTally(FTally->Board().Of(Fleet().SelectedIndex() + 1));
    ui->layCentral->addWidget(FPicture);
    if (roomMade)
        return;
    // Until the first show the layout has not placed the pad; by then it has
    // widened the window to the picture's minimum, so the room is reckoned
    // from the bounds without the picture.
    if (isVisible())
        MakePictureRoom(geometry());
    else
        FPictureRoomFrom = geometry();
}

void TMainForm::MakePictureRoom(const QRect &withoutPicture) {
    // Room for a 16:9 picture as high as the pad, as far as the monitor
    // holds it; beyond that the picture shares the window.
    const int wanted = ui->panControls->height() * 16 / 9 + ui->layCentral->spacing();
    const QRect work = screen() ? screen()->availableGeometry() : QRect();
    const QRect grown = WidenedWithin(withoutPicture, wanted, work);
    FPictureGrowth = grown.width() - withoutPicture.width();
    setGeometry(grown);
}

void TMainForm::ShowPicture() {
    if (!FPicture)
        return;
    if (!FFirstFrameShown || !isVisible() || isMinimized()) {
        FPicture->Close();
        return;
    }
    const TStation &station = Fleet().Selected();
    // Opened without the login it would be refused, and not asked again.
    if (station.Password().Waiting()) {
        FPicture->Close();
        return;
    }
    const TCameraConfig &config = station.Config();
    FPicture->Open(config.Picture.isEmpty() ? DefaultPictureAddress(config.Host) : config.Picture,
                   config.User, station.Password().Known(), &station.Login());
}

void TMainForm::ShowLink() {
    ui->lblLinkLamp->SetLink(Fleet().Selected().Link());
}

void TMainForm::ShowCameras() {
    QStringList names;
    for (int i = 0; i < Fleet().Count(); ++i)
        names.append(Fleet().Station(i).DisplayName());
    ui->barCameras->SetCameras(names);
    ui->barCameras->SetSelected(Fleet().SelectedIndex());
    FStatus->Rename();
    // One camera: the window as it always was.
    ui->barCameras->setVisible(names.size() > 1);
    for (int i = 0; i < Fleet().Count(); ++i)
        ui->barCameras->SetLink(i, Fleet().Station(i).Link());
    ShowTally();
}

void TMainForm::ShowTally() {
    const TTallyBoard &board = FTally->Board();
    for (int i = 0; i < Fleet().Count(); ++i)
        ui->barCameras->SetTally(i, board.Of(i + 1));
    const TTally selected = board.Of(Fleet().SelectedIndex() + 1);
    if (FPicture)
        FPicture->SetTally(selected);
    setWindowTitle(selected == TTally::Program ? TrFmt(u"main.title.onair"_s, {Tr(u"app.title"_s)})
                                               : Tr(u"app.title"_s));
}

void TMainForm::ShowPresets() {
    const TStation &station = Fleet().Selected();
    QList<TPresetEntry> presets;
    for (const int number : station.PresetNumbers())
        presets.append({number, station.PresetName(number), station.PresetShown(number)});
    ui->sbPresetsContents->SetPresets(presets);
    if (QWidget *last = ui->sbPresetsContents->LastButton())
        setTabOrder(last, ui->btnSettings);
    ShowPresetPictures();
}

void TMainForm::ShowPresetPictures() {
    // Read from the disk once the first frame is up.
    if (!FFirstFrameShown)
        return;
    const TStation &station = Fleet().Selected();
    QList<int> shown;
    for (const int number : station.PresetNumbers())
        if (station.PresetShown(number))
            shown.append(number);
    FPictures->Show(station, shown);
}

void TMainForm::ApplyLanguage() {
    ui->lblPresets->setText(Tr(u"main.presets"_s));
    ui->btnSettings->setText(Tr(u"main.settings"_s));
    ui->chkFast->setText(Tr(u"main.fast"_s));
    ui->chkPicture->setText(Tr(u"main.picture"_s));
    if (FPicture)
        FPicture->ApplyLanguage();
    NamePad(*ui);
    ui->lblLinkLamp->ApplyLanguage();
    ui->barCameras->ApplyLanguage();
    ShowLink();
    ShowCameras();
    ShowPresets();
}
