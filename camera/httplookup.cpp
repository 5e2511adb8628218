#include "httplookup.h"

#include "httpurl.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

std::optional<TSocketAddress> NumericAddress(const THttpUrl &url, in_port_t port) {
    TSocketAddress address;
    if (url.host.startsWith('[')) {
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        if (inet_pton(AF_INET6, url.host.sliced(1, url.host.size() - 2).constData(),
                      &v6.sin6_addr) != 1)
            return std::nullopt;
        // A link-local address needs its interface, by name or number.
        if (!url.zone.isEmpty()) {
            bool number = false;
            const uint index = url.zone.toUInt(&number);
            v6.sin6_scope_id = number ? index : if_nametoindex(url.zone.constData());
        }
        std::memcpy(&address.storage, &v6, sizeof v6);
        address.length = sizeof v6;
        return address;
    }
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    if (inet_pton(AF_INET, url.host.constData(), &v4.sin_addr) != 1)
        return std::nullopt;
    std::memcpy(&address.storage, &v4, sizeof v4);
    address.length = sizeof v4;
    return address;
}

std::shared_ptr<THostLookup> StartLookup(const QByteArray &name, in_port_t port) {
    auto lookup = std::make_shared<THostLookup>();
    lookup->name = name;
    lookup->port = port;
    if (lookup->wake.Get() < 0)
        return {};
    try {
        std::thread([lookup, name, port] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo *found = nullptr;
            std::vector<TSocketAddress> addresses;
            if (getaddrinfo(name.constData(), nullptr, &hints, &found) == 0) {
                for (const addrinfo *entry = found; entry; entry = entry->ai_next) {
                    TSocketAddress address;
                    if (entry->ai_addrlen > sizeof address.storage)
                        continue;
                    std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
                    address.length = entry->ai_addrlen;
                    if (entry->ai_family == AF_INET)
                        reinterpret_cast<sockaddr_in *>(&address.storage)->sin_port = htons(port);
                    else if (entry->ai_family == AF_INET6)
                        reinterpret_cast<sockaddr_in6 *>(&address.storage)->sin6_port = htons(port);
                    else
                        continue;
                    addresses.push_back(address);
                }
                freeaddrinfo(found);
            }
            {
                std::lock_guard locked(lookup->lock);
                lookup->addresses = std::move(addresses);
                lookup->done = true;
            }
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(lookup->wake.Get(), &one, sizeof one);
        }).detach();
    } catch (const std::system_error &) {
        return {};
    }
    return lookup;
}

std::variant<std::vector<TSocketAddress>, TSocketFailure>
Addresses(const THttpUrl &url, in_port_t port, std::chrono::steady_clock::time_point limit,
          const TCutOff *cutOff, std::shared_ptr<THostLookup> &pending) {
    if (const std::optional<TSocketAddress> numeric = NumericAddress(url, port))
        return std::vector{*numeric};
    // One for another name must end first; one for this name is taken over.
    if (pending && (pending->name != url.host || pending->port != port)) {
        if (!WaitFor(pending->wake.Get(), POLLIN, limit, cutOff))
            return TSocketFailure{THttpFailure::TimedOut};
        pending.reset();
    }
    if (!pending)
        pending = StartLookup(url.host, port);
    if (!pending)
        return TSocketFailure{THttpFailure::Resolve};
    if (!WaitFor(pending->wake.Get(), POLLIN, limit, cutOff))
        return TSocketFailure{THttpFailure::TimedOut};
    const std::shared_ptr<THostLookup> lookup = std::exchange(pending, {});
    std::lock_guard locked(lookup->lock);
    if (!lookup->done || lookup->addresses.empty())
        return TSocketFailure{THttpFailure::Resolve};
    return std::move(lookup->addresses);
}
