#include "formMain.h"

#include "application.h"
#include "camera.h"
#include "camerapassword.h"
#include "config.h"
#include "formSettings.h"
#include "gamepad.h"
#include "geometry.h"
#include "i18n.h"
#include "idletimer.h"
#include "inifile.h"
#include "keystilldown.h"
#include "layouts.h"
#include "padbutton.h"
#include "padimages.h"
#include "padspeeds.h"
#include "presetbutton.h"
#include "stickcontrol.h"
#include "ui_formMain.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include <utility>

using namespace Qt::Literals::StringLiterals;

TMainForm *MainForm = nullptr;

namespace {

const int ReadExceptionIntervalMs = 1000;
// Often enough that the camera link shows well within a second, idle or not.
const int LinkIntervalMs = 250;
const int StoredMessageMs = 4000;
// Shorter rows where all ten would not fit otherwise, taller ones for a finger.
const int PresetRowMinimum = 22;
const int PresetRowMaximum = 48;
// Narrower columns would leave little of a name; a wide list gets more columns.
const int PresetColumnWidth = 200;
// The smallest pad button still takes a fingertip.
const QSize PadButtonMinimum(40, 40);
// From the close to the end of the camera's worker, whatever the camera does.
constexpr auto CloseBudget = std::chrono::seconds(5);
const QRect LayoutBounds(1699, 815, 450, 328);

int TagOf(const QObject *control) {
    return control->property("tag").toInt();
}

QList<TMonitor> Monitors() {
    QList<TMonitor> monitors;
    for (const QScreen *screen : QGuiApplication::screens())
        monitors.append({screen->geometry(), screen->availableGeometry()});
    return monitors;
}

// Wayland and the like place windows themselves and ignore a position.
bool PlatformPlacesWindows() {
    return QGuiApplication::platformName().startsWith(u"wayland"_s);
}

} // namespace

template <typename... Args> auto TMainForm::Handler(void (TMainForm::*method)(Args...)) {
    return [this, method](Args... args) {
        // A start-up that failed before the camera existed leaves nothing to drive.
        if (!FCamera)
            return;
        try {
            (this->*method)(args...);
        } catch (...) {
            HandleException();
        }
    };
}

TMainForm::TMainForm(QWidget *parent, TDeviceCheck deviceCheck)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TMainForm>())
    , FDeviceCheck(std::move(deviceCheck)) {
    ui->setupUi(this);
    FPresetLayout = new TColumnsLayout(PresetColumnWidth, PresetRowMinimum, PresetRowMaximum,
                                       ui->sbPresetsContents);
    FPresetLayout->setContentsMargins(0, 0, 0, 0);
    auto *pad = new TSquareGridLayout(ui->panPad);
    pad->setContentsMargins(0, 0, 0, 0);
    // Three rows of the pad: the arrows around Home, the zoom beside them.
    TPadButton *const placed[3][4] = {
        {ui->btnMoveLeftUp, ui->btnMoveUp, ui->btnMoveRightUp, ui->btnZoomIn},
        {ui->btnMoveLeft, nullptr, ui->btnMoveRight, nullptr},
        {ui->btnMoveLeftDown, ui->btnMoveDown, ui->btnMoveRightDown, ui->btnZoomOut}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            if (TPadButton *button = placed[row][column])
                pad->addWidget(button, row, column);
    pad->addWidget(ui->btnHome, 1, 1);
    for (QPushButton *button : ui->panPad->findChildren<QPushButton *>()) {
        button->setMinimumSize(PadButtonMinimum);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    setGeometry(LayoutBounds);
    tmReadException = new TIdleTimer(ReadExceptionIntervalMs, this);
    tmLink = new QTimer(this);
    tmLink->setInterval(LinkIntervalMs);

    const QList<TPadButton *> panTilt = {
        ui->btnMoveLeftUp, ui->btnMoveUp,       ui->btnMoveRightUp, ui->btnMoveLeft,
        ui->btnMoveRight,  ui->btnMoveLeftDown, ui->btnMoveDown,    ui->btnMoveRightDown};
    const std::pair<TPadButton *, TPadImage> images[] = {
        {ui->btnMoveLeftUp, TPadImage::LeftUp},   {ui->btnMoveUp, TPadImage::Up},
        {ui->btnMoveRightUp, TPadImage::RightUp}, {ui->btnMoveLeft, TPadImage::Left},
        {ui->btnMoveRight, TPadImage::Right},     {ui->btnMoveLeftDown, TPadImage::LeftDown},
        {ui->btnMoveDown, TPadImage::Down},       {ui->btnMoveRightDown, TPadImage::RightDown},
        {ui->btnZoomIn, TPadImage::ZoomIn},       {ui->btnZoomOut, TPadImage::ZoomOut}};
    for (const auto &[button, image] : images)
        button->setIcon(PadIcon(image));
    ui->btnHome->setIcon(PadIcon(TPadImage::Home));
    for (TPadButton *button : panTilt) {
        connect(button, &TPadButton::mouseDown, this, Handler(&TMainForm::btnPanTiltMouseDown));
        connect(button, &TPadButton::mouseUp, this, Handler(&TMainForm::btnPanTiltMouseUp));
    }
    for (TPadButton *button : {ui->btnZoomIn, ui->btnZoomOut}) {
        connect(button, &TPadButton::mouseDown, this, Handler(&TMainForm::btnZoomMouseDown));
        connect(button, &TPadButton::mouseUp, this, Handler(&TMainForm::btnZoomMouseUp));
    }
    connect(ui->btnHome, &QPushButton::clicked, this, Handler(&TMainForm::btnHomeClick));
    connect(ui->btnSettings, &QPushButton::clicked, this, Handler(&TMainForm::btnSettingsClick));
    connect(ui->chkFast, &QCheckBox::toggled, this, Handler(&TMainForm::chkFastChange));
    connect(tmReadException, &TIdleTimer::timeout, this, Handler(&TMainForm::tmReadExceptionTimer));
    connect(tmLink, &QTimer::timeout, this, Handler(&TMainForm::tmLinkTimer));
    // Steering keys work wherever the focus is inside the window, so they are
    // taken before any control sees them.
    qApp->installEventFilter(this);

    try {
        FormCreate();
    } catch (...) {
        HandleException();
    }
}

TMainForm::~TMainForm() {
    FormDestroy();
}

void TMainForm::FormCreate() {
    FConfigDir = ConfigDirectory();
    ForceDirectories(FConfigDir);
    FIni = std::make_unique<TIniFile>(FConfigDir + u"config.ini"_s);
    // The start time reaches the file once the first frame is up (see
    // paintEvent): a disk's sync must not hold the window back.
    FStartTime = QDateTime::currentDateTime();
    RestoreGeometry();
    LoadLanguage();
    // Told once, in the language just chosen; the window goes on with the defaults.
    if (const QString refusal = FIni->Refusal(); !refusal.isEmpty())
        ShowError(refusal);
    OnLanguageChanged = [this] {
        ApplyLanguage();
    };
    FCamera = std::make_unique<TCamera>(ReadCameraHost());
    FCamera->SetFast(ui->chkFast->isChecked());
    FCamera->SetSpeeds(ReadPadSpeeds(*FIni));
    FCameraPassword =
        std::make_unique<TCameraPassword>(*FCamera, FCamera->Host(), ReadCameraUser(*FIni));
    FStickControl = std::make_unique<TStickControl>(*FCamera, FDeviceCheck);
    FStickControl->SetSettings(ReadControllerSettings(*FIni));
    connect(FStickControl.get(), &TStickControl::StateRead, this,
            Handler(&TMainForm::ControllerStateRead));
    QFont small = ui->lblController->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    ui->lblController->setFont(small);
    ApplyLanguage();
    tmLink->start();
}

void TMainForm::FormDestroy() {
    const auto closed = FClosedAt.value_or(std::chrono::steady_clock::now());
    StopInputs();
    // A window closed before its first frame still records its start.
    WriteStartTime();
    OnLanguageChanged = {};
    if (FIni) {
        try {
            SaveGeometry();
        } catch (...) {
            HandleException();
        }
    }
    FCameraPassword.reset();
    // The camera gets what is left of the budget, whatever it does; nothing
    // is written after this.
    if (FCamera)
        FCamera->Shutdown(closed + CloseBudget);
    FCamera.reset();
    FIni.reset();
}

void TMainForm::paintEvent(QPaintEvent *event) {
    QMainWindow::paintEvent(event);
    // Queued, so that the frame is on the screen before any of it runs.
    if (!FFirstFrameShown) {
        FFirstFrameShown = true;
        QTimer::singleShot(0, this, &TMainForm::AfterFirstFrame);
    }
}

void TMainForm::AfterFirstFrame() {
    WriteStartTime();
    // The window manager takes the icon up when it comes.
    QApplication::setWindowIcon(ApplicationIcon());
    // Loading SDL must not delay the first frame either.
    const auto startController = Handler(&TMainForm::StartController);
    startController();
    // The keyring, and with it D-Bus, only now and only for a camera with a user name.
    if (FCameraPassword)
        FCameraPassword->Start();
    // The camera is asked about its link only once the window is up.
    if (FCamera)
        FCamera->SetWatching(!isMinimized());
}

void TMainForm::WriteStartTime() {
    if (!FIni || !FStartTime.isValid())
        return;
    const QDateTime startTime = std::exchange(FStartTime, QDateTime());
    // A configuration that cannot be written must not keep the window from
    // working with its camera: report it and go on.
    try {
        FIni->WriteDateTime(u"stats"_s, u"lastRun"_s, startTime);
    } catch (...) {
        HandleException();
    }
}

void TMainForm::closeEvent(QCloseEvent *event) {
    if (!FClosedAt)
        FClosedAt = std::chrono::steady_clock::now();
    QMainWindow::closeEvent(event);
}

void TMainForm::StopInputs() {
    // Every input that can keep the camera moving stops here, and each group
    // still moving gets its stop queued.
    StopHeldPad();
    // A deflected stick's stops; it reads no more.
    FStickControl.reset();
}

void TMainForm::changeEvent(QEvent *event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        StopHeldPad();
    // Nobody looks at the lamp of a minimised window: the questions wait for its return.
    if (event->type() == QEvent::WindowStateChange && FCamera && FFirstFrameShown)
        FCamera->SetWatching(!isMinimized());
    QMainWindow::changeEvent(event);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !FCamera)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // A held key's release counts wherever it lands (a popup may have the
    // focus meanwhile); presses only inside the active window.
    const bool held = FKeys.IsHeld(key->key(), key->modifiers(), key->nativeScanCode());
    if (!held && (widget->window() != this || !isActiveWindow()))
        return false;
    try {
        return SteeringKey(key);
    } catch (...) {
        HandleException();
        return true;
    }
}

bool TMainForm::SteeringKey(const QKeyEvent *event) {
    const TKeyAction action = KeyAction(event->key(), event->modifiers());
    if (event->type() == QEvent::KeyRelease) {
        const bool held = FKeys.IsHeld(event->key(), event->modifiers(), event->nativeScanCode());
        // An auto-repeat release Qt did not mark: the key stays held.
        const bool repeat =
            event->isAutoRepeat() || (held && KeyStillDown(event->nativeScanCode()));
        if (const auto number =
                FKeys.Release(event->key(), event->modifiers(), event->nativeScanCode(), repeat))
            SendSteering(FSteering.Release({THeldInput::Key, *number}));
        return held || action.Kind != TKeyAction::None;
    }
    if (const auto press = FKeys.Press(event->key(), event->modifiers(), event->nativeScanCode(),
                                       event->isAutoRepeat())) {
        if (press->Held == 0)
            SendKeyAction(press->Action);
        else
            SendSteering(FSteering.Press(
                {THeldInput::Key, press->Held},
                press->Action.Kind == TKeyAction::Zoom ? TSteerGroup::Zoom : TSteerGroup::PanTilt,
                press->Action.Code));
    }
    return action.Kind != TKeyAction::None;
}

void TMainForm::SendKeyAction(const TKeyAction &action) {
    switch (action.Kind) {
    case TKeyAction::None:
    case TKeyAction::PanTilt:
    case TKeyAction::Zoom:
        // Held keys steer through FSteering.
        break;
    case TKeyAction::Home:
        FCamera->Home();
        break;
    case TKeyAction::Preset:
        // Only a preset that has a button: a digit does nothing otherwise.
        if (LoadPreset(action.Code).Enabled)
            FCamera->GotoPreset(action.Code);
        break;
    }
}

void TMainForm::SendSteering(const std::optional<TSteerCommand> &command) {
    if (!command)
        return;
    if (command->Group == TSteerGroup::PanTilt)
        FCamera->PanTilt(command->Code);
    else
        FCamera->Zoom(command->Code);
}

void TMainForm::hideEvent(QHideEvent *event) {
    StopHeldPad();
    QMainWindow::hideEvent(event);
}

void TMainForm::StartController() {
    // Closed before the first frame's timer came: nothing to start.
    if (FStickControl)
        FStickControl->Start();
}

void TMainForm::ControllerStateRead(const TControllerState &state) {
    ui->lblController->setText(ui->lblController->fontMetrics().elidedText(
        state.Connected ? state.Name : QString(), Qt::ElideRight, ui->lblController->width()));
    ui->lblController->setToolTip(state.Connected ? state.Name : QString());
}

void TMainForm::StopHeldPad() {
    if (!FCamera)
        return;
    FKeys.ReleaseAll();
    for (const TSteerCommand &stop : FSteering.ReleaseAll())
        SendSteering(stop);
}

void TMainForm::btnPanTiltMouseDown(TPadButton *sender, Qt::MouseButton button) {
    SendSteering(
        FSteering.Press({THeldInput::Mouse, quint32(button)}, TSteerGroup::PanTilt, TagOf(sender)));
}

void TMainForm::btnPanTiltMouseUp(TPadButton *, Qt::MouseButton button) {
    // A release whose press was already answered by a forced stop sends nothing.
    SendSteering(FSteering.Release({THeldInput::Mouse, quint32(button)}));
}

void TMainForm::btnZoomMouseDown(TPadButton *sender, Qt::MouseButton button) {
    SendSteering(
        FSteering.Press({THeldInput::Mouse, quint32(button)}, TSteerGroup::Zoom, TagOf(sender)));
}

void TMainForm::btnZoomMouseUp(TPadButton *, Qt::MouseButton button) {
    SendSteering(FSteering.Release({THeldInput::Mouse, quint32(button)}));
}

void TMainForm::btnHomeClick() {
    FCamera->Home();
}

void TMainForm::btnPresetClick(QPushButton *sender) {
    FCamera->GotoPreset(TagOf(sender));
}

void TMainForm::btnPresetContextMenu(QPushButton *sender, const QPoint &position) {
    const int index = TagOf(sender);
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // "&" would otherwise turn into a shortcut mark and vanish from the entry.
    const QString name = LoadPreset(index).Name.replace(u'&', u"&&"_s);
    QAction *store = menu->addAction(TrFmt(u"main.preset.store"_s, {name}));
    connect(store, &QAction::triggered, this,
            Guarded([this, index](bool) { mnuStorePresetClick(index); }));
    menu->popup(sender->mapToGlobal(position));
}

void TMainForm::mnuStorePresetClick(int index) {
    FCamera->StorePreset(index);
}

void TMainForm::btnSettingsClick() {
    // On the stack, so the dialog is destroyed also when a step fails.
    TFormSettings dialog(this);
    dialog.LoadFromConfig(*FIni);
    // The one camera the window drives, in its sections of old.
    TCameraEntry camera;
    camera.Config.Host = ReadCameraHost();
    camera.Config.User = ReadCameraUser(*FIni);
    for (int i = 0; i < PresetButtonCount; ++i) {
        const QString section = PresetSection(i);
        camera.Config.Presets[i] = {FIni->ReadString(section, u"name"_s, QString()),
                                    FIni->ReadBool(section, u"enabled"_s, true)};
    }
    camera.Password = FCameraPassword->Known();
    dialog.SetCameras({camera}, 0);
    if (const TGamepad *gamepad = FStickControl->Gamepad())
        dialog.ShowController(gamepad->State());
    connect(FStickControl.get(), &TStickControl::StateRead, &dialog,
            &TFormSettings::ShowController);
    connect(&dialog, &TFormSettings::LoginWanted, FCameraPassword.get(), &TCameraPassword::Probe);
    connect(FCameraPassword.get(), &TCameraPassword::KeyringAnswered, &dialog,
            &TFormSettings::ShowKeyring);
    if (const std::optional<bool> keyring = FCameraPassword->KeyringAvailable())
        dialog.ShowKeyring(*keyring);
    if (!camera.Config.User.isEmpty())
        FCameraPassword->Probe();
    if (dialog.exec() != mrOk)
        return;
    camera = dialog.Cameras().first();
    dialog.SaveToConfig(*FIni, [&] {
        FIni->WriteString(u"camera"_s, u"host"_s, camera.Config.Host);
        WriteCameraUser(*FIni, camera.Config.User);
        for (int i = 0; i < PresetButtonCount; ++i) {
            const QString section = PresetSection(i);
            FIni->WriteString(section, u"name"_s, camera.Config.Presets[i].Name);
            FIni->WriteBool(section, u"enabled"_s, camera.Config.Presets[i].Enabled);
        }
    });
    FCamera->SetHost(ReadCameraHost());
    FCameraPassword->Apply(ReadCameraHost(), ReadCameraUser(*FIni), camera.Password,
                           camera.PasswordEdited);
    FCamera->SetSpeeds(ReadPadSpeeds(*FIni));
    FStickControl->SetSettings(ReadControllerSettings(*FIni));
    // A new host starts untried: show it now, not at the next tick.
    tmLinkTimer();
    RebuildPresetButtons();
}

void TMainForm::chkFastChange() {
    FCamera->SetFast(ui->chkFast->isChecked());
}

void TMainForm::tmReadExceptionTimer() {
    ClearRecoveredStatus();
    QStringList lines;
    FCamera->FetchErrors(&lines);
    if (lines.isEmpty())
        return;
    ui->sbStatus->showMessage(lines.last());
    ui->sbStatus->setToolTip(lines.last());
}

void TMainForm::tmLinkTimer() {
    QList<int> stored;
    FCamera->FetchStoredPresets(&stored);
    if (!stored.isEmpty())
        ui->sbStatus->showMessage(TrFmt(u"main.preset.stored"_s, {stored.last()}), StoredMessageMs);
    const TCameraLink link = FCamera->Link();
    if (link == FShownLink)
        return;
    FShownLink = link;
    ShowLink();
    // The old failure goes with the green lamp, not a second later.
    ClearRecoveredStatus();
}

void TMainForm::ClearRecoveredStatus() {
    // What is shown came before the camera answered again; the lines still
    // pending after it are newer and come at the next fetch.
    if (!FCamera->TakeRecovery())
        return;
    ui->sbStatus->clearMessage();
    ui->sbStatus->setToolTip(QString());
}

void TMainForm::ShowLink() {
    QString text;
    QColor colour;
    switch (FShownLink.State) {
    case TCameraLink::Untried:
        text = Tr(u"main.link.untried"_s);
        colour = QColor(0x80, 0x80, 0x80);
        break;
    case TCameraLink::Answering:
        text = Tr(u"main.link.answering"_s);
        colour = QColor(0x1e, 0x8c, 0x3a);
        break;
    case TCameraLink::NoAnswer:
        text = TrFmt(u"main.link.noanswer"_s, {FShownLink.Since.toString(u"HH:mm:ss"_s)});
        colour = QColor(0xc6, 0x28, 0x28);
        break;
    case TCameraLink::Invalid:
        text = Tr(u"main.link.invalid"_s);
        colour = QColor(0xc6, 0x28, 0x28);
        break;
    case TCameraLink::Refused:
        text = Tr(u"main.link.refused"_s);
        colour = QColor(0xd0, 0x8a, 0x00);
        break;
    }
    ui->lblLink->setText(text);
    QPalette palette = ui->lblLink->palette();
    palette.setColor(QPalette::WindowText, colour);
    ui->lblLink->setPalette(palette);
    ui->lblLinkLamp->setStyleSheet(u"background: %1; border-radius: 4px;"_s.arg(colour.name()));
}

void TMainForm::RestoreGeometry() {
    const QRect layout = geometry();
    TBounds bounds{layout.x(), layout.y(), layout.width(), layout.height()};
    const QList<TMonitor> monitors = Monitors();
    const QString section = u"ui.mainform"_s;
    const bool stored = FIni->SectionHasKeys(section);
    if (stored) {
        QList<QRect> monitorBounds;
        for (const TMonitor &monitor : monitors)
            monitorBounds.append(monitor.Bounds);
        const TBounds read{FIni->ReadInteger(section, u"left"_s, bounds.Left),
                           FIni->ReadInteger(section, u"top"_s, bounds.Top),
                           FIni->ReadInteger(section, u"width"_s, bounds.Width),
                           FIni->ReadInteger(section, u"height"_s, bounds.Height)};
        bounds = RestoredBounds(bounds, read, monitorBounds);
    }
    // Within its monitor's size, and with the title bar where it can be reached.
    bounds = OpeningBounds(bounds, monitors,
                           QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen()),
                           !stored, !PlatformPlacesWindows());
    setGeometry(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
    if (stored && FIni->ReadBool(section, u"maximized"_s, false))
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TMainForm::SaveGeometry() {
    const QString section = u"ui.mainform"_s;
    const QRect normal = normalGeometry();
    const Qt::WindowStates state = windowState();
    FIni->WriteInteger(section, u"left"_s, normal.x());
    FIni->WriteInteger(section, u"top"_s, normal.y());
    FIni->WriteInteger(section, u"width"_s, normal.width());
    FIni->WriteInteger(section, u"height"_s, normal.height());
    FIni->WriteBool(section, u"maximized"_s,
                    state.testFlag(Qt::WindowMaximized) && !state.testFlag(Qt::WindowMinimized));
}

void TMainForm::LoadLanguage() {
    const QString code = FIni->ReadString(u"ui"_s, u"language"_s, QString());
    CurrentLanguage = code.isEmpty() ? DetectSystemLanguage() : LanguageFromCode(code);
}

void TMainForm::ApplyLanguage() {
    setWindowTitle(Tr(u"app.title"_s));
    ui->lblPresets->setText(Tr(u"main.presets"_s));
    ui->btnSettings->setText(Tr(u"main.settings"_s));
    ui->chkFast->setText(Tr(u"main.fast"_s));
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
                            {ui->btnHome, u"main.pad.home", u"5", nullptr}};
    for (const TPadText &text : pad) {
        const QString action = Tr(QString::fromUtf16(text.Action));
        const QString key = QString::fromUtf16(text.Key);
        text.Button->setAccessibleName(action);
        text.Button->setToolTip(text.Arrow ? TrFmt(u"main.pad.tip.ctrl"_s,
                                                   {action, key, QString::fromUtf16(text.Arrow)})
                                           : TrFmt(u"main.pad.tip"_s, {action, key}));
    }
    ui->lblLinkLamp->setAccessibleName(Tr(u"main.link.lamp"_s));
    ShowLink();
    RebuildPresetButtons();
}

QString TMainForm::ReadCameraHost() const {
    return FIni->ReadString(u"camera"_s, u"host"_s, DefaultCameraHost);
}

TPreset TMainForm::LoadPreset(int index) const {
    const QString section = PresetSection(index);
    TPreset preset;
    preset.Name = PresetDisplayName(
        index, FIni->ReadString(section, u"name"_s, TrFmt(u"main.preset.default"_s, {index})));
    preset.Enabled = FIni->ReadBool(section, u"enabled"_s, true);
    return preset;
}

void TMainForm::RebuildPresetButtons() {
    QWidget *area = ui->sbPresetsContents;
    qDeleteAll(area->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly));
    QWidget *previous = nullptr;
    for (int index = 0; index <= 9; ++index) {
        const TPreset preset = LoadPreset(index);
        if (!preset.Enabled)
            continue;
        auto *button = new TPresetButton(index, preset.Name, area);
        button->setProperty("tag", index);
        FPresetLayout->addWidget(button);
        connect(button, &QPushButton::clicked, this,
                Guarded([this, button](bool) { btnPresetClick(button); }));
        // Right button or the context-menu key: store the camera's position there.
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this,
                Guarded([this, button](const QPoint &position) {
                    btnPresetContextMenu(button, position);
                }));
        if (previous)
            setTabOrder(previous, button);
        previous = button;
    }
    if (previous)
        setTabOrder(previous, ui->btnSettings);
}
