/*
 * Decides from the text of a host alone, with no lookup, whether it is a private address, an
 * internal name or a public host. classify picks the reading by the look of the text: IPv6 for a
 * colon or bracket, then IPv4, then a name. The parsers turn the text into bytes or 16-bit groups,
 * and the range tests work on those numbers, so different spellings of one address get one answer.
 * IPv6 forms that carry an IPv4 address are judged by the address inside.
 */
#include "engine/net/private_address.h"

#include <cctype>
#include <string>
#include <vector>

#include "engine/base/text.h"

namespace quv {

std::string_view hostClassName(HostClass c) {
  switch (c) {
    case HostClass::privateIP: return "privateIP";
    case HostClass::internalName: return "internalName";
    case HostClass::publicHost: return "publicHost";
  }
  return "publicHost";
}

// Searches through hostClassName, so the two directions cannot drift apart. The match is exact,
// case included.
std::optional<HostClass> hostClassFromName(std::string_view name) {
  for (HostClass c : {HostClass::privateIP, HostClass::internalName, HostClass::publicHost}) {
    if (hostClassName(c) == name) return c;
  }
  return std::nullopt;
}

namespace private_address {

namespace {

// Gives at least one part, even for empty text, and keeps empty ones: "1..2" split at "." gives
// "1", "" and "2". The parts are views into the text, which must outlive them.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

// Letters run on to 35 for 'z'; each caller compares the result with its own base.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

// One part of a dotted IPv4 text: "0x" hexadecimal, a leading "0" octal, else decimal; no sign.
std::optional<std::uint64_t> parseNumber(std::string_view part) {
  if (part.empty()) return std::nullopt;
  unsigned base = 10;
  // The base follows the prefix: "0x7f" and "0177" both give 127, while a lone "0" stays decimal.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    base = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    base = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    const int d = digitValue(c);
    if (d < 0 || static_cast<unsigned>(d) >= base) return std::nullopt;
    // Tests before multiplying whether value * base + d would pass the 64-bit maximum, as a
    // wrapped number could look like a small valid one.
    if (value > (UINT64_MAX - static_cast<unsigned>(d)) / base) return std::nullopt;
    value = value * base + static_cast<unsigned>(d);
  }
  return value;
}

// Groups of one side of "::": none for an empty piece, nothing when a group is malformed.
std::optional<std::vector<std::uint16_t>> parseGroups(std::string_view piece) {
  std::vector<std::uint16_t> groups;
  if (piece.empty()) return groups;
  for (std::string_view part : splitKeepingEmpty(piece, ":")) {
    // At most four hex digits fit 16 bits, so the value below cannot overflow. An empty part means
    // a stray single colon.
    if (part.empty() || part.size() > 4) return std::nullopt;
    std::uint16_t value = 0;
    for (char c : part) {
      const int d = digitValue(c);
      if (d < 0 || d >= 16) return std::nullopt;
      value = static_cast<std::uint16_t>(value * 16 + d);
    }
    groups.push_back(value);
  }
  return groups;
}

bool isHexDigit(char c) { return digitValue(c) >= 0 && digitValue(c) < 16; }

bool privateV4(const IPv4& b) {
  return b[0] == 0                                  // 0.0.0.0/8 "this network"
         || b[0] == 10                              // 10.0.0.0/8
         || (b[0] == 100 && (b[1] & 0xC0) == 64)    // 100.64.0.0/10 shared address space
         || b[0] == 127                             // 127.0.0.0/8 loopback
         || (b[0] == 169 && b[1] == 254)            // 169.254.0.0/16 link-local
         || (b[0] == 172 && (b[1] & 0xF0) == 16)    // 172.16.0.0/12
         || (b[0] == 192 && b[1] == 168)            // 192.168.0.0/16
         || (b[0] == 192 && b[1] == 0 && b[2] == 0) // 192.0.0.0/24 protocol assignments
         || (b[0] == 198 && (b[1] & 0xFE) == 18)    // 198.18.0.0/15 benchmarking
         || b[0] >= 224;                            // multicast, 240.0.0.0/4 and the broadcast address
}

// Each group holds two bytes, high one first: 0x7f00 and 0x0001 give 127.0.0.1.
IPv4 v4FromGroups(std::uint16_t high, std::uint16_t low) {
  return {static_cast<std::uint8_t>(high >> 8), static_cast<std::uint8_t>(high),
          static_cast<std::uint8_t>(low >> 8), static_cast<std::uint8_t>(low)};
}

bool privateV6(const IPv6& g) {
  const bool firstSixZero = g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0 && g[5] == 0;
  // IPv4-compatible (::a.b.c.d, with :: and ::1 among them) and IPv4-mapped (::ffff:a.b.c.d).
  if (firstSixZero) return privateV4(v4FromGroups(g[6], g[7]));
  if (g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0 && g[5] == 0xffff) {
    return privateV4(v4FromGroups(g[6], g[7]));
  }
  // NAT64 64:ff9b::/96 and 6to4 2002::/16 reach the IPv4 address they carry.
  if (g[0] == 0x64 && g[1] == 0xff9b && g[2] == 0 && g[3] == 0 && g[4] == 0 && g[5] == 0) {
    return privateV4(v4FromGroups(g[6], g[7]));
  }
  // 6to4 keeps its IPv4 address right after the prefix, not at the end: 2002:7f00:1:: carries
  // 127.0.0.1.
  if (g[0] == 0x2002) return privateV4(v4FromGroups(g[1], g[2]));
  return (g[0] & 0xffc0) == 0xfe80     // fe80::/10 link-local
         || (g[0] & 0xffc0) == 0xfec0  // fec0::/10 site-local
         || (g[0] & 0xfe00) == 0xfc00  // fc00::/7 unique local
         || (g[0] & 0xff00) == 0xff00; // ff00::/8 multicast
}

std::string_view trimSpacesAndTabs(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<IPv4> parseIPv4(std::string_view text) {
  const std::vector<std::string_view> parts = splitKeepingEmpty(text, ".");
  if (parts.empty() || parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    std::optional<std::uint64_t> n = parseNumber(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  IPv4 out{};
  const std::size_t leading = numbers.size() - 1;
  for (std::size_t i = 0; i < leading; ++i) {
    if (numbers[i] > 255) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(numbers[i]);
  }
  const std::size_t tailBytes = 4 - leading;
  const std::uint64_t last = numbers.back();
  // The last number must fit its bytes: with four parts the limit is 256, with one part 2^32. The
  // 64-bit one keeps that shift by 32 defined.
  if (last >= (std::uint64_t{1} << (8 * tailBytes))) return std::nullopt;
  for (std::size_t i = 0; i < tailBytes; ++i) {
    out[3 - i] = static_cast<std::uint8_t>(last >> (8 * i));
  }
  return out;
}

std::optional<IPv6> parseIPv6(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  // The zone goes before the character check, which would refuse the letters of "fe80::1%eth0".
  // The brackets go earlier still, as a zone stands inside them.
  if (const std::size_t zone = text.find('%'); zone != std::string_view::npos) text = text.substr(0, zone);
  if (text.find(':') == std::string_view::npos) return std::nullopt;
  for (char c : text) {
    if (!isHexDigit(c) && c != ':' && c != '.') return std::nullopt;
  }

  // Declared out here because text becomes a view into it and is still read after the block ends.
  std::string rewritten;
  const std::size_t lastColon = text.rfind(':');
  const std::string_view tail = text.substr(lastColon + 1);
  if (tail.find('.') != std::string_view::npos) {
    // parseIPv4 also takes shorter forms, so the four parts are required here.
    if (splitKeepingEmpty(tail, ".").size() != 4) return std::nullopt;
    std::optional<IPv4> v4 = parseIPv4(tail);
    if (!v4) return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    rewritten = std::string(text.substr(0, lastColon + 1));
    const std::uint8_t* b = v4->data();
    for (int group = 0; group < 2; ++group) {
      if (group == 1) rewritten.push_back(':');
      const unsigned value = (unsigned{b[2 * group]} << 8) | b[2 * group + 1];
      rewritten.push_back(kHex[(value >> 12) & 0xF]);
      rewritten.push_back(kHex[(value >> 8) & 0xF]);
      rewritten.push_back(kHex[(value >> 4) & 0xF]);
      rewritten.push_back(kHex[value & 0xF]);
    }
    text = rewritten;
  }

  const std::vector<std::string_view> pieces = splitKeepingEmpty(text, "::");
  // More than two pieces means "::" occurs twice, and the length of each zero run would be
  // ambiguous.
  if (pieces.size() > 2) return std::nullopt;
  IPv6 out{};
  if (pieces.size() == 1) {
    auto groups = parseGroups(pieces[0]);
    if (!groups || groups->size() != 8) return std::nullopt;
    std::copy(groups->begin(), groups->end(), out.begin());
    return out;
  }
  auto head = parseGroups(pieces[0]);
  auto rest = parseGroups(pieces[1]);
  // At most seven groups may be written, so that "::" stands for at least one. For "1::2:3" the
  // head fills out[0], the rest out[6] and out[7], and the zeros between come from the initial
  // value.
  if (!head || !rest || head->size() + rest->size() > 7) return std::nullopt;
  std::copy(head->begin(), head->end(), out.begin());
  std::copy(rest->begin(), rest->end(), out.end() - static_cast<std::ptrdiff_t>(rest->size()));
  return out;
}

bool isPrivate(std::string_view text) {
  if (std::optional<IPv4> v4 = parseIPv4(text)) return privateV4(*v4);
  if (std::optional<IPv6> v6 = parseIPv6(text)) return privateV6(*v6);
  return false;
}

bool isInternalName(std::string_view name) {
  std::string lowered = text::lowercased(name);
  if (!lowered.empty() && lowered.back() == '.') lowered.pop_back();
  if (lowered.empty()) return false;
  // A single label such as "printer" can only be a local name here; "localhost" is covered by this
  // too.
  if (lowered.find('.') == std::string::npos) return true;
  // The leading dot makes the match start at a label: "example.vlan" does not end in ".lan".
  for (std::string_view suffix : {".localhost", ".local", ".internal", ".lan", ".home.arpa"}) {
    if (lowered.ends_with(suffix)) return true;
  }
  return false;
}

HostClass classify(std::string_view host) {
  host = trimSpacesAndTabs(host);
  // Also guards the front() below, which is undefined on an empty view.
  if (host.empty()) return HostClass::publicHost;
  if (host.find(':') != std::string_view::npos || host.front() == '[') {
    return isPrivate(host) ? HostClass::privateIP : HostClass::publicHost;
  }
  // IPv4 comes before names because "2130706433" has no dot and would otherwise count as an
  // internal name.
  if (parseIPv4(host)) return isPrivate(host) ? HostClass::privateIP : HostClass::publicHost;
  return isInternalName(host) ? HostClass::internalName : HostClass::publicHost;
}

bool isPrivateHost(std::string_view host) { return classify(host) != HostClass::publicHost; }

bool isLoopback(std::string_view host) {
  host = trimSpacesAndTabs(host);
  if (host.find(':') != std::string_view::npos || (!host.empty() && host.front() == '[')) {
    const std::optional<IPv6> g = parseIPv6(host);
    if (!g) return false;
    const bool zeroHead = (*g)[0] == 0 && (*g)[1] == 0 && (*g)[2] == 0 && (*g)[3] == 0 && (*g)[4] == 0;
    if (zeroHead && (*g)[5] == 0 && (*g)[6] == 0 && (*g)[7] == 1) return true;
    // The high byte of group six is the first IPv4 byte: 0x7f00 >> 8 is 127.
    return zeroHead && (*g)[5] == 0xffff && ((*g)[6] >> 8) == 127;
  }
  if (const std::optional<IPv4> v4 = parseIPv4(host)) return (*v4)[0] == 127;
  std::string lowered = text::lowercased(host);
  if (!lowered.empty() && lowered.back() == '.') lowered.pop_back();
  return lowered == "localhost";
}

}  // namespace private_address

}  // namespace quv
