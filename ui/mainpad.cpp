#include "mainpad.h"

#include "application.h"
#include "i18n.h"
#include "layouts.h"
#include "padbutton.h"
#include "padimages.h"
#include "steering.h"
#include "ui_formMain.h"

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// The smallest pad button still takes a fingertip.
const QSize PadButtonMinimum(40, 40);

} // namespace

void LayOutPad(Ui::TMainForm &form) {
    auto *pad = new TSquareGridLayout(form.panPad);
    pad->setContentsMargins(0, 0, 0, 0);
    // Three rows of the pad: the arrows around Home, the zoom and the focus beside them.
    TPadButton *const placed[3][5] = {
        {form.btnMoveLeftUp, form.btnMoveUp, form.btnMoveRightUp, form.btnZoomIn,
         form.btnFocusNear},
        {form.btnMoveLeft, nullptr, form.btnMoveRight, nullptr, nullptr},
        {form.btnMoveLeftDown, form.btnMoveDown, form.btnMoveRightDown, form.btnZoomOut,
         form.btnFocusFar}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 5; ++column)
            if (TPadButton *button = placed[row][column])
                pad->addWidget(button, row, column);
    pad->addWidget(form.btnHome, 1, 1);
    for (QPushButton *button : form.panPad->findChildren<QPushButton *>()) {
        button->setMinimumSize(PadButtonMinimum);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
}

void ConnectPad(Ui::TMainForm &form, QObject *context, TSteering &steering) {
    const std::pair<TPadButton *, TPadImage> images[] = {
        {form.btnMoveLeftUp, TPadImage::LeftUp},   {form.btnMoveUp, TPadImage::Up},
        {form.btnMoveRightUp, TPadImage::RightUp}, {form.btnMoveLeft, TPadImage::Left},
        {form.btnMoveRight, TPadImage::Right},     {form.btnMoveLeftDown, TPadImage::LeftDown},
        {form.btnMoveDown, TPadImage::Down},       {form.btnMoveRightDown, TPadImage::RightDown},
        {form.btnZoomIn, TPadImage::ZoomIn},       {form.btnZoomOut, TPadImage::ZoomOut},
        {form.btnFocusNear, TPadImage::FocusNear}, {form.btnFocusFar, TPadImage::FocusFar}};
    for (const auto &[button, image] : images)
        button->setIcon(PadIcon(image));
    form.btnHome->setIcon(PadIcon(TPadImage::Home));
    struct TPadMotion {
        TPadButton *Button;
        TMotionCode Code;
    };
    const TPadMotion motions[] = {{form.btnMoveUp, PanTiltUp},
                                  {form.btnMoveDown, PanTiltDown},
                                  {form.btnMoveLeft, PanTiltLeft},
                                  {form.btnMoveRight, PanTiltRight},
                                  {form.btnMoveLeftUp, PanTiltLeftUp},
                                  {form.btnMoveRightUp, PanTiltRightUp},
                                  {form.btnMoveLeftDown, PanTiltLeftDown},
                                  {form.btnMoveRightDown, PanTiltRightDown},
                                  {form.btnZoomIn, ZoomIn},
                                  {form.btnZoomOut, ZoomOut},
                                  {form.btnFocusNear, FocusNear},
                                  {form.btnFocusFar, FocusFar}};
    for (const TPadMotion &motion : motions) {
        QObject::connect(motion.Button, &TPadButton::mouseDown, context,
                         Guarded([&steering, motion](TPadButton *, Qt::MouseButton button) {
                             steering.Press({THeldInput::Mouse, quint32(button)}, motion.Code);
                         }));
        QObject::connect(motion.Button, &TPadButton::mouseUp, context,
                         Guarded([&steering](TPadButton *, Qt::MouseButton button) {
                             steering.Release({THeldInput::Mouse, quint32(button)});
                         }));
        QObject::connect(motion.Button, &TPadButton::keyDown, context,
                         Guarded([&steering, motion](TPadButton *, int key) {
                             steering.Press({THeldInput::PadKey, quint32(key)}, motion.Code);
                         }));
        QObject::connect(motion.Button, &TPadButton::keyUp, context,
                         Guarded([&steering](TPadButton *, int key) {
                             steering.Release({THeldInput::PadKey, quint32(key)});
                         }));
    }
}

void NamePad(Ui::TMainForm &form) {
    // Each pad button: its action, its keypad key and, for the four main
    // directions, the arrow key with Ctrl.
    struct TPadText {
        QPushButton *Button;
        const char16_t *Action;
        const char16_t *Key;
        const char16_t *Arrow;
    };
    const TPadText pad[] = {{form.btnMoveUp, u"main.pad.up", u"8", u"\u2191"},
                            {form.btnMoveDown, u"main.pad.down", u"2", u"\u2193"},
                            {form.btnMoveLeft, u"main.pad.left", u"4", u"\u2190"},
                            {form.btnMoveRight, u"main.pad.right", u"6", u"\u2192"},
                            {form.btnMoveLeftUp, u"main.pad.leftup", u"7", nullptr},
                            {form.btnMoveRightUp, u"main.pad.rightup", u"9", nullptr},
                            {form.btnMoveLeftDown, u"main.pad.leftdown", u"1", nullptr},
                            {form.btnMoveRightDown, u"main.pad.rightdown", u"3", nullptr},
                            {form.btnZoomIn, u"main.pad.zoomin", u"+", nullptr},
                            {form.btnZoomOut, u"main.pad.zoomout", u"-", nullptr},
                            {form.btnFocusNear, u"main.pad.focusnear", u"*", nullptr},
                            {form.btnFocusFar, u"main.pad.focusfar", u"/", nullptr},
                            {form.btnHome, u"main.pad.home", u"5", nullptr}};
    for (const TPadText &text : pad) {
        const QString action = Tr(QString::fromUtf16(text.Action));
        const QString key = QString::fromUtf16(text.Key);
        text.Button->setAccessibleName(action);
        text.Button->setToolTip(text.Arrow ? TrFmt(u"main.pad.tip.ctrl"_s,
                                                   {action, key, QString::fromUtf16(text.Arrow)})
                                           : TrFmt(u"main.pad.tip"_s, {action, key}));
    }
}
