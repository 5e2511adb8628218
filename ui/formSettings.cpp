#include "formSettings.h"

#include "cameraconfig.h"
#include "camerahost.h"
#include "config.h"
#include "i18n.h"
#include "inifile.h"
#include "initext.h"
#include "padspeeds.h"
#include "stickcontrol.h"
#include "ui_formSettings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QValidator>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

const int RowHeight = 28;
const int RowLabelWidth = 80;
const int RowCheckWidth = 70;
const int NameMargin = 2;
// Where the host and language fields begin, as long as their labels fit.
const int FieldLabelWidth = 136;
const int CaptionGap = 6;

// The frame of the given size, centred over the owner's and moved the least
// distance into the available area; no larger than that area.
QRect DialogFrame(QSize size, const QRect &owner, const QRect &available) {
    QRect frame(QPoint(), size.boundedTo(available.size()));
    frame.moveCenter(owner.center());
    frame.moveLeft(std::clamp(frame.left(), available.left(),
                              available.left() + available.width() - frame.width()));
    frame.moveTop(std::clamp(frame.top(), available.top(),
                             available.top() + available.height() - frame.height()));
    return frame;
}

void SetRange(QSpinBox *box, TSpeedRange range) {
    box->setRange(range.Min, range.Max);
}

// A pasted line break becomes one space, as the file would store it: a value is one line.
class TOneLineValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override {
        const QString line = IniValue(input);
        if (line != input) {
            pos = int(std::min(IniValue(QStringView(input).first(pos)).size(), line.size()));
            input = line;
        }
        return Acceptable;
    }
};

} // namespace

TFormSettings::TFormSettings(QWidget *owner)
    : QDialog(owner)
    , ui(std::make_unique<Ui::TFormSettings>()) {
    ui->setupUi(this);
    ui->edCameraHost->setValidator(new TOneLineValidator(this));
    ui->edCameraUser->setValidator(ui->edCameraHost->validator());
    ui->edCameraPassword->setValidator(ui->edCameraHost->validator());
    // Shown only while the button is held, so it is never left readable.
    connect(ui->btnShowPassword, &QToolButton::pressed, this,
            [this] { ui->edCameraPassword->setEchoMode(QLineEdit::Normal); });
    connect(ui->btnShowPassword, &QToolButton::released, this,
            [this] { ui->edCameraPassword->setEchoMode(QLineEdit::Password); });
    connect(ui->edCameraPassword, &QLineEdit::textEdited, this, [this] { FPasswordEdited = true; });
    connect(ui->edCameraUser, &QLineEdit::textChanged, this, [this](const QString &user) {
        if (!user.trimmed().isEmpty())
            emit LoginWanted();
    });
    connect(ui->btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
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
    // and on its monitor whole, OK and Cancel included: what does not fit
    // scrolls above them.
    const QWidget *owner = parentWidget() ? parentWidget()->window() : this;
    const QScreen *current = owner->screen();
    if (!current)
        return;
    const QRect available = current->availableGeometry();
    const QSize frameExtra = frameGeometry().size() - size();
    QSize wanted(std::max({width(), ui->sbSettingsContents->sizeHint().width(),
                           ui->panButtons->sizeHint().width()}),
                 ui->sbSettingsContents->sizeHint().height() + ui->panButtons->sizeHint().height());
    if (wanted.height() + frameExtra.height() > available.height())
        wanted.rwidth() += ui->sbSettings->verticalScrollBar()->sizeHint().width();
    const QRect frame = DialogFrame(wanted + frameExtra, owner->frameGeometry(), available);
    resize(frame.size() - frameExtra);
    move(frame.topLeft());
}

void TFormSettings::FormCreate() {
    BuildPresetRows();
    ApplyLanguage();
}

void TFormSettings::BuildPresetRows() {
    QWidget *area = ui->panPresetRows;
    QWidget *previous = ui->cbLanguage;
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
        edPresetName[i]->setValidator(ui->edCameraHost->validator());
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
    setTabOrder(previous, ui->edPanSlow);
    for (QSpinBox *box : {ui->edPanSlow, ui->edPanFast})
        SetRange(box, PanSpeedRange);
    for (QSpinBox *box : {ui->edTiltSlow, ui->edTiltFast})
        SetRange(box, TiltSpeedRange);
    for (QSpinBox *box : {ui->edZoomSlow, ui->edZoomFast})
        SetRange(box, ZoomSpeedRange);
}

void TFormSettings::ApplyLanguage() {
    setWindowTitle(Tr(u"settings.title"_s));
    ui->lblCameraHost->setText(Tr(u"settings.hostname"_s));
    ui->lblCameraUser->setText(Tr(u"settings.user"_s));
    ui->lblCameraPassword->setText(Tr(u"settings.password"_s));
    ui->btnShowPassword->setText(Tr(u"settings.password.show"_s));
    ui->btnShowPassword->setToolTip(Tr(u"settings.password.show.tip"_s));
    ui->lblKeyring->setText(Tr(u"settings.keyring.missing"_s));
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
    ShowController({});
    for (int i = 0; i < PresetCount; ++i) {
        lblPresetRow[i]->setText(TrFmt(u"settings.preset.row"_s, {i}));
        chkPresetActive[i]->setText(Tr(u"settings.active"_s));
    }
    // Both fields start in one column, clear of the longer caption; captions
    // in larger fonts widen their controls rather than being cut off.
    const int labelWidth =
        std::max({FieldLabelWidth, ui->lblCameraHost->sizeHint().width() + CaptionGap,
                  ui->lblCameraUser->sizeHint().width() + CaptionGap,
                  ui->lblCameraPassword->sizeHint().width() + CaptionGap,
                  ui->lblLanguage->sizeHint().width() + CaptionGap});
    for (QLabel *label :
         {ui->lblCameraHost, ui->lblCameraUser, ui->lblCameraPassword, ui->lblLanguage})
        label->setMinimumWidth(labelWidth);
    for (int i = 0; i < PresetCount; ++i) {
        lblPresetRow[i]->setFixedWidth(
            std::max(RowLabelWidth, lblPresetRow[i]->sizeHint().width() + CaptionGap));
        chkPresetActive[i]->setFixedWidth(
            std::max(RowCheckWidth, chkPresetActive[i]->sizeHint().width()));
    }
}

void TFormSettings::LoadFromConfig(const TIniFile &config) {
    ui->edCameraHost->setText(config.ReadString(u"camera"_s, u"host"_s, DefaultCameraHost));
    ui->edCameraUser->setText(ReadCameraUser(config, 1));
    ui->cbLanguage->setCurrentIndex(CurrentLanguage);
    for (int i = 0; i < PresetCount; ++i) {
        const QString section = PresetSection(i);
        edPresetName[i]->setText(PresetDisplayName(
            i, config.ReadString(section, u"name"_s, TrFmt(u"main.preset.default"_s, {i}))));
        chkPresetActive[i]->setChecked(config.ReadBool(section, u"enabled"_s, true));
    }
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
}

TWriteResult TFormSettings::SaveToConfig(TIniFile &config) {
    TLanguage language = CurrentLanguage;
    // One replacement of the file for the whole dialog: all its values or none.
    // Inside it every write succeeds; the batch tells.
    const TWriteResult saved = config.Update([&] {
        (void)config.WriteString(u"camera"_s, u"host"_s, CameraHost());
        (void)WriteCameraUser(config, 1, CameraUser());
        const int selected = ui->cbLanguage->currentIndex();
        if (selected >= 0) {
            language = TLanguage(selected);
            (void)config.WriteString(u"ui"_s, u"language"_s, LanguageToCode(language));
        }
        for (int i = 0; i < PresetCount; ++i) {
            const QString section = PresetSection(i);
            (void)config.WriteString(section, u"name"_s, edPresetName[i]->text());
            (void)config.WriteBool(section, u"enabled"_s, chkPresetActive[i]->isChecked());
        }
        TControllerSettings controller;
        controller.Enabled = ui->chkControllerEnabled->isChecked();
        controller.Stick.DeadzonePercent = ui->edControllerDeadzone->value();
        controller.Stick.InvertTilt = ui->chkControllerInvertTilt->isChecked();
        controller.ActiveWindowOnly = ui->chkControllerActiveOnly->isChecked();
        (void)WriteControllerSettings(config, controller);
        (void)WritePadSpeeds(
            config, {{ui->edPanSlow->value(), ui->edTiltSlow->value(), ui->edZoomSlow->value()},
                     {ui->edPanFast->value(), ui->edTiltFast->value(), ui->edZoomFast->value()}});
        (void)config.Flush();
    });
    if (saved.Ok())
        SetLanguage(language);
    return saved;
}

void TFormSettings::SetPassword(const QString &password) {
    ui->edCameraPassword->setText(password);
    FPasswordEdited = false;
}

void TFormSettings::ShowKeyring(bool available) {
    ui->lblKeyring->setVisible(!available);
}

QString TFormSettings::CameraHost() const {
    // A pasted URL leaves only its host and port.
    return ReducedCameraHost(ui->edCameraHost->text());
}

QString TFormSettings::CameraUser() const {
    return ui->edCameraUser->text().trimmed();
}

QString TFormSettings::Password() const {
    return ui->edCameraPassword->text();
}

bool TFormSettings::PasswordEdited() const {
    return FPasswordEdited;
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
