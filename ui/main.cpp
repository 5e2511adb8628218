#include "application.h"
#include "commandline.h"
#include "formMain.h"
#include "sessionbus.h"
#include "terminationwatch.h"

#include <QCommandLineParser>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char **argv) {
    // Before anything reads it: without a session bus none is used, and none started.
    SettleSessionBus();
    // The name also names the configuration directory.
    QApplication::setApplicationName(u"Tellvane"_s);
    QApplication::setApplicationVersion(QStringLiteral(TELLVANE_VERSION));
    // Docks and task bars group the window under its desktop entry (the
    // Wayland app id; on X11 WM_CLASS "Tellvane" matches its StartupWMClass).
    QApplication::setDesktopFileName(u"org.tellvane.Tellvane"_s);
    // Windows follow the screen's pixel density, fractional factors included.
    QApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

    QCommandLineParser parser;
    DeclareOptions(parser);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Answered before the application object, which needs a display.
    if (const auto request = ReadRequest(parser, arguments); request != TCommandLineRequest::Run) {
        const QCoreApplication core(argc, argv);
        if (request == TCommandLineRequest::Help)
            parser.showHelp();
        parser.showVersion();
    }

    // Checked before the application object too: without a display it would abort first.
    if (const QString error = UsageError(parser, WithoutQtOptions(arguments)); !error.isEmpty()) {
        QTextStream(stderr) << error << Qt::endl;
        return 2;
    }
    TApplication application(argc, argv);
    // Ended by the session, a terminal or kill, it ends as when closed: the
    // window goes with its stops and its file.
    const TTerminationWatch termination([] { QCoreApplication::quit(); });
    TMainForm form;
    MainForm = &form;
    form.show();
    const int result = application.exec();
    MainForm = nullptr;
    return result;
}
