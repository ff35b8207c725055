// Whether a host that a tool is about to contact lies on this machine or a private network: IP literal
// parsing (the resolver's shorthand IPv4 forms included) and the class of a host text. Nothing is resolved.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quv {

enum class HostClass {
  privateIP,     // an IP literal in a non-public range
  internalName,  // a name only a local or internal resolver can answer
  publicHost,    // everything else
};

// "privateIP", "internalName", "publicHost".
std::string_view hostClassName(HostClass c);
// Exactly the three names; nothing for any other text.
std::optional<HostClass> hostClassFromName(std::string_view name);

namespace private_address {

using IPv4 = std::array<std::uint8_t, 4>;    // most significant first
using IPv6 = std::array<std::uint16_t, 8>;   // most significant group first

// Dotted IPv4 in the inet_aton forms: 1 to 4 parts, each decimal, octal (leading 0) or hex (0x).
std::optional<IPv4> parseIPv4(std::string_view text);
// IPv6 with "::", an optional dotted IPv4 tail, optional square brackets and an ignored "%zone".
std::optional<IPv6> parseIPv6(std::string_view text);

// True for an IPv4 or IPv6 literal in a non-public range (an IPv4 address embedded in an IPv6 form
// counts by its own range); false for anything else, text that is no literal included.
bool isPrivate(std::string_view text);
// A single-label name, or a name under .localhost, .local, .internal, .lan or .home.arpa.
bool isInternalName(std::string_view name);
HostClass classify(std::string_view host);
// classify gives anything but publicHost.
bool isPrivateHost(std::string_view host);
// The name "localhost" (any case, an ending dot allowed) or a loopback literal: 127.0.0.0/8, ::1 and
// 127.0.0.0/8 mapped into IPv6. A host that is on this machine without leaving it: the rule for sending a
// secret over plain http. A name that merely begins with "127." is not loopback.
bool isLoopback(std::string_view host);


}  // namespace private_address

}  // namespace quv
