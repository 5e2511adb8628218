#pragma once

#include <QString>

#include <optional>

// A login written into a camera address, as a browser's address bar has it:
// "http://user:password@host:port/".
struct TAddressLogin {
    QString Address;                 // the scheme, host and port, without the login
    QString User;                    // percent-decoded
    std::optional<QString> Password; // percent-decoded; none without a ":" after the user
};

// The login taken out of a text typed or pasted into the address field: the
// part of the authority (after "scheme://", up to the first "/", "?" or "#")
// up to its last "@". nullopt for a text without one.
std::optional<TAddressLogin> TakeAddressLogin(const QString &text);
