#include "secretmemory.h"

#include <sys/prctl.h>

#include <cstring>

void Wipe(QString &text) {
    if (text.isDetached())
        // data() of a string that is its own copies nothing; explicit_bzero
        // is not dropped as a store to memory about to be freed.
        ::explicit_bzero(text.data(), text.size() * sizeof(QChar));
    text.clear();
}

void Wipe(QByteArray &bytes) {
    if (bytes.isDetached())
        ::explicit_bzero(bytes.data(), bytes.size());
    bytes.clear();
}

void KeepOutOfCoreDumps() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}
