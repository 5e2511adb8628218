#include "commandline.h"

#include <QCommandLineParser>

#include <algorithm>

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

QStringList WithoutQtOptions(const QStringList &arguments) {
    // Those of QGuiApplication, QApplication and the X11 platform.
    static const QStringList withValue = {u"platform"_s,
                                          u"platformpluginpath"_s,
                                          u"platformtheme"_s,
                                          u"plugin"_s,
                                          u"qwindowgeometry"_s,
                                          u"geometry"_s,
                                          u"qwindowtitle"_s,
                                          u"title"_s,
                                          u"qwindowicon"_s,
                                          u"icon"_s,
                                          u"session"_s,
                                          u"style"_s,
                                          u"stylesheet"_s,
                                          u"display"_s,
                                          u"name"_s,
                                          u"visual"_s};
    static const QStringList switches = {u"reverse"_s, u"testability"_s, u"widgetcount"_s,
                                         u"nograb"_s,  u"dograb"_s,      u"sync"_s};
    static const QStringList joined = {u"style="_s, u"stylesheet="_s, u"qmljsdebugger="_s};
    QStringList left;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // The program's name, and words that are no option, stay.
        if (i == 0 || !argument.startsWith(u'-')) {
            left.append(argument);
            continue;
        }
        // Qt reads "--style" as "-style".
        const QString name = argument.mid(argument.startsWith(u"--"_s) ? 2 : 1);
        if (withValue.contains(name) && i + 1 < arguments.size())
            ++i;
        else if (!switches.contains(name) &&
                 std::none_of(joined.begin(), joined.end(),
                              [&name](const QString &prefix) { return name.startsWith(prefix); }))
            left.append(argument);
    }
    return left;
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
