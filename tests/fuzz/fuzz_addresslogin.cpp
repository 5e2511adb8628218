// Any text typed or pasted into the camera address field: the login comes
// out of it, or nothing does, never a crash; what is left as the address
// carries no login any more, so that the field never shows one.

#include "addresslogin.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<TAddressLogin> login = TakeAddressLogin(text);
    if (login && TakeAddressLogin(login->Address))
        std::abort();
    return 0;
}
