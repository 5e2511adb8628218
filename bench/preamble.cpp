#include "preamble.h"

#include "figures.h"

#include <QCoreApplication>
#include <QFile>

using namespace Qt::StringLiterals;

namespace bench {
namespace {

double loadAverage() {
    QFile file(u"/proc/loadavg"_s);
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').first().toDouble() : -1;
}

} // namespace

void PrepareProcess() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setApplicationName(u"Tellvane"_s);
}

TBenchRun::TBenchRun(const QCoreApplication &application, const QString &groups,
                     const QList<QCommandLineOption> &options)
    : FDisplay(u"display"_s, u"The Xvfb display for the started programs, say :24"_s,
               u"display"_s) {
    FParser.addPositionalArgument(u"group"_s, groups + u"; all when not given"_s);
    FParser.addOption(FDisplay);
    FParser.addOptions(options);
    FParser.process(application);
    FGroups = FParser.positionalArguments();
    print("load_average_before", loadAverage(), "");
}

TBenchRun::~TBenchRun() {
    print("load_average_after", loadAverage(), "");
}

bool TBenchRun::Wanted(const QString &group) const {
    return FGroups.isEmpty() || FGroups.contains(group);
}

QString TBenchRun::Display() const {
    return FParser.value(FDisplay);
}

QString TBenchRun::Value(const QCommandLineOption &option) const {
    return FParser.value(option);
}

} // namespace bench
