#pragma once
// What every bench does before and around its figures.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

class QCoreApplication;

namespace bench {

// Before the application object: windows made in the bench's own process go
// to the offscreen platform unless one is set (the programs it starts get its
// Xvfb), and it is named as Tellvane, whose folders its windows use.
void PrepareProcess();

// The groups named on the command line (all when none), --display for the
// Xvfb of the started programs, and the bench's own options. The machine's
// load average goes beside the figures, as the run starts and as it ends:
// on a shared machine it tells how far the figures can be trusted.
class TBenchRun {
public:
    TBenchRun(const QCoreApplication &application, const QString &groups,
              const QList<QCommandLineOption> &options = {});
    ~TBenchRun();
    TBenchRun(const TBenchRun &) = delete;
    TBenchRun &operator=(const TBenchRun &) = delete;

    bool Wanted(const QString &group) const;
    const QStringList &Groups() const { return FGroups; }
    // Empty: the Xvfb picks a free display.
    QString Display() const;
    QString Value(const QCommandLineOption &option) const;

private:
    QCommandLineParser FParser;
    const QCommandLineOption FDisplay;
    QStringList FGroups;
};

} // namespace bench
