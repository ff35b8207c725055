#include <gtest/gtest.h>

#include "engine/policy/permissions/lenient_url.h"
#include "engine/policy/permissions/permission_gate.h"

namespace quv {
namespace {

TEST(LenientURL, ReadsWhatAClientConnectsTo) {
  struct Case {
    const char* url;
    std::string host;
    bool hasUser;
    bool hasPort;
  };
  const Case cases[] = {
      {"https://docs.example/a", "docs.example", false, false},
      {"https://user:pw@docs.example:8443/a", "docs.example", true, true},
      {"http://evil.example@127.0.0.1/", "127.0.0.1", true, false},
      {"http://[::1]:80/", "::1", false, true},
      {"http://%31%32%37.0.0.1/", "127.0.0.1", false, false},
      {"http:\\\\127.0.0.1\\x", "127.0.0.1", false, false},
      {"HTTP://Docs.Example?q=1", "Docs.Example", false, false},
      {"docs.example/a", "", false, false},
      {"mailto:a@b", "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto parts = LenientURL::parse(c.url);
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->host, c.host);
    EXPECT_EQ(parts->user.has_value(), c.hasUser);
    EXPECT_EQ(parts->port.has_value(), c.hasPort);
  }
  for (const char* url : {"http://a b/", "http://[::1/", "http://a\n/"}) EXPECT_FALSE(LenientURL::parse(url)) << url;
}

// Spellings of a private target that the gate must still recognise.
TEST(LenientURL, PrivateSpellingsAskInTheGate) {
  auto gate = *PermissionGate::make(PermissionMode::defaultMode, {{"WebFetch"}, {}, {}}, {}, "/w", "/h");
  for (const char* url : {"http://127.1/", "http://0x7f.1/", "http://2130706433/", "http://[::ffff:10.0.0.1]/",
                          "http://%31%32%37.0.0.1/", "http://x@localhost/", " http://LOCALHOST./ ", "http://a.internal/",
                          "http:\\\\127.0.0.1\\"}) {
    const auto decision = gate.evaluate("WebFetch", JSONValue(JSONObject{{"url", JSONValue(url)}}), true, false);
    EXPECT_EQ(decision.reason, "private-address") << url;
  }
  const auto decision = gate.evaluate("WebFetch", JSONValue(JSONObject{{"url", JSONValue("https://docs.example/")}}),
                                      false, false);
  EXPECT_EQ(decision.reason, "allowed by rule WebFetch");
}

TEST(LenientURL, DomainRulesCatchTheFinalDotWhenRefusing) {
  auto gate = *PermissionGate::make(PermissionMode::bypassPermissions, {{"WebFetch(domain:evil.example)"}, {},
                                                                        {"WebFetch(domain:evil.example)"}},
                                    {}, "/w", "/h");
  const JSONValue dotted(JSONObject{{"url", JSONValue("https://evil.example./x")}});
  EXPECT_EQ(gate.evaluate("WebFetch", dotted, false, false).reason, "denied by rule WebFetch(domain:evil.example)");
  EXPECT_FALSE(gate.matches(gate.allow.front(), "WebFetch", dotted, true));
}

}  // namespace
}  // namespace quv
