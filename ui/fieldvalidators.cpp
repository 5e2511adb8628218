#include "fieldvalidators.h"

#include "initext.h"

#include <algorithm>

QValidator::State TOneLineValidator::validate(QString &input, int &pos) const {
    const QString line = IniValue(input);
    if (line != input) {
        pos = int(std::min(IniValue(QStringView(input).first(pos)).size(), line.size()));
        input = line;
    }
    return Acceptable;
}

QValidator::State TCameraAddressValidator::validate(QString &input, int &pos) const {
    TOneLineValidator::validate(input, pos);
    if (TakesLogin && input != FAccepted) {
        if (const std::optional<TAddressLogin> login = TakeAddressLogin(input)) {
            input = login->Address;
            pos = int(input.size());
            emit LoginTaken(*login);
        }
    }
    FAccepted = input;
    return Acceptable;
}
