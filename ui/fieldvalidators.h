#pragma once

#include "addresslogin.h"

#include <QValidator>

// A pasted line break becomes one space, as the file would store it: a value is one line.
class TOneLineValidator : public QValidator {
    Q_OBJECT

public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override;
};

// The camera address field's: a login typed or pasted with the address is
// taken out before the text lands in the field, so that the password is
// neither shown nor kept in the field's undo history, and handed on.
class TCameraAddressValidator : public TOneLineValidator {
    Q_OBJECT

public:
    using TOneLineValidator::TOneLineValidator;

    State validate(QString &input, int &pos) const override;

    // Off while the dialog shows an address as it was stored, which stays as it is.
    bool TakesLogin = true;

signals:
    void LoginTaken(const TAddressLogin &login) const;

private:
    // The field validates its text again, unchanged, on Return and when it
    // loses the focus: that text was seen and is not taken apart once more.
    mutable QString FAccepted;
};
