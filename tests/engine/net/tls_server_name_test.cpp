// Which names may be used as a TLS server name.
#include "engine/net/tls_server_name.h"

#include <gtest/gtest.h>

namespace quv {
namespace {

TEST(TLSServerNamePolicy, AcceptsHostNamesAndNormalisesThem) {
  const std::string label63(63, 'a');
  // Three labels of 63, three dots and a last label of 61 make 3 * 63 + 3 + 61 = 253, the longest
  // name accepted. The final dot is not counted, so name253 followed by a dot passes and comes
  // back without it.
  const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  ASSERT_EQ(name253.size(), 253u);
  const std::pair<std::string, std::string> cases[] = {
      {"Example.COM.", "example.com"},
      {"localhost", "localhost"},
      {"xn--bcher-kva.example", "xn--bcher-kva.example"},
      {"a1.b2c", "a1.b2c"},
      {"1password.com", "1password.com"},
      {"host.123abc", "host.123abc"},
      {"my-host.example", "my-host.example"},
      {name253, name253},
      {name253 + ".", name253},
  };
  for (const auto& [name, normalised] : cases) EXPECT_EQ(tls_server_name_policy::validate(name), normalised) << name;
}

TEST(TLSServerNamePolicy, RefusesWhatIsNoHostName) {
  const std::string label63(63, 'a');
  const std::string name254 = label63 + "." + label63 + "." + label63 + "." + std::string(62, 'b');
  // A last label that reads as a number, such as 123 or 0x1f, is refused because the name could be
  // taken for an IPv4 address; 123abc passes above. The literal with \xBC is split because the
  // following c is a hexadecimal digit and would join the escape.
  for (const std::string& name : {
           std::string(""),
           std::string("."),
           std::string("example.com.."),
           std::string("a..b"),
           std::string(".a.b"),
           std::string("-a.example"),
           std::string("a-.example"),
           std::string(64, 'a') + ".example",
           name254,
           std::string("under_score.example"),
           std::string("b\xC3\xBC"
                       "cher.example"),
           std::string("a b.example"),
           std::string("127.0.0.1"),
           std::string("example.123"),
           std::string("host.0x1f"),
           std::string("0x7f000001"),
           std::string("[::1]"),
           std::string("::1"),
           std::string("host:443"),
       }) {
    EXPECT_EQ(tls_server_name_policy::validate(name), std::unexpected(PinnedHTTPError::invalidServerName)) << name;
  }
}

TEST(TLSServerNamePolicy, TheSystemConfiguratorRefusesTheSameNames) {
  SystemTLSConfigurator tls;
  EXPECT_TRUE(tls.prepare("Docs.Example.").has_value());
  EXPECT_EQ(tls.prepare("10.0.0.1"), std::unexpected(PinnedHTTPError::invalidServerName));
  // A valid name is used here, so the error comes from the missing TLS support and not from the
  // name check.
  EXPECT_EQ(UnimplementedTLS().prepare("docs.example"), std::unexpected(PinnedHTTPError::tlsNotImplemented));
}

}  // namespace
}  // namespace quv
