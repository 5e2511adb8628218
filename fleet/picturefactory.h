#pragma once

#include "picturestream.h"

#include <QString>

#include <functional>
#include <memory>

// Makes the live picture's stream; MakePictureStream but in tests.
using TPictureFactory =
    std::function<std::unique_ptr<TPictureStream>(TPictureNotify notify, QString *error)>;
