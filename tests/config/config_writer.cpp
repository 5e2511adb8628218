#include "inifile.h"

#include <cstdio>

// Usage: tellvane_config_writer FILE [SECTION COUNT]. Rewrites FILE with a
// growing counter in SECTION ("a" when not given), saying "ready" once the
// first rewrite is done; stops after COUNT rewrites, else runs until killed.
int main(int argc, char **argv) {
    if (argc != 2 && argc != 4)
        return 2;
    TIniFile ini(QString::fromLocal8Bit(argv[1]));
    const QString section = argc == 4 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("a");
    const int count = argc == 4 ? QByteArray(argv[3]).toInt() : 0;
    for (int counter = 1; count == 0 || counter <= count; ++counter) {
        if (const TWriteResult written =
                ini.WriteInteger(section, QStringLiteral("counter"), counter);
            !written.Ok()) {
            std::fprintf(stderr, "%s\n",
                         qPrintable(written.Failure.Path + u' ' + written.Failure.Reason));
            return 1;
        }
        if (counter == 1) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
    return 0;
}
