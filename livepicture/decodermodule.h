#pragma once

#include "picturestream.h"

// The decoder module's one entry point; the caller owns the stream it returns.
using TCreatePictureStream = TPictureStream *(*)(TPictureNotify notify);
inline constexpr char kCreatePictureStream[] = "TellvaneCreatePictureStream";
