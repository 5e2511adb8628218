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

// The command line without the arguments that Qt's application object takes
// for itself (-style fusion, -platform xcb, -reverse, ...), read as Qt reads
// them, so that it can be checked before there is a display.
QStringList WithoutQtOptions(const QStringList &arguments);

// The one-line usage error for what is left of the command line once Qt's own
// arguments are taken out; empty when nothing is left.
QString UsageError(QCommandLineParser &parser, const QStringList &arguments);
