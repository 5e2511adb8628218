#include "inifile.h"

#include <cstdio>

// Usage: tellvane_config_writer FILE. Rewrites FILE with a growing counter until
// it is killed, saying "ready" once the first rewrite is done.
int main(int argc, char **argv) {
    if (argc != 2)
        return 2;
    TIniFile ini(QString::fromLocal8Bit(argv[1]));
    for (int counter = 1;; ++counter) {
        ini.WriteInteger(QStringLiteral("a"), QStringLiteral("counter"), counter);
        if (counter == 1) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}
