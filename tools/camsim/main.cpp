#include "motionmodel.h"
#include "rtspstream.h"
#include "sceneview.h"
#include "simoptions.h"
#include "simserver.h"
#include "simwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextStream>
#include <QWindow>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

int main(int argc, char **argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    const auto parsed = camsim::parseArguments(parser, arguments);
    const auto *options = std::get_if<camsim::SimOptions>(&parsed);

    // Only the window needs a display; drawing snapshots and streams needs the
    // GUI side of Qt, which headless runs on the offscreen platform unless
    // told another.
    const bool running = options && !parser.isSet(u"help"_s) && !parser.isSet(u"version"_s);
    const bool window = running && !options->headless;
    std::unique_ptr<QCoreApplication> app;
    if (window) {
        app = std::make_unique<QApplication>(argc, argv);
    } else if (running && (options->snapshot || options->stream)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(u"tellvane-camsim"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(TELLVANE_VERSION));

    if (parser.isSet(u"help"_s))
        parser.showHelp();
    if (parser.isSet(u"version"_s))
        parser.showVersion();
    QTextStream err(stderr);
    if (!options) {
        err << std::get<QString>(parsed) << Qt::endl;
        return 2;
    }

    camsim::MotionModel model;
    camsim::Server server(model, options->faults, options->auth);
    if (options->snapshot) {
        server.setSnapshotSource([&model](QSize size) {
            return camsim::renderScene(size, model.position(), model.isMoving());
        });
    }
    if (!server.listen(options->address, options->port, options->exposure)) {
        err << server.errorString() << Qt::endl;
        return 1;
    }
    QString address = server.address().toString();
    if (server.address().protocol() == QAbstractSocket::IPv6Protocol)
        address = u'[' + address + u']';

    // The streams' frames: the window's view, as the snapshot draws it.
    std::unique_ptr<camsim::RtspStreams> streams;
    QString rtsp;
    if (options->stream) {
        const auto render = [&model](QSize size) {
            return camsim::renderScene(size, model.position(), model.isMoving());
        };
        streams = std::make_unique<camsim::RtspStreams>(render, options->auth);
        if (!streams->listen(server.address(), options->rtspPort)) {
            err << streams->errorString() << Qt::endl;
            return 1;
        }
        rtsp = u" rtsp="_s + QString::number(streams->port());
    }
    // Tests read the ports from this first line.
    QTextStream(stdout) << "listening " << address << ':' << server.port() << rtsp << Qt::endl;

    std::unique_ptr<camsim::SimWindow> simWindow;
    if (window) {
        simWindow = std::make_unique<camsim::SimWindow>(model, server);
        if (options->beside) {
            simWindow->adjustSize();
            simWindow->placeBeside(*options->beside);
        }
        simWindow->show();
    }
    if (simWindow && options->beside) {
        // Once the window manager has framed and shown the window, its frame
        // is known: place it again. The window's refresh timer wakes the wait
        // even if the window never shows.
        QElapsedTimer waited;
        waited.start();
        while (!simWindow->windowHandle()->isExposed() && waited.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const QPoint other = simWindow->placeBeside(*options->beside);
        QTextStream(stdout) << "beside " << other.x() << ',' << other.y() << Qt::endl;
    }
    return app->exec();
}
