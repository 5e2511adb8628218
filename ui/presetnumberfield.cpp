#include "presetnumberfield.h"

#include "i18n.h"
#include "presetnumbers.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpressionValidator>

using namespace Qt::Literals::StringLiterals;

QString PresetNumberRefusal(int number, bool shown) {
    if (IsReservedPreset(number))
        return Tr(u"main.presetnumber.reserved"_s);
    return shown ? QString() : TrFmt(u"main.presetnumber.nobutton"_s, {number});
}

TPresetNumberField::TPresetNumberField(QWidget *parent)
    : QLineEdit(parent) {
    setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,3}"_s), this));
    hide();
    connect(this, &QLineEdit::returnPressed, this, &TPresetNumberField::Entered);
}

void TPresetNumberField::Open() {
    clear();
    setPlaceholderText(Tr(u"main.presetnumber"_s));
    setToolTip(placeholderText());
    show();
    setFocus(Qt::ShortcutFocusReason);
}

void TPresetNumberField::Refuse(const QString &reason) {
    clear();
    setPlaceholderText(reason);
    setToolTip(reason);
}

void TPresetNumberField::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TPresetNumberField::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    // Its own context menu takes the focus for a moment only.
    if (event->reason() != Qt::PopupFocusReason)
        hide();
}

void TPresetNumberField::Entered() {
    if (!text().isEmpty())
        emit Wanted(text().toInt());
}
