#include "formMain.h"

#include "application.h"
#include "camerabar.h"
#include "cameraconfig.h"
#include "camerapassword.h"
#include "config.h"
#include "formSettings.h"
#include "gamepad.h"
#include "geometry.h"
#include "i18n.h"
#include "idletimer.h"
#include "inifailuretext.h"
#include "inifile.h"
#include "keyfilter.h"
#include "layouts.h"
#include "linklamp.h"
#include "padbutton.h"
#include "padimages.h"
#include "padspeeds.h"
#include "pictureaddress.h"
#include "pictureview.h"
#include "placementconfig.h"
#include "presetbar.h"
#include "presetnumberfield.h"
#include "presetpicturekeeper.h"
#include "settings.h"
#include "station.h"
#include "stickcontrol.h"
#include "ui_formMain.h"
#include "windowplacement.h"

#include <QCloseEvent>
#include <QEvent>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

TMainForm *MainForm = nullptr;

namespace {

const int ReadExceptionIntervalMs = 1000;
// Often enough that the camera link shows well within a second, idle or not.
const int LinkIntervalMs = 250;
const int StoredMessageMs = 4000;
const std::chrono::seconds NoticeHeld{4};
// The smallest pad button still takes a fingertip.
const QSize PadButtonMinimum(40, 40);
// From the close to the end of every camera's worker, whatever the cameras do.
constexpr auto CloseBudget = std::chrono::seconds(5);
const QRect LayoutBounds(1699, 815, 450, 328);

// The camera counts the commands it could not send; the window words the
// count in the operator's language. The rest of its lines stay as they are.
QString WordedErrorLine(const QString &line) {
    const qsizetype stamp = std::min<qsizetype>(line.size(), 9); // "hh:mm:ss "
    if (const std::optional<int> count = NotSentCount(QStringView(line).sliced(stamp)))
        return line.first(stamp) + TrCount(u"main.notsent"_s, *count);
    return line;
}

} // namespace

TMainForm::TMainForm(QWidget *parent, TDeviceCheck deviceCheck)
    : TMainForm(OpenSession(std::move(deviceCheck)), parent) {}

TMainForm::TMainForm(TSession session, QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TMainForm>())
    , FSession(std::move(session))
    , FSteering(FSession.Stations.at(FSession.Selected).get()) {
    ui->setupUi(this);
    FormCreate();
}

TMainForm::~TMainForm() {
    FormDestroy();
}

void TMainForm::FormCreate() {
    auto *pad = new TSquareGridLayout(ui->panPad);
    pad->setContentsMargins(0, 0, 0, 0);
    // Three rows of the pad: the arrows around Home, the zoom and the focus beside them.
    TPadButton *const placed[3][5] = {
        {ui->btnMoveLeftUp, ui->btnMoveUp, ui->btnMoveRightUp, ui->btnZoomIn, ui->btnFocusNear},
        {ui->btnMoveLeft, nullptr, ui->btnMoveRight, nullptr, nullptr},
        {ui->btnMoveLeftDown, ui->btnMoveDown, ui->btnMoveRightDown, ui->btnZoomOut,
         ui->btnFocusFar}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 5; ++column)
            if (TPadButton *button = placed[row][column])
                pad->addWidget(button, row, column);
    pad->addWidget(ui->btnHome, 1, 1);
    for (QPushButton *button : ui->panPad->findChildren<QPushButton *>()) {
        button->setMinimumSize(PadButtonMinimum);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    ConnectPad();
    setGeometry(LayoutBounds);
    tmReadException = new TIdleTimer(ReadExceptionIntervalMs, this);
    tmLink = new QTimer(this);
    tmLink->setInterval(LinkIntervalMs);
    FKeys = new TKeyFilter(this, FSteering);
    edPresetNumber = new TPresetNumberField(ui->panPresets);
    edPresetNumber->setObjectName(u"edPresetNumber"_s);
    ui->layPresets->insertWidget(ui->layPresets->indexOf(ui->sbPresets), edPresetNumber);

    connect(ui->btnHome, &QPushButton::clicked, this, Guarded([this](bool) { btnHomeClick(); }));
    connect(ui->btnSettings, &QPushButton::clicked, this,
            Guarded([this](bool) { btnSettingsClick(); }));
    connect(ui->chkFast, &QCheckBox::toggled, this, Guarded([this](bool) { chkFastChange(); }));
    connect(ui->chkPicture, &QCheckBox::toggled, this,
            Guarded([this](bool) { chkPictureChange(); }));
    connect(ui->sbPresetsContents, &TPresetBar::Recall, this,
            Guarded([this](int index) { PresetRecall(index); }));
    connect(ui->sbPresetsContents, &TPresetBar::Store, this,
            Guarded([this](int index) { PresetStore(index); }));
    FPictures = std::make_unique<TPresetPictureKeeper>(
        *ui->sbPresetsContents,
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/presets"_s);
    for (const auto &station : FSession.Stations)
        FPictures->Watch(*station);
    connect(ui->sbPresetsContents, &TPresetBar::UpdatePicture, this,
            Guarded([this](int index) { FPictures->Update(Selected(), index); }));
    connect(ui->sbPresetsContents, &TPresetBar::ForgetPicture, this,
            Guarded([this](int index) { FPictures->Forget(Selected(), index); }));
    connect(FPictures.get(), &TPresetPictureKeeper::Failure, this,
            Guarded([this](const TStation *station, const QString &line) {
                ShowStatus(*station, line);
            }));
    connect(edPresetNumber, &TPresetNumberField::Wanted, this,
            Guarded([this](int number) { PresetNumberWanted(number); }));
    connect(ui->barCameras, &TCameraBar::SelectionWanted, this,
            Guarded([this](int index) { SelectCamera(index); }));
    connect(FKeys, &TKeyFilter::KeyPressed, this,
            Guarded([this](const TKeyAction &action) { KeyPressed(action); }));
    connect(tmReadException, &TIdleTimer::timeout, this,
            Guarded([this] { tmReadExceptionTimer(); }));
    connect(tmLink, &QTimer::timeout, this, Guarded([this](auto &&...) { tmLinkTimer(); }));
    connect(FSession.Stick.get(), &TStickControl::StateRead, this,
            Guarded([this](const TControllerState &state) { ControllerStateRead(state); }));
    connect(FSession.Stick.get(), &TStickControl::CameraWanted, this,
            Guarded([this](int index) { SelectCamera(index); }));
    connect(FSession.Stick.get(), &TStickControl::CameraStepWanted, this,
            Guarded([this](int step) { StepCamera(step); }));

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
    const TPadSpeeds speeds = ReadPadSpeeds(*FSession.Ini);
    for (const auto &station : FSession.Stations)
        station->Camera().SetSpeeds(speeds);
    chkFastChange();
    QFont small = ui->lblController->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    ui->lblController->setFont(small);
    ApplyLanguage();
    tmLink->start();
}

void TMainForm::FitFirstWindow() {
    // Grown from the layout's size until the camera bar's names and every
    // preset button show whole, centred where it was, within the screen.
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    const QRect work = (screen() ? screen()->availableGeometry() : inner).marginsRemoved(frame);
    const QWidget *list = ui->sbPresets->viewport();
    // The pad takes a share of each widening: a few passes close the gap.
    for (int pass = 0; pass < 12; ++pass) {
        const int wider = ui->barCameras->isVisibleTo(this)
                              ? ui->barCameras->sizeHint().width() - ui->barCameras->width()
                              : 0;
        const int taller = ui->sbPresetsContents->heightForWidth(list->width()) - list->height();
        const QSize grown = QSize(width() + std::max(wider, 0), height() + std::max(taller, 0))
                                .boundedTo(work.size())
                                .expandedTo(size());
        if (grown == size())
            return;
        QRect bounds(QPoint(), grown);
        bounds.moveCenter(geometry().center());
        bounds.moveLeft(std::clamp(bounds.left(), work.left(), work.right() + 1 - bounds.width()));
        bounds.moveTop(std::clamp(bounds.top(), work.top(), work.bottom() + 1 - bounds.height()));
        setGeometry(bounds);
    }
}

void TMainForm::ConnectPad() {
    const std::pair<TPadButton *, TPadImage> images[] = {
        {ui->btnMoveLeftUp, TPadImage::LeftUp},   {ui->btnMoveUp, TPadImage::Up},
        {ui->btnMoveRightUp, TPadImage::RightUp}, {ui->btnMoveLeft, TPadImage::Left},
        {ui->btnMoveRight, TPadImage::Right},     {ui->btnMoveLeftDown, TPadImage::LeftDown},
        {ui->btnMoveDown, TPadImage::Down},       {ui->btnMoveRightDown, TPadImage::RightDown},
        {ui->btnZoomIn, TPadImage::ZoomIn},       {ui->btnZoomOut, TPadImage::ZoomOut},
        {ui->btnFocusNear, TPadImage::FocusNear}, {ui->btnFocusFar, TPadImage::FocusFar}};
    for (const auto &[button, image] : images)
        button->setIcon(PadIcon(image));
    ui->btnHome->setIcon(PadIcon(TPadImage::Home));
    struct TPadMotion {
        TPadButton *Button;
        TSteerGroup Group;
        int Code;
    };
    const TPadMotion motions[] = {{ui->btnMoveUp, TSteerGroup::PanTilt, PanTiltUp},
                                  {ui->btnMoveDown, TSteerGroup::PanTilt, PanTiltDown},
                                  {ui->btnMoveLeft, TSteerGroup::PanTilt, PanTiltLeft},
                                  {ui->btnMoveRight, TSteerGroup::PanTilt, PanTiltRight},
                                  {ui->btnMoveLeftUp, TSteerGroup::PanTilt, PanTiltLeftUp},
                                  {ui->btnMoveRightUp, TSteerGroup::PanTilt, PanTiltRightUp},
                                  {ui->btnMoveLeftDown, TSteerGroup::PanTilt, PanTiltLeftDown},
                                  {ui->btnMoveRightDown, TSteerGroup::PanTilt, PanTiltRightDown},
                                  {ui->btnZoomIn, TSteerGroup::Zoom, ZoomIn},
                                  {ui->btnZoomOut, TSteerGroup::Zoom, ZoomOut},
                                  {ui->btnFocusNear, TSteerGroup::Focus, FocusNear},
                                  {ui->btnFocusFar, TSteerGroup::Focus, FocusFar}};
    for (const TPadMotion &motion : motions) {
        connect(
            motion.Button, &TPadButton::mouseDown, this,
            Guarded([this, motion](TPadButton *, Qt::MouseButton button) {
                FSteering.Press({THeldInput::Mouse, quint32(button)}, motion.Group, motion.Code);
            }));
        connect(motion.Button, &TPadButton::mouseUp, this,
                Guarded([this](TPadButton *, Qt::MouseButton button) {
                    FSteering.Release({THeldInput::Mouse, quint32(button)});
                }));
        connect(motion.Button, &TPadButton::keyDown, this,
                Guarded([this, motion](TPadButton *, int key) {
                    FSteering.Press({THeldInput::PadKey, quint32(key)}, motion.Group, motion.Code);
                }));
        connect(motion.Button, &TPadButton::keyUp, this, Guarded([this](TPadButton *, int key) {
                    FSteering.Release({THeldInput::PadKey, quint32(key)});
                }));
    }
}

void TMainForm::FormDestroy() {
    const auto closed = FClosedAt.value_or(std::chrono::steady_clock::now());
    // Its stream ends and its held inputs stop while the steering is still here.
    delete std::exchange(FPicture, nullptr);
    StopInputs();
    // A window closed before its first frame still records its start.
    WriteStartTime();
    OnLanguageChanged = {};
    Report(SaveWindowPlacement(*this, *FSession.Ini));
    // Every camera drains at the same time, within what is left of the one
    // budget; nothing is written after this.
    const auto deadline = closed + CloseBudget;
    for (const auto *stations : {&FSession.Stations, &FRetired})
        for (const auto &station : *stations)
            station->Camera().BeginShutdown(deadline);
    for (const auto *stations : {&FSession.Stations, &FRetired})
        for (const auto &station : *stations)
            station->Camera().Shutdown(deadline);
    FSteering.SetTarget(nullptr);
    FRetired.clear();
    // Released in the session's own order, the controller before the cameras it points at.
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
    // Loading SDL must not delay the first frame either.
    if (FSession.Stick)
        FSession.Stick->Start();
    for (const auto &station : FSession.Stations) {
        // The keyring, and with it D-Bus, only now and only for a camera with a user name.
        station->Password().Start();
        // The picture opens with the login, once the keyring has answered.
        connect(&station->Password(), &TCameraPassword::LoginChanged, this,
                Guarded([this] { ShowPicture(); }));
        ShowNotices(*station);
        StartWatching(*station);
    }
    ShowPicture();
    ShowPresetPictures();
    // Told once, in the language chosen, over the working window: from inside
    // the event loop, where an ending signal still ends the program.
    if (const TIniFailure refusal = FSession.Ini->Refusal())
        ShowError(IniFailureText(refusal));
}

void TMainForm::ShowNotices(const TStation &station) {
    connect(&station.Password(), &TCameraPassword::Notice, this,
            Guarded([this, &station](const QString &line) {
                ShowStatus(station, line);
                FNoticeHeldUntil = std::chrono::steady_clock::now() + NoticeHeld;
            }));
}

void TMainForm::StartWatching(TStation &station) {
    TCamera &camera = station.Camera();
    // The lamps are live from the first frame; only the built-in address,
    // which no operator set, is asked nothing before the operator drives it.
    camera.SetAskBeforeCommand(camera.Host() != DefaultCameraHost);
    camera.SetWatching(!isMinimized());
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

void TMainForm::StopInputs() {
    // Every input that can keep a camera moving stops here, and each group
    // still moving gets its stop queued.
    StopHeld();
    // A deflected stick's stops; it reads no more.
    if (FSession.Stick)
        FSession.Stick->Stop();
}

void TMainForm::StopHeld() {
    FKeys->ForgetHeld();
    FSteering.ReleaseAll();
}

void TMainForm::changeEvent(QEvent *event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        StopHeld();
    // Nobody looks at the lamps of a minimised window: the questions wait for its return.
    if (event->type() == QEvent::WindowStateChange && FFirstFrameShown) {
        for (const auto &station : FSession.Stations)
            station->Camera().SetWatching(!isMinimized());
        ShowPicture();
    }
    QMainWindow::changeEvent(event);
}

void TMainForm::showEvent(QShowEvent *event) {
    // Laid out by now and not yet on the screen, so the room comes without a jump.
    const QSize laidOut = size();
    if (std::exchange(FFitFirstWindow, false))
        FitFirstWindow();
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

TStation &TMainForm::Selected() const {
    return *FSession.Stations.at(FSession.Selected);
}

void TMainForm::SelectCamera(int index) {
    if (index < 0 || index >= int(FSession.Stations.size()) || index == FSession.Selected)
        return;
    TStation &station = *FSession.Stations[index];
    // The old camera's stops first, for the pad and keys and for the stick;
    // what is still held then does nothing to the new one.
    FSteering.SetTarget(&station);
    FSession.Stick->SetCamera(station.Camera());
    FSession.Selected = index;
    Report(WriteSelectedCamera(*FSession.Ini, index));
    ui->barCameras->SetSelected(index);
    ShowPresets();
    FShownLink = station.Camera().Link();
    ShowLink();
    ShowPicture();
}

void TMainForm::StepCamera(int step) {
    const int count = int(FSession.Stations.size());
    SelectCamera(((FSession.Selected + step) % count + count) % count);
}

void TMainForm::KeyPressed(const TKeyAction &action) {
    switch (action.Kind) {
    case TKeyAction::None:
    case TKeyAction::PanTilt:
    case TKeyAction::Zoom:
    case TKeyAction::Focus:
        // Held keys steer through FSteering.
        break;
    case TKeyAction::Home:
        Selected().Camera().Home();
        break;
    case TKeyAction::Preset:
        // Only a preset that has a button: a digit does nothing otherwise.
        if (Selected().PresetShown(action.Code))
            Selected().Camera().GotoPreset(action.Code);
        break;
    case TKeyAction::PresetNumber:
        edPresetNumber->Open();
        break;
    case TKeyAction::SelectCamera:
        SelectCamera(action.Code);
        break;
    case TKeyAction::PreviousCamera:
        StepCamera(-1);
        break;
    case TKeyAction::NextCamera:
        StepCamera(1);
        break;
    }
}

void TMainForm::ControllerStateRead(const TControllerState &state) {
    ui->lblController->setText(ui->lblController->fontMetrics().elidedText(
        state.Connected ? state.Name : QString(), Qt::ElideRight, ui->lblController->width()));
    ui->lblController->setToolTip(state.Connected ? state.Name : QString());
}

void TMainForm::btnHomeClick() {
    Selected().Camera().Home();
}

void TMainForm::PresetRecall(int index) {
    Selected().Camera().GotoPreset(index);
}

void TMainForm::PresetStore(int index) {
    Selected().Camera().StorePreset(index);
}

void TMainForm::PresetNumberWanted(int number) {
    // Only a preset that has a button, as with the digit keys.
    const QString refusal = PresetNumberRefusal(number, Selected().PresetShown(number));
    if (!refusal.isEmpty()) {
        edPresetNumber->Refuse(refusal);
        return;
    }
    edPresetNumber->hide();
    Selected().Camera().GotoPreset(number);
}

void TMainForm::btnSettingsClick() {
    // On the stack, so the dialog is destroyed also when a step fails.
    TFormSettings dialog(this);
    dialog.LoadFromConfig(*FSession.Ini);
    QList<TCameraEntry> cameras;
    for (int i = 0; i < int(FSession.Stations.size()); ++i) {
        const TStation &station = *FSession.Stations[i];
        cameras.append({station.Config(), station.Password().Known(), false, i});
        connect(&station.Password(), &TCameraPassword::KeyringAnswered, &dialog,
                &TFormSettings::ShowKeyring);
    }
    dialog.SetCameras(cameras, FSession.Selected);
    if (const TGamepad *gamepad = FSession.Stick->Gamepad())
        dialog.ShowController(gamepad->State());
    connect(FSession.Stick.get(), &TStickControl::StateRead, &dialog,
            &TFormSettings::ShowController);
    TCameraPassword &keyring = Selected().Password();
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

    // Each camera keeps its worker through renames and moves; a removed one
    // drains its queue until the close.
    TStation *selected = &Selected();
    std::vector<std::unique_ptr<TStation>> old = std::exchange(FSession.Stations, {});
    int newSelected = 0;
    for (int i = 0; i < entries.size(); ++i) {
        const TCameraEntry &entry = entries[i];
        std::unique_ptr<TStation> station;
        if (entry.Origin >= 0 && entry.Origin < int(old.size()) && old[entry.Origin])
            station = std::move(old[entry.Origin]);
        else {
            station = std::make_unique<TStation>(i + 1, entry.Config);
            FPictures->Watch(*station);
            ShowNotices(*station);
        }
        FPictures->Reset(*station);
        // What the old address said is over, shown or still to come.
        if (station->Config().Host != entry.Config.Host) {
            QStringList over;
            station->Camera().FetchErrors(&over);
            if (station.get() == FStatusFrom)
                ClearStatus();
        }
        station->Apply(i + 1, entry.Config, entry.Password, entry.PasswordEdited);
        if (station.get() == selected)
            newSelected = i;
        FSession.Stations.push_back(std::move(station));
    }
    // A removed camera that was selected gets the stops of the pad, the keys
    // and the stick before it retires.
    TStation &now = *FSession.Stations[newSelected];
    FSteering.SetTarget(&now);
    FSession.Stick->SetCamera(now.Camera());
    const auto deadline = std::chrono::steady_clock::now() + CloseBudget;
    for (auto &station : old) {
        if (!station)
            continue;
        if (station.get() == FStatusFrom)
            ClearStatus();
        station->Camera().BeginShutdown(deadline);
        FRetired.push_back(std::move(station));
    }
    if (newSelected != FSession.Selected || &now != selected)
        Report(WriteSelectedCamera(*FSession.Ini, newSelected));
    FSession.Selected = newSelected;

    const TPadSpeeds speeds = ReadPadSpeeds(*FSession.Ini);
    for (const auto &station : FSession.Stations) {
        station->Camera().SetSpeeds(speeds);
        station->Camera().SetFast(ui->chkFast->isChecked());
        if (FFirstFrameShown)
            StartWatching(*station);
    }
    FSession.Stick->SetSettings(ReadControllerSettings(*FSession.Ini));
    ShowCameras();
    ShowPresets();
    ShowPicture();
    // A new host starts untried: show it now, not at the next tick.
    tmLinkTimer();
}

void TMainForm::chkFastChange() {
    for (const auto &station : FSession.Stations)
        station->Camera().SetFast(ui->chkFast->isChecked());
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
    FPicture = new TPictureView(FSession.PictureFactory, FSteering, ui->centralWidget);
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
    const TStation &station = Selected();
    // Opened without the login it would be refused, and not asked again.
    if (station.Password().Waiting()) {
        FPicture->Close();
        return;
    }
    const TCameraConfig &config = station.Config();
    FPicture->Open(config.Picture.isEmpty() ? DefaultPictureAddress(config.Host) : config.Picture,
                   config.User, station.Password().Known(), &station.Camera().Login());
}

void TMainForm::tmReadExceptionTimer() {
    ClearRecoveredStatus();
    for (const auto &station : FSession.Stations) {
        QStringList lines;
        station->Camera().FetchErrors(&lines);
        // A keyring line stays readable for a while: the refusals it explains follow at once.
        if (!lines.isEmpty() && std::chrono::steady_clock::now() >= FNoticeHeldUntil)
            ShowStatus(*station, WordedErrorLine(lines.last()));
    }
}

void TMainForm::tmLinkTimer() {
    for (int i = 0; i < int(FSession.Stations.size()); ++i) {
        TStation &station = *FSession.Stations[i];
        QList<int> stored;
        station.Camera().FetchStoredPresets(&stored);
        if (!stored.isEmpty())
            ShowStatus(station, TrFmt(u"main.preset.stored"_s, {stored.last()}), StoredMessageMs);
        for (const int preset : stored)
            FPictures->Stored(station, preset);
        const TCameraLink link = station.Camera().Link();
        ui->barCameras->SetLink(i, link);
        // A line from before the camera answered again, a refused login's
        // once another is taken too, is over.
        if (&station == FStatusFrom && FStatusLink != TCameraLink::Answering &&
            link.State == TCameraLink::Answering)
            ClearStatus();
    }
    const TCameraLink link = Selected().Camera().Link();
    if (link == FShownLink)
        return;
    FShownLink = link;
    ShowLink();
    // The old failure goes with the green lamp, not a second later.
    ClearRecoveredStatus();
}

void TMainForm::ShowStatus(const TStation &station, const QString &line, int timeoutMs) {
    const bool kept = timeoutMs == 0;
    const QString text = StatusText(station, line);
    ui->sbStatus->showMessage(text, timeoutMs);
    ui->sbStatus->setToolTip(kept ? text : QString());
    FStatusFrom = kept ? &station : nullptr;
    FStatusLine = kept ? line : QString();
    FStatusLink = station.Camera().Link().State;
}

QString TMainForm::StatusText(const TStation &station, const QString &line) const {
    // Whose it is, whichever camera is selected when it is read.
    return FSession.Stations.size() == 1 ? line : station.DisplayName() + u": "_s + line;
}

void TMainForm::ClearStatus() {
    ui->sbStatus->clearMessage();
    ui->sbStatus->setToolTip(QString());
    FStatusFrom = nullptr;
    FStatusLine.clear();
}

void TMainForm::ClearRecoveredStatus() {
    // What is shown came before its camera answered again; the lines still
    // pending after it are newer and come at the next fetch.
    for (const auto &station : FSession.Stations)
        if (station->Camera().TakeRecovery() && station.get() == FStatusFrom)
            ClearStatus();
}

void TMainForm::ShowLink() {
    ui->lblLinkLamp->SetLink(FShownLink);
}

void TMainForm::ShowCameras() {
    QStringList names;
    for (const auto &station : FSession.Stations)
        names.append(station->DisplayName());
    ui->barCameras->SetCameras(names);
    ui->barCameras->SetSelected(FSession.Selected);
    // The line shown names its camera as the bar does now.
    if (FStatusFrom) {
        const QString text = StatusText(*FStatusFrom, FStatusLine);
        ui->sbStatus->showMessage(text);
        ui->sbStatus->setToolTip(text);
    }
    // One camera: the window as it always was.
    ui->barCameras->setVisible(names.size() > 1);
    for (int i = 0; i < int(FSession.Stations.size()); ++i)
        ui->barCameras->SetLink(i, FSession.Stations[i]->Camera().Link());
}

void TMainForm::ShowPresets() {
    const TStation &station = Selected();
    QList<TPresetEntry> presets;
    for (int index = 0; index < PresetButtonCount; ++index)
        presets.append({index, station.PresetName(index), station.PresetShown(index)});
    // The others with a button follow in number order, in the same scrolling box.
    for (const int number : station.Config().MorePresets.keys())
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
    const TStation &station = Selected();
    QList<int> shown;
    for (int index = 0; index < PresetButtonCount; ++index)
        if (station.PresetShown(index))
            shown.append(index);
    for (const int number : station.Config().MorePresets.keys())
        if (station.PresetShown(number))
            shown.append(number);
    FPictures->Show(station, shown);
}

void TMainForm::ApplyLanguage() {
    setWindowTitle(Tr(u"app.title"_s));
    ui->lblPresets->setText(Tr(u"main.presets"_s));
    ui->btnSettings->setText(Tr(u"main.settings"_s));
    ui->chkFast->setText(Tr(u"main.fast"_s));
    ui->chkPicture->setText(Tr(u"main.picture"_s));
    if (FPicture)
        FPicture->ApplyLanguage();
    // Each pad button: its action, its keypad key and, for the four main
    // directions, the arrow key with Ctrl.
    struct TPadText {
        QPushButton *Button;
        const char16_t *Action;
        const char16_t *Key;
        const char16_t *Arrow;
    };
    const TPadText pad[] = {{ui->btnMoveUp, u"main.pad.up", u"8", u"\u2191"},
                            {ui->btnMoveDown, u"main.pad.down", u"2", u"\u2193"},
                            {ui->btnMoveLeft, u"main.pad.left", u"4", u"\u2190"},
                            {ui->btnMoveRight, u"main.pad.right", u"6", u"\u2192"},
                            {ui->btnMoveLeftUp, u"main.pad.leftup", u"7", nullptr},
                            {ui->btnMoveRightUp, u"main.pad.rightup", u"9", nullptr},
                            {ui->btnMoveLeftDown, u"main.pad.leftdown", u"1", nullptr},
                            {ui->btnMoveRightDown, u"main.pad.rightdown", u"3", nullptr},
                            {ui->btnZoomIn, u"main.pad.zoomin", u"+", nullptr},
                            {ui->btnZoomOut, u"main.pad.zoomout", u"-", nullptr},
                            {ui->btnFocusNear, u"main.pad.focusnear", u"*", nullptr},
                            {ui->btnFocusFar, u"main.pad.focusfar", u"/", nullptr},
                            {ui->btnHome, u"main.pad.home", u"5", nullptr}};
    for (const TPadText &text : pad) {
        const QString action = Tr(QString::fromUtf16(text.Action));
        const QString key = QString::fromUtf16(text.Key);
        text.Button->setAccessibleName(action);
        text.Button->setToolTip(text.Arrow ? TrFmt(u"main.pad.tip.ctrl"_s,
                                                   {action, key, QString::fromUtf16(text.Arrow)})
                                           : TrFmt(u"main.pad.tip"_s, {action, key}));
    }
    ui->lblLinkLamp->ApplyLanguage();
    ui->barCameras->ApplyLanguage();
    ShowLink();
    ShowCameras();
    ShowPresets();
}
