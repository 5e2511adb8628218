#pragma once

#include "simauth.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <QSize>

#include <chrono>
#include <optional>
#include <variant>

class QCommandLineParser;

namespace camsim {

// What the simulator does wrong on purpose, for demos and tests.
struct Faults {
    std::chrono::milliseconds latency{0}; // before each camera request is handled
    int status = 0;                       // non-zero: every camera request gets it
    bool drop = false;                    // read camera requests, never answer
};

// A non-loopback address is bound only when the user named it.
enum class Exposure { LoopbackOnly, AsGiven };

struct SimOptions {
    QHostAddress address{QStringLiteral("127.0.0.1")};
    quint16 port = 8080;
    Exposure exposure = Exposure::LoopbackOnly;
    Faults faults;
    AuthOptions auth;
    bool headless = false;
    bool snapshot = true;            // serve /snapshot.jpg
    bool stream = true;              // serve the view over RTSP
    std::optional<quint16> rtspPort; // none: the camera's 554, or a free one
    // Client size of a window to leave room for on the window's right.
    std::optional<QSize> beside;
};

// Declares the options on parser and reads arguments (program name first).
// Gives the options, or the message for a wrong command line; --help and
// --version are left for the caller to look up in parser.
std::variant<SimOptions, QString> parseArguments(QCommandLineParser &parser,
                                                 const QStringList &arguments);

} // namespace camsim
