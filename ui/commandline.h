#pragma once

#include <QString>
#include <QStringList>

class QCommandLineParser;

// What the command line asks of Tellvane.
enum class TCommandLineRequest { Run, Help, Version };

// Declares Tellvane's own options on parser: --help and --version.
void DeclareOptions(QCommandLineParser &parser);

// Reads the whole command line (program name first) before the application
// object exists, so that --help and --version answer without a display. Qt's
// own arguments are still in it and are no error here.
TCommandLineRequest ReadRequest(QCommandLineParser &parser, const QStringList &arguments);

// The one-line usage error for what is left of the command line once the
// application object has taken its own arguments; empty when nothing is left.
QString UsageError(QCommandLineParser &parser, const QStringList &arguments);
