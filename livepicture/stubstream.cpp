// Temporary: stands in for the decoder until it is linked, then goes.
#include "picturestream.h"

std::unique_ptr<TPictureStream> MakePictureStream(TPictureNotify, QString *error) {
    if (error)
        *error = QStringLiteral("not built");
    return nullptr;
}
