/*
 * Turns the simulator's command line into SimOptions, or into one message about the first thing
 * found wrong with it. Every option is declared on the caller's parser, so after parsing the
 * caller can still look up --help and --version there. Numbers go through integer, which checks an
 * inclusive range. Options that depend on one another are read in an order where the option they
 * depend on is already known: --auth before --nonce-uses, --no-stream before --rtsp-port and
 * --headless before --beside.
 */
#include "simoptions.h"

#include <QCommandLineParser>
#include <QStringList>

#include <optional>

using namespace Qt::StringLiterals;

namespace camsim {

namespace {

// Unreadable and out-of-range text both give nullopt, so each caller needs one message:
// integer("70000", 0, 65535) fails, while integer("0", 0, 65535) gives 0.
std::optional<int> integer(const QString &text, int low, int high) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

std::variant<SimOptions, QString> parseArguments(QCommandLineParser &parser,
                                                 const QStringList &arguments) {
    // The default text 8080 means value(port) always has something to read, so the range check
    // below also covers a missing --port.
    const QCommandLineOption port(u"port"_s, u"TCP port to serve on; 0 picks a free one."_s, u"N"_s,
                                  u"8080"_s);
    const QCommandLineOption listen(
        u"listen"_s, u"Numeric address to serve on instead of 127.0.0.1."_s, u"ADDRESS"_s);
    const QCommandLineOption latency(
        u"latency-ms"_s, u"Wait N ms before handling each camera request."_s, u"N"_s, u"0"_s);
    const QCommandLineOption status(u"status"_s, u"Answer every camera request with status N."_s,
                                    u"N"_s);
    const QCommandLineOption drop(u"drop"_s, u"Accept camera requests and never answer."_s);
    const QCommandLineOption user(
        u"user"_s, u"Ask every CGI request for credentials of this user."_s, u"NAME"_s);
    const QCommandLineOption password(u"password"_s, u"The password for --user."_s, u"PW"_s);
    const QCommandLineOption auth(
        u"auth"_s, u"How to ask: digest (the default), digest-sha256 or basic."_s, u"SCHEME"_s);
    const QCommandLineOption nonceUses(
        u"nonce-uses"_s, u"Let a Digest nonce go stale after N accepted requests."_s, u"N"_s);
    const QCommandLineOption rtspPort(
        u"rtsp-port"_s,
        u"TCP port for the RTSP video streams; 0 picks a free one. Without it 554, or a free "
        "one when 554 cannot be had."_s,
        u"N"_s);
    const QCommandLineOption noStream(u"no-stream"_s, u"Serve no RTSP video streams."_s);
    const QCommandLineOption headless(u"headless"_s, u"Run without a window."_s);
    const QCommandLineOption noSnapshot(u"no-snapshot"_s, u"Answer /snapshot.jpg with 404."_s);
    const QCommandLineOption beside(
        u"beside"_s,
        u"Place the window on the primary screen leaving room on its right for a window of "
        "WIDTHxHEIGHT, and print where that one goes."_s,
        u"WIDTHxHEIGHT"_s);

    parser.setApplicationDescription(
        u"Simulated pan-tilt-zoom camera serving the HTTP-CGI command set."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({port, listen, latency, status, drop, user, password, auth, nonceUses,
                       rtspPort, noStream, headless, noSnapshot, beside});
    // parse reports unknown options and missing values but does not act on --help or --version;
    // the caller checks those on parser.
    if (!parser.parse(arguments))
        return parser.errorText();
    if (!parser.positionalArguments().isEmpty())
        return u"Unexpected argument: %1"_s.arg(parser.positionalArguments().constFirst());

    SimOptions options;
    const auto portValue = integer(parser.value(port), 0, 65535);
    if (!portValue)
        return u"--port needs a number from 0 to 65535."_s;
    options.port = static_cast<quint16>(*portValue);

    if (parser.isSet(listen)) {
        // Numeric only: a host name would need a lookup.
        if (!options.address.setAddress(parser.value(listen)))
            return u"--listen needs a numeric IPv4 or IPv6 address."_s;
        options.exposure = Exposure::AsGiven;
    }

    // The default text 0 means no wait; 600000 ms caps the latency at ten minutes.
    const auto latencyValue = integer(parser.value(latency), 0, 600000);
    if (!latencyValue)
        return u"--latency-ms needs a number from 0 to 600000."_s;
    options.faults.latency = std::chrono::milliseconds(*latencyValue);

    // Without --status, faults.status stays 0, which answerCamera reads as no forced status.
    if (parser.isSet(status)) {
        const auto statusValue = integer(parser.value(status), 100, 599);
        if (!statusValue)
            return u"--status needs an HTTP status from 100 to 599."_s;
        options.faults.status = *statusValue;
    }
    options.faults.drop = parser.isSet(drop);

    // Never echo the values: one of them is a password.
    if (parser.isSet(user) != parser.isSet(password))
        return u"--user and --password go together."_s;
    // An empty --password is accepted but an empty --user is not, because an empty user means no
    // credentials are asked for at all.
    if (parser.isSet(user)) {
        options.auth.user = parser.value(user);
        options.auth.password = parser.value(password);
        if (options.auth.user.isEmpty())
            return u"--user needs a name."_s;
    } else if (parser.isSet(auth) || parser.isSet(nonceUses)) {
        // With no user there is nothing for --auth or --nonce-uses to act on, so they are refused
        // rather than ignored.
        return u"--auth and --nonce-uses need --user and --password."_s;
    }
    if (parser.isSet(auth)) {
        const QString scheme = parser.value(auth);
        // Names match exactly and are case-sensitive; without --auth the scheme stays Digest.
        if (scheme == u"digest")
            options.auth.scheme = AuthScheme::Digest;
        else if (scheme == u"digest-sha256")
            options.auth.scheme = AuthScheme::DigestSha256;
        else if (scheme == u"basic")
            options.auth.scheme = AuthScheme::Basic;
        else
            return u"--auth needs digest, digest-sha256 or basic."_s;
    }
    if (parser.isSet(nonceUses)) {
        const auto uses = integer(parser.value(nonceUses), 1, 1000000);
        if (!uses)
            return u"--nonce-uses needs a number from 1 to 1000000."_s;
        // Relies on the --auth block above having already set the scheme, whatever order the
        // options were given in.
        if (options.auth.scheme == AuthScheme::Basic)
            return u"--nonce-uses is for Digest; Basic has no nonce."_s;
        options.auth.nonceUses = *uses;
    }
    options.stream = !parser.isSet(noStream);
    // Read after --no-stream so the two can be reported as contradicting; without --rtsp-port,
    // rtspPort stays empty.
    if (parser.isSet(rtspPort)) {
        const auto value = integer(parser.value(rtspPort), 0, 65535);
        if (!value)
            return u"--rtsp-port needs a number from 0 to 65535."_s;
        if (!options.stream)
            return u"--rtsp-port and --no-stream contradict each other."_s;
        options.rtspPort = static_cast<quint16>(*value);
    }
    options.headless = parser.isSet(headless);
    options.snapshot = !parser.isSet(noSnapshot);

    if (parser.isSet(beside)) {
        // Worked example: 450x328 splits into 450 and 328; 450X328, 450x or 1x2x3 do not give two
        // numbers and get the message.
        const QStringList size = parser.value(beside).split(u'x');
        const auto width = size.size() == 2 ? integer(size[0], 1, 100000) : std::nullopt;
        const auto height = size.size() == 2 ? integer(size[1], 1, 100000) : std::nullopt;
        if (!width || !height)
            return u"--beside needs a size such as 450x328."_s;
        // Checked after --headless has been read, so the order of the two options on the command
        // line does not matter.
        if (options.headless)
            return u"--beside needs the window; leave out --headless."_s;
        options.beside = QSize(*width, *height);
    }
    return options;
}

} // namespace camsim
