/*
 * Checks how host texts are read as IPv4 or IPv6 literals and how hosts are sorted into private
 * addresses, internal names and public hosts. The first tests drive the two parsers and the range
 * check with tables of literals; later ones drive classify, which takes raw host text, and
 * isLoopback. One test compares the parsers with getaddrinfo in numeric mode: both readings pass
 * through inet_ntop, so equal addresses give equal strings however they were spelled. The table
 * loops stream the text being tried into the failure message, so a failing row names itself.
 */
#include "engine/net/private_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace quv::private_address {
namespace {

using V4 = IPv4;
using V6 = IPv6;

TEST(PrivateAddressParse, IPv4Forms) {
  const std::pair<const char*, V4> accepted[] = {
      {"127.0.0.1", {127, 0, 0, 1}},     {"127.1", {127, 0, 0, 1}},        {"0x7f.1", {127, 0, 0, 1}},
      {"0177.0.0.1", {127, 0, 0, 1}},    {"2130706433", {127, 0, 0, 1}},   {"017700000001", {127, 0, 0, 1}},
      {"0x7F000001", {127, 0, 0, 1}},    {"0x", {0, 0, 0, 0}},             {"10.0x10.1", {10, 16, 0, 1}},
      {"1.2.65535", {1, 2, 255, 255}},   {"1.0xffffff", {1, 255, 255, 255}}, {"0xffffffff", {255, 255, 255, 255}},
      {"1234", {0, 0, 4, 210}},          {"00000000000000000000000000001", {0, 0, 0, 1}},
  };
  for (const auto& [text, bytes] : accepted) EXPECT_EQ(parseIPv4(text), bytes) << text;

  // The limit of the last part depends on how many bytes it fills: 256 is too big for one byte,
  // 65536 for two, 0x1000000 for three and 0x100000000 for four. 08 fails because 8 is no octal
  // digit, and the long run of nines must be refused, not wrapped round into a small number.
  const char* refused[] = {
      "1.2.3.4.", "1..2", "", "1.2.3.4.5", "256.1.1.1", "1.2.3.256", "1.2.65536", "08", "+1", " 1",
      "1.2.3.4 ", "0x100000000", "1.0x1000000", "99999999999999999999999", "1a", "0x1g", "-1", ".1", "a.b.c.d",
  };
  for (const char* text : refused) EXPECT_FALSE(parseIPv4(text).has_value()) << text;
}

TEST(PrivateAddressParse, IPv6Forms) {
  const std::pair<const char*, V6> accepted[] = {
      {"::", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"[::1]", {0, 0, 0, 0, 0, 0, 0, 1}},
      {"fe80::1%en0", {0xfe80, 0, 0, 0, 0, 0, 0, 1}},
      {"::ffff:127.0.0.1", {0, 0, 0, 0, 0, 0xffff, 0x7f00, 1}},
      {"::ffff:0177.0.0.1", {0, 0, 0, 0, 0, 0xffff, 0x7f00, 1}},
      {"1:2:3:4:5:6:7:8", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"1::2:3:4:5:6:7", {1, 0, 2, 3, 4, 5, 6, 7}},
      {"1:2:3:4:5:6:7::", {1, 2, 3, 4, 5, 6, 7, 0}},
      {"ABCD:ef01::", {0xabcd, 0xef01, 0, 0, 0, 0, 0, 0}},
      {"1:2:3:4:5:6:1.2.3.4", {1, 2, 3, 4, 5, 6, 0x0102, 0x0304}},
  };
  for (const auto& [text, groups] : accepted) EXPECT_EQ(parseIPv6(text), groups) << text;

  // A :: has to stand for at least one group, so 1:2:3:4::5:6:7:8, with eight groups already
  // written, is refused. A dotted tail needs all four parts and must end the text, and an opening
  // bracket needs its closing one.
  const char* refused[] = {
      "1::2::3", ":::1", "1:::", "12345::", "1:2:3:4:5:6:7:8:9", "1:2:3:4::5:6:7:8", "::ffff:1.2.3",
      "1.2.3.4::", ":1::", "1:2:3:4:5:6:7", "", "[]", "127.0.0.1", "::g", "::ffff:1.2.3.256", "[::1", "::1 ",
  };
  for (const char* text : refused) EXPECT_FALSE(parseIPv6(text).has_value()) << text;
}

TEST(PrivateAddressRanges, PrivateAndPublicLiterals) {
  const char* privateOnes[] = {
      "0.0.0.0", "10.1.2.3", "100.64.0.1", "100.127.255.255", "127.0.0.1", "169.254.169.254", "172.16.0.1",
      "172.31.0.1", "192.168.1.1", "::", "::1", "fe80::1", "febf::1", "fc00::1", "fdff::1",
      "::ffff:192.168.1.1", "::ffff:7f00:1",
      // Not public either: reserved and special ranges, and private IPv4 addresses inside IPv6 forms.
      "224.0.0.1", "239.255.255.250", "240.0.0.1", "255.255.255.255", "192.0.0.8", "198.18.0.1",
      "198.19.255.255", "fec0::1", "feff::1", "ff02::1", "ff05::1:3", "::127.0.0.1", "::10.0.0.1",
      "64:ff9b::7f00:1", "64:ff9b::192.168.0.1", "2002:7f00:1::", "2002:c0a8:101::1", "::ffff:224.0.0.1",
  };
  for (const char* text : privateOnes) EXPECT_TRUE(isPrivate(text)) << text;

  const char* publicOnes[] = {
      "8.8.8.8", "100.128.0.1", "100.63.0.1", "172.32.0.1", "172.15.255.255", "169.255.0.1", "192.169.0.1",
      "192.0.1.1", "192.0.2.1", "198.17.255.255", "198.20.0.1", "223.255.255.255", "2001:4860:4860::8888",
      "::8.8.8.8", "::ffff:8.8.8.8", "64:ff9b::808:808", "2002:808:808::1", "fe7f::1",
      "fbff::1", "example.com", "localhost", "", "[::1", "not an address",
  };
  for (const char* text : publicOnes) EXPECT_FALSE(isPrivate(text)) << text;
}

// A single label counts as internal, and so does a name that ends in an internal suffix; letter
// case and one trailing dot make no difference. The suffix has to stand at the end, which is why
// my.local.example.com and home.arpa.com are not internal.
TEST(PrivateAddressNames, InternalNames) {
  for (const char* name : {"printer", "LOCALHOST.", "nas.lan", "router.home.arpa", "db.internal", "a.b.local",
                           "app.localhost", "lan"}) {
    EXPECT_TRUE(isInternalName(name)) << name;
  }
  for (const char* name : {"example.com", "my.local.example.com", "", ".", "home.arpa.com", "xlan.com"}) {
    EXPECT_FALSE(isInternalName(name)) << name;
  }
}

TEST(PrivateAddressClassify, HostTexts) {
  const std::pair<const char*, HostClass> cases[] = {
      {" \t10.0.0.1 ", HostClass::privateIP},
      {"[::1]", HostClass::privateIP},
      {"[not-an-address]", HostClass::publicHost},
      {"[fe80::1%lo]", HostClass::privateIP},
      {"017700000001", HostClass::privateIP},
      {"1234", HostClass::privateIP},
      {"service.internal", HostClass::internalName},
      {"printer", HostClass::internalName},
      {"", HostClass::publicHost},
      {" \t ", HostClass::publicHost},
      {"example.com", HostClass::publicHost},
      {"8.8.8.8", HostClass::publicHost},
      {"[2001:db8::1]", HostClass::publicHost},
      {"1.2.3.4.5", HostClass::publicHost},  // no literal, a dotted name
      {"255.255.255.255", HostClass::privateIP},
      {"[64:ff9b::a00:1]", HostClass::privateIP},
  };
  for (const auto& [host, expected] : cases) {
    EXPECT_EQ(classify(host), expected) << "'" << host << "'";
    // isPrivateHost joins two classes: it is true for private addresses and for internal names
    // alike.
    EXPECT_EQ(isPrivateHost(host), expected != HostClass::publicHost) << host;
  }
}

TEST(PrivateAddressLoopback, OnlyThisMachine) {
  for (const char* yes : {"localhost", "LOCALHOST", "localhost.", "127.0.0.1", "127.1", "127.255.0.9", "0x7f.1",
                          "::1", "[::1]", "0:0:0:0:0:0:0:1", "::ffff:127.0.0.1", "[::ffff:7f00:1]"}) {
    EXPECT_TRUE(isLoopback(yes)) << yes;
  }
  for (const char* no : {"", "localhost.example.com", "evil-localhost", "10.0.0.1", "128.0.0.1", "0.0.0.0", "::",
                         "::2", "::127.0.0.1", "fe80::1", "::ffff:10.0.0.1", "example.com", "[::1"}) {
    EXPECT_FALSE(isLoopback(no)) << no;
  }
}

TEST(PrivateAddressClassify, ClassNamesRoundTrip) {
  for (HostClass c : {HostClass::privateIP, HostClass::internalName, HostClass::publicHost}) {
    EXPECT_EQ(hostClassFromName(hostClassName(c)), c);
  }
  // The round trip alone would still pass if both functions changed a spelling together, so one
  // name is fixed literally. Reading a name back is case-sensitive, and an unknown name gives no
  // class.
  EXPECT_EQ(hostClassName(HostClass::internalName), "internalName");
  EXPECT_FALSE(hostClassFromName("PrivateIP").has_value());
  EXPECT_FALSE(hostClassFromName("").has_value());
}

// What the system resolver makes of a numeric host, without any lookup: the canonical address text.
std::optional<std::string> resolverReading(const std::string& text) {
  addrinfo hints{};
  // With this flag getaddrinfo fails for a text that is no numeric address, and that failure
  // becomes nullopt. The family stays unspecified, so both IPv4 and IPv6 literals are accepted.
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* result = nullptr;
  if (::getaddrinfo(text.c_str(), nullptr, &hints, &result) != 0) return std::nullopt;
  char buf[INET6_ADDRSTRLEN] = {};
  // Only the first entry is read. Its text is written into buf before the list is freed, so the
  // result does not depend on the list's memory.
  if (result->ai_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr, buf, sizeof buf);
  } else {
    ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(result->ai_addr)->sin6_addr, buf, sizeof buf);
  }
  ::freeaddrinfo(result);
  return std::string(buf);
}

std::optional<std::string> ourReading(const std::string& text) {
  char buf[INET6_ADDRSTRLEN] = {};
  // inet_ntop returns a pointer into buf; building the optional string copies the text before buf
  // goes out of scope.
  if (auto v4 = parseIPv4(text)) return ::inet_ntop(AF_INET, v4->data(), buf, sizeof buf);
  if (auto v6 = parseIPv6(text)) {
    unsigned char bytes[16];
    for (int i = 0; i < 8; ++i) {
      // inet_ntop expects network byte order, so the high byte of a group goes first: 0xfe80
      // becomes 0xfe, 0x80.
      bytes[2 * i] = static_cast<unsigned char>((*v6)[i] >> 8);
      bytes[2 * i + 1] = static_cast<unsigned char>((*v6)[i]);
    }
    return ::inet_ntop(AF_INET6, bytes, buf, sizeof buf);
  }
  return std::nullopt;
}

TEST(PrivateAddressResolver, ReadsLiteralsAsTheSystemResolverDoes) {
  // Every literal the resolver accepts must read as the same address and get the same class as its
  // canonical text; so must everything it refuses, except the wider forms listed below.
  const char* literals[] = {
      "127.1", "0x7f.1", "0X7F.0.0.1", "017700000001", "2130706433", "0177.0.0.1", "0x7f000001", "10.0x10.1",
      "192.168.257", "172.16.0xff.1", "0xa9.0376.0xa9fe", "4294967295", "4294967296", "0x100000000", "08",
      "1.2.3.4.", "1..2", "+1", "-1", "1a", "256.0.0.1", "1.2.3.256", "1.16777215", "1.16777216", "8.8.8.8",
      "100.64.0.1", "100.128.0.1", "0", "00", "0.0", "::", "::1", "fe80::1", "::ffff:127.0.0.1",
      "::FFFF:7F00:1", "::127.0.0.1", "1:2:3:4:5:6:7:8", "1::2:3:4:5:6:7", "1:2:3:4:5:6:1.2.3.4",
      "64:ff9b::7f00:1", "2002:c0a8:0101::", "fec0::1", "ff02::1", "1::2::3", ":::1", "12345::",
      "1:2:3:4:5:6:7:8:9", "1:2:3:4::5:6:7:8", "::ffff:1.2.3", "1.2.3.4::", "fe80::1%lo", "2001:db8::1",
  };
  for (const char* literal : literals) {
    const std::optional<std::string> theirs = resolverReading(literal);
    // When both sides refuse a text, two empty optionals compare equal, so shared refusals are
    // checked here too.
    EXPECT_EQ(ourReading(literal), theirs) << literal;
    if (theirs) {
      EXPECT_EQ(classify(literal), classify(*theirs)) << literal << " reads as " << *theirs;
    }
  }

  // Forms the resolver refuses but we still read as addresses, so that a guard sees through them.
  const std::pair<const char*, const char*> wider[] = {
      {"0x", "0.0.0.0"},                           // hexadecimal prefix with no digits
      {"[::1]", "::1"},                            // URL brackets
      {"fe80::1%en99", "fe80::1"},                 // a zone the machine does not have
      {"::ffff:0177.0.0.1", "::ffff:127.0.0.1"},   // octal and shorthand IPv4 tails
      {"::ffff:10.1.0.010", "::ffff:10.1.0.8"},
  };
  for (const auto& [literal, reading] : wider) {
    // This keeps the table honest: a form the resolver does accept belongs in the list above. The
    // readings follow the parser's own rules, such as octal 010 giving 8 in the last row.
    EXPECT_FALSE(resolverReading(literal).has_value()) << literal;
    EXPECT_EQ(ourReading(literal), reading) << literal;
    EXPECT_NE(classify(literal), HostClass::publicHost) << literal;
  }
}

TEST(LoopbackHost, OnlyNamesAndLiteralsThatStayOnThisMachine) {
  // Names that merely begin like a loopback host are the point here: 127.evil.example is an
  // ordinary DNS name that may resolve to any address, so a test for the prefix 127. would be
  // wrong.
  const std::pair<const char*, bool> cases[] = {
      {"localhost", true},
      {"LocalHost", true},
      {"::1", true},
      {"[::1]", true},
      {"127.0.0.1", true},
      {"127.9.9.9", true},
      {"127.255.255.255", true},
      {"127.1", true},  // the resolver's shorthand for 127.0.0.1
      {"127.evil.example", false},
      {"127.0.0.1.example", false},
      {"localhost.example", false},
      {"128.0.0.1", false},
      {"10.0.0.1", false},
      {"::2", false},
      {"", false},
  };
  for (const auto& [host, loopback] : cases) EXPECT_EQ(isLoopback(host), loopback) << host;
}

}  // namespace
}  // namespace quv::private_address
