#include "formSettings.h"

#include "cameraconfig.h"
#include "camerahost.h"
#include "config.h"
#include "dialogplacement.h"
#include "fieldvalidators.h"
#include "i18n.h"
#include "inifile.h"
#include "morepresetstable.h"
#include "padspeeds.h"
#include "presetname.h"
#include "presetnumbers.h"
#include "remoteconfig.h"
#include "remotetoken.h"
#include "settings.h"
#include "stickcontrol.h"
#include "ui_formSettings.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Why the password is kept for this run only.
QString KeyringLine(TKeyringState state) {
    switch (state) {
    case TKeyringState::Locked:
        return Tr(u"settings.keyring.locked"_s);
    case TKeyringState::Silent:
        return Tr(u"settings.keyring.silent"_s);
    case TKeyringState::Available:
    case TKeyringState::Missing:
        break;
    }
    return Tr(u"settings.keyring.missing"_s);
}

// Why the control API's token is kept for this run only.
QString RemoteKeyringLine(TKeyringState state) {
    switch (state) {
    case TKeyringState::Locked:
        return Tr(u"settings.remote.keyring.locked"_s);
    case TKeyringState::Silent:
        return Tr(u"settings.remote.keyring.silent"_s);
    case TKeyringState::Available:
    case TKeyringState::Missing:
        break;
    }
    return Tr(u"settings.remote.keyring.missing"_s);
}

// The access list's rows, in the order of TRemoteAccess.
const std::array<QString, 3> RemoteAccessKeys{u"settings.remote.access.off"_s,
                                              u"settings.remote.access.local"_s,
                                              u"settings.remote.access.network"_s};

const int RowHeight = 28;
const int RowLabelWidth = 80;
const int RowCheckWidth = 70;
const int NameMargin = 2;
// Where the host and language fields begin, as long as their labels fit.
const int FieldLabelWidth = 136;
const int CaptionGap = 6;
// The table of the other presets shows this many rows and scrolls the rest,
// so that the dialog stays near a 1080-pixel screen's height, and the table
// fits whole in the part that scrolls on a small screen.
const int MorePresetRowsShown = 3;
enum TMorePresetColumn { MoreNumberColumn, MoreNameColumn, MoreShownColumn, MoreColumnCount };

void SetRange(QSpinBox *box, TIntRange range) {
    box->setRange(range.Min, range.Max);
}

// A caption as a field's accessible name: "Password:" names the field "Password".
QString FieldName(const QString &caption) {
    QString name = caption.trimmed();
    if (name.endsWith(u':'))
        name.chop(1);
    return name.trimmed();
}

QString DefaultCameraName(int row) {
    return TrFmt(u"settings.camera.default"_s, {row + 1});
}

// The camera with its preset names as the fields show them.
TCameraEntry AsShown(TCameraEntry camera) {
    for (int i = 0; i < PresetButtonCount; ++i) {
        QString &name = camera.Config.Presets[i].Name;
        name = PresetDisplayName(i, name.isNull() ? PresetDefaultName(i) : name);
    }
    return camera;
}

// A camera added in the dialog: as a fresh file gives the first one.
TCameraEntry NewCamera() {
    TCameraEntry camera;
    camera.Config.Host = DefaultCameraHost;
    return AsShown(camera);
}

} // namespace

TFormSettings::TFormSettings(QWidget *owner)
    : QDialog(owner)
    , ui(std::make_unique<Ui::TFormSettings>()) {
    ui->setupUi(this);
    FOneLine = new TOneLineValidator(this);
    FAddress = new TCameraAddressValidator(this);
    ui->edCameraHost->setValidator(FAddress);
    ui->edCameraName->setValidator(FOneLine);
    ui->edCameraUser->setValidator(FOneLine);
    ui->edCameraPassword->setValidator(FOneLine);
    connect(FAddress, &TCameraAddressValidator::LoginTaken, this, &TFormSettings::TakeLogin);
    // Shown only while the button is held, so it is never left readable.
    connect(ui->btnShowPassword, &QToolButton::pressed, this,
            [this] { ui->edCameraPassword->setEchoMode(QLineEdit::Normal); });
    connect(ui->btnShowPassword, &QToolButton::released, this,
            [this] { ui->edCameraPassword->setEchoMode(QLineEdit::Password); });
    connect(ui->edCameraPassword, &QLineEdit::textEdited, this,
            [this] { FCameras[FShown].PasswordEdited = true; });
    connect(ui->edCameraHost, &QLineEdit::textEdited, ui->panHostInvalid, &QWidget::hide);
    ui->edPictureAddress->setValidator(FOneLine);
    connect(ui->cbPictureSource, &QComboBox::currentIndexChanged, this,
            &TFormSettings::cbPictureSourceChange);
    connect(ui->edPictureAddress, &QLineEdit::textEdited, ui->panPictureInvalid, &QWidget::hide);
    connect(ui->edCameraName, &QLineEdit::textChanged, this, &TFormSettings::ShowCameraCaptions);
    connect(ui->lstCameras, &QListWidget::currentRowChanged, this,
            &TFormSettings::lstCamerasRowChange);
    connect(ui->btnCameraAdd, &QPushButton::clicked, this, &TFormSettings::btnCameraAddClick);
    connect(ui->btnCameraRemove, &QPushButton::clicked, this, &TFormSettings::btnCameraRemoveClick);
    connect(ui->btnCameraUp, &QPushButton::clicked, this, [this] { MoveShownCamera(-1); });
    connect(ui->btnCameraDown, &QPushButton::clicked, this, [this] { MoveShownCamera(1); });
    connect(ui->edCameraUser, &QLineEdit::textChanged, this, [this](const QString &user) {
        if (!user.trimmed().isEmpty())
            emit LoginWanted();
    });
    connect(ui->cbRemoteAccess, &QComboBox::currentIndexChanged, this,
            &TFormSettings::cbRemoteAccessChange);
    // As the password: shown only while the button is held.
    connect(ui->btnShowRemoteToken, &QToolButton::pressed, this,
            [this] { ui->edRemoteToken->setEchoMode(QLineEdit::Normal); });
    connect(ui->btnShowRemoteToken, &QToolButton::released, this,
            [this] { ui->edRemoteToken->setEchoMode(QLineEdit::Password); });
    connect(ui->btnCopyRemoteToken, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(QString::fromLatin1(ShownRemoteToken()));
    });
    connect(ui->btnNewRemoteToken, &QPushButton::clicked, this,
            &TFormSettings::btnNewRemoteTokenClick);
    connect(ui->btnOk, &QPushButton::clicked, this, &TFormSettings::btnOkClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    FormCreate();
}

TFormSettings::~TFormSettings() = default;

void TFormSettings::reject() {
    // Escape and the window's close button end here: never the result OK.
    done(mrCancel);
}

void TFormSettings::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Over the main window rather than over the camera's picture elsewhere,
    // and on its monitor whole, its frame and OK and Cancel included: what
    // does not fit scrolls above them.
    const QWidget *owner = parentWidget() ? parentWidget()->window() : this;
    const QScreen *current = owner->screen();
    if (!current)
        return;
    const QRect available = current->availableGeometry();
    const QMargins margins = ExpectedFrameMargins(
        FrameMargins(frameGeometry(), geometry()),
        FrameMargins(owner->frameGeometry(), owner->geometry()), current->devicePixelRatio());
    const QSize frameExtra(margins.left() + margins.right(), margins.top() + margins.bottom());
    QSize wanted(std::max({width(), ui->sbSettingsContents->sizeHint().width(),
                           ui->panButtons->sizeHint().width()}),
                 ui->sbSettingsContents->sizeHint().height() + ui->panButtons->sizeHint().height());
    if (wanted.height() + frameExtra.height() > available.height())
        wanted.rwidth() += ui->sbSettings->verticalScrollBar()->sizeHint().width();
    const QRect frame = DialogFrame(wanted + frameExtra, owner->frameGeometry(), available);
    // The client's place: where the window manager is yet to put the frame around it.
    setGeometry(frame.marginsRemoved(margins));
}

void TFormSettings::FormCreate() {
    SetRange(ui->edRemotePort, Settings::RemotePortRange);
    BuildPresetRows();
    ApplyLanguage();
    SetCameras({}, 0);
}

void TFormSettings::BuildPresetRows() {
    QWidget *area = ui->panPresetRows;
    QWidget *previous = ui->edPictureAddress;
    for (int i = 0; i < PresetCount; ++i) {
        auto *row = new QWidget(area);
        row->setFixedHeight(RowHeight);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(0);

        lblPresetRow[i] = new QLabel(row);
        lblPresetRow[i]->setObjectName(u"lblPresetRow%1"_s.arg(i));
        lblPresetRow[i]->setFixedWidth(RowLabelWidth);
        lblPresetRow[i]->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        rowLayout->addWidget(lblPresetRow[i]);

        auto *nameLayout = new QHBoxLayout;
        nameLayout->setContentsMargins(NameMargin, NameMargin, NameMargin, NameMargin);
        edPresetName[i] = new QLineEdit(row);
        edPresetName[i]->setObjectName(u"edPresetName%1"_s.arg(i));
        edPresetName[i]->setValidator(FOneLine);
        lblPresetRow[i]->setBuddy(edPresetName[i]);
        // Fills the row's height, less the margin, rather than its own height.
        edPresetName[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        nameLayout->addWidget(edPresetName[i]);
        rowLayout->addLayout(nameLayout, 1);

        chkPresetActive[i] = new QCheckBox(row);
        chkPresetActive[i]->setObjectName(u"chkPresetActive%1"_s.arg(i));
        chkPresetActive[i]->setFixedWidth(RowCheckWidth);
        rowLayout->addWidget(chkPresetActive[i]);

        ui->layPresetRows->addWidget(row);

        setTabOrder(previous, edPresetName[i]);
        setTabOrder(edPresetName[i], chkPresetActive[i]);
        previous = chkPresetActive[i];
    }
    BuildMorePresets(previous);
    for (QSpinBox *box : {ui->edPanSlow, ui->edPanFast})
        SetRange(box, Settings::PanSpeedRange);
    for (QSpinBox *box : {ui->edTiltSlow, ui->edTiltFast})
        SetRange(box, Settings::TiltSpeedRange);
    for (QSpinBox *box : {ui->edZoomSlow, ui->edZoomFast})
        SetRange(box, Settings::ZoomSpeedRange);
}

void TFormSettings::BuildMorePresets(QWidget *previous) {
    lblMorePresets = new QLabel(ui->panPresetRows);
    lblMorePresets->setObjectName(u"lblMorePresets"_s);
    lblMorePresets->setContentsMargins(4, RowHeight / 4, 0, 2);
    ui->layPresetRows->addWidget(lblMorePresets);

    const QList<int> numbers = MorePresetNumbers();
    tblMorePresets = new TMorePresetsTable(int(numbers.size()), MoreColumnCount, ui->panPresetRows);
    tblMorePresets->setObjectName(u"tblMorePresets"_s);
    tblMorePresets->verticalHeader()->hide();
    tblMorePresets->setSelectionMode(QAbstractItemView::SingleSelection);
    tblMorePresets->setEditTriggers(QAbstractItemView::DoubleClicked |
                                    QAbstractItemView::EditKeyPressed |
                                    QAbstractItemView::AnyKeyPressed);
    QHeaderView *header = tblMorePresets->horizontalHeader();
    header->setSectionResizeMode(MoreNumberColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(MoreNameColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(MoreShownColumn, QHeaderView::ResizeToContents);
    tblMorePresets->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int row = 0; row < int(numbers.size()); ++row) {
        auto *number = new QTableWidgetItem(QString::number(numbers[row]));
        number->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        number->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tblMorePresets->setItem(row, MoreNumberColumn, number);
        tblMorePresets->setItem(row, MoreNameColumn, new QTableWidgetItem);
        auto *shown = new QTableWidgetItem;
        shown->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        shown->setCheckState(Qt::Unchecked);
        tblMorePresets->setItem(row, MoreShownColumn, shown);
    }
    // Its own scroll bar inside the dialog's: a fixed height, whatever the rows,
    // and the width the dialog has for the ten rows above it.
    tblMorePresets->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    tblMorePresets->setFixedHeight(header->sizeHint().height() +
                                   MorePresetRowsShown *
                                       tblMorePresets->verticalHeader()->defaultSectionSize() +
                                   2 * tblMorePresets->frameWidth());
    ui->layPresetRows->addWidget(tblMorePresets);
    lblMorePresets->setBuddy(tblMorePresets);
    setTabOrder(previous, tblMorePresets);
    setTabOrder(tblMorePresets, ui->cbLanguage);
}

void TFormSettings::ApplyLanguage() {
    setWindowTitle(Tr(u"settings.title"_s));
    ui->btnCameraAdd->setText(Tr(u"settings.camera.add"_s));
    ui->btnCameraRemove->setText(Tr(u"settings.camera.remove"_s));
    ui->btnCameraUp->setText(Tr(u"settings.camera.up"_s));
    ui->btnCameraDown->setText(Tr(u"settings.camera.down"_s));
    ui->lblCameraName->setText(Tr(u"settings.camera.name"_s));
    ui->lblHostInvalid->setText(Tr(u"settings.host.invalid"_s));
    ui->lblCameraHost->setText(Tr(u"settings.hostname"_s));
    ui->lblCameraUser->setText(Tr(u"settings.user"_s));
    ui->lblCameraPassword->setText(Tr(u"settings.password"_s));
    ui->btnShowPassword->setText(Tr(u"settings.password.show"_s));
    ui->btnShowPassword->setToolTip(Tr(u"settings.password.show.tip"_s));
    ui->lblKeyring->setText(KeyringLine(FKeyring));
    ui->lblPicture->setText(Tr(u"settings.picture"_s));
    ui->cbPictureSource->setItemText(psSecondStream, Tr(u"settings.picture.second"_s));
    ui->cbPictureSource->setItemText(psFirstStream, Tr(u"settings.picture.first"_s));
    ui->cbPictureSource->setItemText(psOtherAddress, Tr(u"settings.picture.other"_s));
    ui->cbPictureSource->setItemText(psSnapshots, Tr(u"settings.picture.snapshots"_s));
    ui->lblPictureInvalid->setText(Tr(u"settings.picture.invalid"_s));
    ui->lblLanguage->setText(Tr(u"settings.language"_s));
    ui->lblPresets->setText(Tr(u"settings.presets"_s));
    ui->btnOk->setText(Tr(u"settings.ok"_s));
    ui->btnCancel->setText(Tr(u"settings.cancel"_s));
    ui->cbLanguage->setItemText(0, Tr(u"language.de"_s));
    ui->cbLanguage->setItemText(1, Tr(u"language.en"_s));
    ui->cbLanguage->setItemText(2, Tr(u"language.pl"_s));
    ui->grpSpeeds->setTitle(Tr(u"settings.speeds"_s));
    ui->lblSpeedSlow->setText(Tr(u"settings.speeds.slow"_s));
    ui->lblSpeedFast->setText(Tr(u"settings.speeds.fast"_s));
    ui->lblSpeedPan->setText(Tr(u"settings.speeds.pan"_s));
    ui->lblSpeedTilt->setText(Tr(u"settings.speeds.tilt"_s));
    ui->lblSpeedZoom->setText(Tr(u"settings.speeds.zoom"_s));
    ui->grpController->setTitle(Tr(u"settings.controller"_s));
    ui->chkControllerEnabled->setText(Tr(u"settings.controller.enabled"_s));
    ui->lblControllerDeadzone->setText(Tr(u"settings.controller.deadzone"_s));
    ui->chkControllerInvertTilt->setText(Tr(u"settings.controller.invert"_s));
    ui->chkControllerActiveOnly->setText(Tr(u"settings.controller.activeonly"_s));
    ui->grpRemote->setTitle(Tr(u"settings.remote"_s));
    ui->lblRemoteAccess->setText(Tr(u"settings.remote.access"_s));
    for (int i = 0; i < int(RemoteAccessKeys.size()); ++i)
        ui->cbRemoteAccess->setItemText(i, Tr(RemoteAccessKeys[i]));
    ui->lblRemotePort->setText(Tr(u"settings.remote.port"_s));
    ui->lblRemoteToken->setText(Tr(u"settings.remote.token"_s));
    ui->btnShowRemoteToken->setText(Tr(u"settings.remote.token.show"_s));
    ui->btnShowRemoteToken->setToolTip(Tr(u"settings.remote.token.show.tip"_s));
    ui->btnCopyRemoteToken->setText(Tr(u"settings.remote.token.copy"_s));
    ui->btnNewRemoteToken->setText(Tr(u"settings.remote.token.new"_s));
    ShowRemoteToken();
    ShowController({});
    for (int i = 0; i < PresetCount; ++i) {
        lblPresetRow[i]->setText(TrFmt(u"settings.preset.row"_s, {i}));
        chkPresetActive[i]->setText(Tr(u"settings.active"_s));
    }
    lblMorePresets->setText(Tr(u"settings.morepresets"_s));
    tblMorePresets->setHorizontalHeaderLabels({Tr(u"settings.morepresets.number"_s),
                                               Tr(u"settings.morepresets.name"_s),
                                               Tr(u"settings.morepresets.shown"_s)});
    ApplyAccessibleNames();
    // Both fields start in one column, clear of the longer caption; captions
    // in larger fonts widen their controls rather than being cut off.
    const int labelWidth =
        std::max({FieldLabelWidth, ui->lblCameraName->sizeHint().width() + CaptionGap,
                  ui->lblCameraHost->sizeHint().width() + CaptionGap,
                  ui->lblCameraUser->sizeHint().width() + CaptionGap,
                  ui->lblCameraPassword->sizeHint().width() + CaptionGap,
                  ui->lblPicture->sizeHint().width() + CaptionGap,
                  ui->lblLanguage->sizeHint().width() + CaptionGap});
    for (QLabel *label : {ui->lblCameraName, ui->lblCameraHost, ui->lblCameraUser,
                          ui->lblCameraPassword, ui->lblPicture, ui->lblLanguage})
        label->setMinimumWidth(labelWidth);
    // The other address in the fields' column, under the choice it belongs to.
    QMargins addressMargins = ui->layPictureAddress->contentsMargins();
    addressMargins.setLeft(ui->layPicture->contentsMargins().left() + labelWidth);
    ui->layPictureAddress->setContentsMargins(addressMargins);
    for (int i = 0; i < PresetCount; ++i) {
        lblPresetRow[i]->setFixedWidth(
            std::max(RowLabelWidth, lblPresetRow[i]->sizeHint().width() + CaptionGap));
        chkPresetActive[i]->setFixedWidth(
            std::max(RowCheckWidth, chkPresetActive[i]->sizeHint().width()));
    }
}

void TFormSettings::ApplyAccessibleNames() {
    // A field beside its caption is named by it, without the colon.
    const std::pair<QLabel *, QWidget *> captioned[] = {
        {ui->lblCameraName, ui->edCameraName},
        {ui->lblCameraHost, ui->edCameraHost},
        {ui->lblCameraUser, ui->edCameraUser},
        {ui->lblCameraPassword, ui->edCameraPassword},
        {ui->lblPicture, ui->cbPictureSource},
        {ui->lblLanguage, ui->cbLanguage},
        {ui->lblControllerDeadzone, ui->edControllerDeadzone},
        {lblMorePresets, tblMorePresets},
        {ui->lblRemoteAccess, ui->cbRemoteAccess},
        {ui->lblRemotePort, ui->edRemotePort},
        {ui->lblRemoteToken, ui->edRemoteToken}};
    for (const auto &[label, field] : captioned)
        field->setAccessibleName(FieldName(label->text()));
    ui->lstCameras->setAccessibleName(Tr(u"settings.cameras"_s));
    ui->edPictureAddress->setAccessibleName(Tr(u"settings.picture.other"_s));
    for (int i = 0; i < PresetCount; ++i) {
        edPresetName[i]->setAccessibleName(TrFmt(u"settings.preset.row.name"_s, {i}));
        chkPresetActive[i]->setAccessibleName(TrFmt(u"settings.preset.row.shown"_s, {i}));
    }
    const std::pair<QSpinBox *, QString> speeds[] = {
        {ui->edPanSlow, u"settings.speeds.pan.slow"_s},
        {ui->edPanFast, u"settings.speeds.pan.fast"_s},
        {ui->edTiltSlow, u"settings.speeds.tilt.slow"_s},
        {ui->edTiltFast, u"settings.speeds.tilt.fast"_s},
        {ui->edZoomSlow, u"settings.speeds.zoom.slow"_s},
        {ui->edZoomFast, u"settings.speeds.zoom.fast"_s}};
    for (const auto &[box, key] : speeds)
        box->setAccessibleName(Tr(key));
    ui->btnShowRemoteToken->setAccessibleName(Tr(u"settings.remote.token.show.name"_s));
    ui->btnCopyRemoteToken->setAccessibleName(Tr(u"settings.remote.token.copy.name"_s));
    // A list's popup is named as the list, rather than by nothing.
    for (QComboBox *list : {ui->cbPictureSource, ui->cbLanguage, ui->cbRemoteAccess})
        list->view()->setAccessibleName(list->accessibleName());
}

void TFormSettings::LoadFromConfig(const TIniFile &config) {
    ui->cbLanguage->setCurrentIndex(CurrentLanguage);
    const TPadSpeeds speeds = ReadPadSpeeds(config);
    ui->edPanSlow->setValue(speeds.Slow.Pan);
    ui->edTiltSlow->setValue(speeds.Slow.Tilt);
    ui->edZoomSlow->setValue(speeds.Slow.Zoom);
    ui->edPanFast->setValue(speeds.Fast.Pan);
    ui->edTiltFast->setValue(speeds.Fast.Tilt);
    ui->edZoomFast->setValue(speeds.Fast.Zoom);
    const TControllerSettings controller = ReadControllerSettings(config);
    ui->chkControllerEnabled->setChecked(controller.Enabled);
    ui->edControllerDeadzone->setValue(controller.Stick.DeadzonePercent);
    ui->chkControllerInvertTilt->setChecked(controller.Stick.InvertTilt);
    ui->chkControllerActiveOnly->setChecked(controller.ActiveWindowOnly);
    const TRemoteSettings remote = ReadRemoteSettings(config);
    ui->edRemotePort->setValue(remote.Port);
    ui->cbRemoteAccess->setCurrentIndex(int(remote.Access));
    cbRemoteAccessChange();
}

TWriteResult
TFormSettings::SaveToConfig(TIniFile &config,
                            const std::function<void(TSettingsBatch &)> &cameraWrites) {
    TLanguage language = CurrentLanguage;
    const auto remote = TRemoteAccess(std::max(0, ui->cbRemoteAccess->currentIndex()));
    // One replacement of the file for the whole dialog: all its values or none.
    const TWriteResult saved = WriteBatch(config, [&](TSettingsBatch &batch) {
        cameraWrites(batch);
        const int selected = ui->cbLanguage->currentIndex();
        if (selected >= 0) {
            language = TLanguage(selected);
            batch.Write(Settings::Language, LanguageToCode(language));
        }
        TControllerSettings controller;
        controller.Enabled = ui->chkControllerEnabled->isChecked();
        controller.Stick.DeadzonePercent = ui->edControllerDeadzone->value();
        controller.Stick.InvertTilt = ui->chkControllerInvertTilt->isChecked();
        controller.ActiveWindowOnly = ui->chkControllerActiveOnly->isChecked();
        WriteControllerSettings(batch, controller);
        WritePadSpeeds(
            batch, {{ui->edPanSlow->value(), ui->edTiltSlow->value(), ui->edZoomSlow->value()},
                    {ui->edPanFast->value(), ui->edTiltFast->value(), ui->edZoomFast->value()}});
        WriteRemoteSettings(batch, {remote, quint16(ui->edRemotePort->value())});
        batch.Flush();
    });
    if (!saved.Ok())
        return saved;
    SetLanguage(language);
    // Switched off, the API needs none; the one made here is left.
    if (remote != TRemoteAccess::Off && FRemoteToken && !FNewRemoteToken.isEmpty())
        FRemoteToken->Take(std::exchange(FNewRemoteToken, {}));
    return saved;
}

void TFormSettings::ShowKeyring(TKeyringState state) {
    FKeyring = state;
    ui->lblKeyring->setText(KeyringLine(state));
    ui->lblKeyring->setVisible(state != TKeyringState::Available);
}

void TFormSettings::SetRemoteToken(TRemoteToken *token) {
    if (FRemoteToken)
        disconnect(FRemoteToken, nullptr, this, nullptr);
    FRemoteToken = token;
    FNewRemoteToken.clear();
    if (token)
        connect(token, &TRemoteToken::Changed, this, &TFormSettings::ShowRemoteToken);
    cbRemoteAccessChange();
}

void TFormSettings::cbRemoteAccessChange() {
    // Switched on, the token is asked for: nothing is read while the API stays off.
    if (FRemoteToken && ui->cbRemoteAccess->currentIndex() != int(TRemoteAccess::Off))
        FRemoteToken->Load(false);
    ShowRemoteToken();
}

void TFormSettings::btnNewRemoteTokenClick() {
    FNewRemoteToken = NewRemoteToken();
    ShowRemoteToken();
}

QByteArray TFormSettings::ShownRemoteToken() const {
    if (!FNewRemoteToken.isEmpty())
        return FNewRemoteToken;
    return FRemoteToken ? FRemoteToken->Token() : QByteArray();
}

void TFormSettings::ShowRemoteToken() {
    const bool on = ui->cbRemoteAccess->currentIndex() > int(TRemoteAccess::Off);
    const bool loaded = FRemoteToken && FRemoteToken->Loaded();
    const QByteArray kept = FRemoteToken ? FRemoteToken->Token() : QByteArray();
    // Switched on for the first time: one to copy before OK.
    if (on && loaded && kept.isEmpty() && FNewRemoteToken.isEmpty())
        FNewRemoteToken = NewRemoteToken();
    const QByteArray shown = on ? ShownRemoteToken() : QByteArray();
    ui->edRemotePort->setEnabled(on);
    ui->edRemoteToken->setText(QString::fromLatin1(shown));
    // Its start in view rather than its end.
    ui->edRemoteToken->setCursorPosition(0);
    for (QWidget *control : std::initializer_list<QWidget *>{
             ui->edRemoteToken, ui->btnShowRemoteToken, ui->btnCopyRemoteToken})
        control->setEnabled(!shown.isEmpty());
    ui->btnNewRemoteToken->setEnabled(on && loaded);

    QString note;
    if (on && FRemoteToken) {
        const std::optional<TKeyringState> keyring = FRemoteToken->KeyringState();
        if (!loaded)
            note = Tr(u"settings.remote.token.loading"_s);
        else if (!FNewRemoteToken.isEmpty() && !kept.isEmpty())
            note = Tr(u"settings.remote.token.replaced"_s);
        else if (FRemoteToken->Kept() != true && keyring && *keyring != TKeyringState::Available)
            note = RemoteKeyringLine(*keyring);
    }
    ui->lblRemoteTokenNote->setText(note);
    ui->lblRemoteTokenNote->setVisible(!note.isEmpty());
}

void TFormSettings::SetCameras(const QList<TCameraEntry> &cameras, int selected) {
    FCameras.clear();
    for (qsizetype i = 0; i < cameras.size(); ++i) {
        FCameras.append(AsShown(cameras[i]));
        FCameras.last().Origin = int(i);
        FCameras.last().PictureChoice =
            ReadPictureChoice(cameras[i].Config.Picture, cameras[i].Config.Host);
    }
    // The dialog always edits one camera at least.
    if (FCameras.isEmpty())
        FCameras.append(NewCamera());
    FShown = -1;
    {
        const QSignalBlocker blocker(ui->lstCameras);
        ui->lstCameras->clear();
        for (qsizetype i = 0; i < FCameras.size(); ++i)
            ui->lstCameras->addItem(QString());
    }
    ShowCamera(std::clamp(selected, 0, int(FCameras.size()) - 1));
}

QList<TCameraEntry> TFormSettings::Cameras() const {
    QList<TCameraEntry> cameras = FCameras;
    cameras[FShown] = ShownCamera();
    for (TCameraEntry &camera : cameras) {
        camera.Config.Name = camera.Config.Name.trimmed();
        // A pasted URL leaves only its host and port.
        camera.Config.Host = ReducedCameraHost(camera.Config.Host);
        camera.Config.User = camera.Config.User.trimmed();
        camera.Config.Picture = PictureAddressOf(camera.PictureChoice, camera.Config.Host);
    }
    return cameras;
}

int TFormSettings::SelectedCamera() const {
    return FShown;
}

void TFormSettings::btnOkClick() {
    const QList<TCameraEntry> cameras = Cameras();
    // The first camera no command could reach or whose picture could not
    // open, with its address to correct.
    for (qsizetype i = 0; i < cameras.size(); ++i) {
        const TCameraConfig &config = cameras[i].Config;
        if (!CameraUrlHost(config.Host)) {
            ShowInvalid(int(i), ui->panHostInvalid, ui->edCameraHost);
            return;
        }
        // One written into the file by hand, which the window opens all the same, may stay.
        const bool kept = !config.Picture.isEmpty() && config.Picture == FCameras[i].Config.Picture;
        if (cameras[i].PictureChoice.Source == psOtherAddress && !kept &&
            !IsRtspAddress(config.Picture)) {
            ShowInvalid(int(i), ui->panPictureInvalid, ui->edPictureAddress);
            return;
        }
    }
    done(mrOk);
}

void TFormSettings::ShowInvalid(int row, QWidget *note, QLineEdit *field) {
    if (row != FShown)
        lstCamerasRowChange(row);
    note->show();
    field->setFocus();
    field->selectAll();
    ui->sbSettings->ensureWidgetVisible(field);
}

void TFormSettings::cbPictureSourceChange(int index) {
    // Only then: a row of its own always would not leave the dialog room on a 1080-pixel screen.
    ui->panPictureAddress->setVisible(index == psOtherAddress);
    ui->panPictureInvalid->hide();
}

void TFormSettings::lstCamerasRowChange(int row) {
    if (row < 0)
        return;
    FCameras[FShown] = ShownCamera();
    ShowCamera(row);
}

void TFormSettings::btnCameraAddClick() {
    FCameras[FShown] = ShownCamera();
    FCameras.append(NewCamera());
    {
        const QSignalBlocker blocker(ui->lstCameras);
        ui->lstCameras->addItem(QString());
    }
    ShowCamera(int(FCameras.size()) - 1);
    ui->edCameraName->setFocus();
}

void TFormSettings::btnCameraRemoveClick() {
    const int row = FShown;
    FCameras.removeAt(row);
    {
        const QSignalBlocker blocker(ui->lstCameras);
        delete ui->lstCameras->takeItem(ui->lstCameras->count() - 1);
    }
    // The one below moves up into its place; the last one leaves its upper neighbour.
    ShowCamera(std::min(row, int(FCameras.size()) - 1));
}

void TFormSettings::MoveShownCamera(int step) {
    const int row = FShown + step;
    FCameras[FShown] = ShownCamera();
    FCameras.move(FShown, row);
    ShowCamera(row);
}

TCameraEntry TFormSettings::ShownCamera() const {
    TCameraEntry camera = FCameras[FShown];
    camera.Config.Name = ui->edCameraName->text();
    camera.Config.Host = ui->edCameraHost->text();
    camera.Config.User = ui->edCameraUser->text();
    camera.Password = ui->edCameraPassword->text();
    camera.PictureChoice = {TPictureSource(ui->cbPictureSource->currentIndex()),
                            ui->edPictureAddress->text()};
    for (int i = 0; i < PresetCount; ++i)
        camera.Config.Presets[i] = {edPresetName[i]->text(), chkPresetActive[i]->isChecked()};
    camera.Config.MorePresets.clear();
    for (int row = 0; row < tblMorePresets->rowCount(); ++row) {
        const QString name = tblMorePresets->item(row, MoreNameColumn)->text();
        const bool shown = tblMorePresets->item(row, MoreShownColumn)->checkState() == Qt::Checked;
        if (!name.isEmpty() || shown)
            camera.Config.MorePresets.insert(
                tblMorePresets->item(row, MoreNumberColumn)->text().toInt(), {name, shown});
    }
    return camera;
}

void TFormSettings::ShowCamera(int row) {
    FShown = row;
    {
        const QSignalBlocker blocker(ui->lstCameras);
        ui->lstCameras->setCurrentRow(row);
    }
    const TCameraEntry &camera = FCameras[row];
    ui->edCameraName->setText(camera.Config.Name);
    FAddress->TakesLogin = false;
    ui->edCameraHost->setText(camera.Config.Host);
    FAddress->TakesLogin = true;
    ui->edCameraUser->setText(camera.Config.User);
    ui->edCameraPassword->setText(camera.Password);
    ui->cbPictureSource->setCurrentIndex(camera.PictureChoice.Source);
    ui->edPictureAddress->setText(camera.PictureChoice.Address);
    cbPictureSourceChange(camera.PictureChoice.Source);
    for (int i = 0; i < PresetCount; ++i) {
        edPresetName[i]->setText(camera.Config.Presets[i].Name);
        chkPresetActive[i]->setChecked(camera.Config.Presets[i].Enabled);
    }
    for (int row = 0; row < tblMorePresets->rowCount(); ++row) {
        const TPresetConfig preset = camera.Config.MorePresets.value(
            tblMorePresets->item(row, MoreNumberColumn)->text().toInt(), {QString(), false});
        tblMorePresets->item(row, MoreNameColumn)->setText(preset.Name);
        tblMorePresets->item(row, MoreShownColumn)
            ->setCheckState(preset.Enabled ? Qt::Checked : Qt::Unchecked);
    }
    ui->panHostInvalid->hide();
    ShowCameraCaptions();
    ShowCameraButtons();
}

void TFormSettings::TakeLogin(const TAddressLogin &login) {
    ui->edCameraUser->setText(login.User);
    if (login.Password) {
        ui->edCameraPassword->setText(*login.Password);
        FCameras[FShown].PasswordEdited = true;
    }
}

void TFormSettings::ShowCameraCaptions() {
    for (int i = 0; i < ui->lstCameras->count(); ++i) {
        const QString name =
            (i == FShown ? ui->edCameraName->text() : FCameras[i].Config.Name).trimmed();
        ui->lstCameras->item(i)->setText(name.isEmpty() ? DefaultCameraName(i) : name);
    }
    ui->edCameraName->setPlaceholderText(DefaultCameraName(FShown));
}

void TFormSettings::ShowCameraButtons() {
    const int count = int(FCameras.size());
    ui->btnCameraAdd->setEnabled(count < MaxCameras);
    ui->btnCameraRemove->setEnabled(count > 1);
    ui->btnCameraUp->setEnabled(FShown > 0);
    ui->btnCameraDown->setEnabled(FShown < count - 1);
}

void TFormSettings::ShowController(const TControllerState &state) {
    if (!state.Connected) {
        ui->lblControllerName->setText(Tr(u"settings.controller.none"_s));
        ui->lblControllerStick->clear();
        return;
    }
    ui->lblControllerName->setText(state.Name);
    ui->lblControllerStick->setText(
        TrFmt(u"settings.controller.stick"_s,
              {int(std::lround(state.X * 100)), int(std::lround(-state.Y * 100)),
               int(std::lround(state.Zoom * 100))}));
}
