#pragma once

#include "httpconnection.h"

#include <QByteArray>

#include <netinet/in.h>
#include <sys/eventfd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

class TCutOff;
struct THttpUrl;

// An address written as one is used as it is: no lookup.
std::optional<TSocketAddress> NumericAddress(const THttpUrl &url, in_port_t port);

// A name lookup's result, shared with the thread that makes it: a lookup
// that hangs is left behind, and whoever waits for it may give up.
struct THostLookup {
    QByteArray name;
    in_port_t port = 0;
    std::mutex lock;
    bool done = false;
    std::vector<TSocketAddress> addresses;
    const TFd wake{eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)}; // readable once done
};

// The lookup of name on a thread of its own; nullptr when none could start.
std::shared_ptr<THostLookup> StartLookup(const QByteArray &name, in_port_t port);

// The addresses of the URL's host, found within limit. pending: the lookup
// that an earlier request left under way, if any; at most one is: the next
// waits for it rather than start another beside it.
std::variant<std::vector<TSocketAddress>, TSocketFailure>
Addresses(const THttpUrl &url, in_port_t port, std::chrono::steady_clock::time_point limit,
          const TCutOff *cutOff, std::shared_ptr<THostLookup> &pending);
