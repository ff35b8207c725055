/*
 * Turns a host name into numeric address texts through the platform's lookup, and judges a name by
 * whether one of its addresses is private. The verdict uses whichever resolver the caller passes
 * in, so system is just one possible source of answers.
 */
#include "engine/net/host_resolver.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>

#include "engine/net/private_address.h"

namespace quv::host_resolver {

std::vector<std::string> system(const std::string& host) {
  addrinfo hints{};
  addrinfo* results = nullptr;
  std::vector<std::string> addresses;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &results) != 0 || !results) return addresses;
  for (const addrinfo* r = results; r; r = r->ai_next) {
    std::array<char, 1025> text{};
    if (!r->ai_addr ||
        getnameinfo(r->ai_addr, r->ai_addrlen, text.data(), text.size(), nullptr, 0, NI_NUMERICHOST) != 0) {
      continue;
    }
    std::string address(text.data());
    // With the socket type left open, the lookup can list one address several times, once per
    // type, so repeats are dropped here.
    if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
      addresses.push_back(std::move(address));
  }
  freeaddrinfo(results);
  return addresses;
}

bool resolvesPrivate(const std::string& host, const HostResolver& resolver) {
  if (private_address::classify(host) != HostClass::publicHost) return false;
  if (private_address::parseIPv4(host) || host.find(':') != std::string::npos) return false;
  if (!resolver) return true;
  const std::vector<std::string> answers = resolver(host);
  // One private answer among public ones is enough.
  return std::any_of(answers.begin(), answers.end(),
                     [](const std::string& a) { return private_address::isPrivate(a); });
}

}  // namespace quv::host_resolver
