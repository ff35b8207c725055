// Name lookups for the web-fetch checks: the resolver type (a host name to its numeric address texts),
// the system's own lookup, and whether a host name resolves to a private address.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quv {

// Callable from any thread; never fails: a name that cannot be looked up gives no addresses.
using HostResolver = std::function<std::vector<std::string>(const std::string& host)>;

namespace host_resolver {

// The system's address lookup (any family, any socket type, no flags): every answer as numeric host text,
// each once, in the system's order; nothing when the lookup fails.
std::vector<std::string> system(const std::string& host);

// Whether a public host name resolves to a private, loopback or link-local address. Private literals and
// internal names answer false without a lookup (the gate and the tool refuse those by their class), and
// so do public IP literals. An empty resolver never counts as "all public": it answers true.
bool resolvesPrivate(const std::string& host, const HostResolver& resolver);

}  // namespace host_resolver

}  // namespace quv
