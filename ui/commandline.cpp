#include "commandline.h"

#include <QCommandLineParser>

using namespace Qt::Literals::StringLiterals;

void DeclareOptions(QCommandLineParser &parser) {
    parser.setApplicationDescription(
        u"Remote control for a network pan-tilt-zoom camera.\n"
        "Qt's own options (-style, -platform, -session, ...) work as usual; see tellvane(1)."_s);
    // Qt's options are single-dash words: read as clusters of letters,
    // -stylesheet would hold an -h and -reverse a -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Not addHelpOption(): its --help-all would list Qt's options, which only
    // the application object knows, and that needs a display.
    parser.addOption({{u"h"_s, u"help"_s}, u"Displays help on commandline options."_s});
    parser.addVersionOption();
}

TCommandLineRequest ReadRequest(QCommandLineParser &parser, const QStringList &arguments) {
    // Fails on Qt's own options; what was recognised is still read.
    parser.parse(arguments);
    if (parser.isSet(u"version"_s))
        return TCommandLineRequest::Version;
    if (parser.isSet(u"help"_s))
        return TCommandLineRequest::Help;
    return TCommandLineRequest::Run;
}

QString UsageError(QCommandLineParser &parser, const QStringList &arguments) {
    QString error;
    if (!parser.parse(arguments))
        error = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        error = u"Unexpected argument '%1'."_s.arg(parser.positionalArguments().constFirst());
    else
        return {};
    return error + u" Usage: tellvane [--help | --version] [Qt options]"_s;
}
