// The "telemetry" settings object, the relay rules, the trace identity and the options of a traced run.
#include <gtest/gtest.h>

#include "engine/base/sha256.h"
#include "engine/telemetry/telemetry_config.h"
#include "engine/telemetry/trace_options.h"

namespace quv {
namespace {

using Identity = TelemetryConfig::Identity;

// An engaged optional, even for the text "null", which becomes a JSON null; a plain nullopt stands
// for having no settings value at all and is tested separately.
std::optional<JSONValue> json(std::string_view text) { return JSONValue::parse(text).value(); }

// The literals pin each default once; the later checks compare with a default-constructed config,
// so a changed default shows up here by field.
TEST(TelemetryConfig, ShapesThatGiveTheDefaults) {
  const TelemetryConfig defaults;
  EXPECT_FALSE(defaults.enabled);
  EXPECT_EQ(defaults.host, "http://localhost:3000");
  EXPECT_EQ(defaults.publicKeyEnv, "LANGFUSE_PUBLIC_KEY");
  EXPECT_EQ(defaults.secretKeyEnv, "LANGFUSE_SECRET_KEY");
  EXPECT_TRUE(defaults.redactToolOutput);
  EXPECT_EQ(defaults.maxOutputChars, 2000);
  EXPECT_FALSE(defaults.sendPrompts);
  EXPECT_EQ(defaults.identity, Identity::plain);
  // A bare false is accepted as a shape, while a bare true is an error (see MessagesWordForWord).
  // The string "true" is not a bool, so enabled stays false, and unknown keys are skipped at both
  // levels.
  for (const char* text : {"null", "false", "{}", R"({"enabled":"true"})", R"({"other":1,"langfuse":{"x":2}})"}) {
    EXPECT_EQ(TelemetryConfig::parse(json(text)), defaults) << text;
  }
  EXPECT_EQ(TelemetryConfig::parse(std::nullopt), defaults);
  // A null langfuse counts as absent and leaves its defaults, whereas true, 0, a string or an
  // array there is an error.
  auto enabled = TelemetryConfig::parse(json(R"({"enabled":true,"langfuse":null})"));
  ASSERT_TRUE(enabled);
  EXPECT_TRUE(enabled->enabled);
  EXPECT_EQ(enabled->host, defaults.host);
}

TEST(TelemetryConfig, EveryKeyIsRead) {
  auto config = TelemetryConfig::parse(json(R"({"enabled":true,"langfuse":{"host":"https://lf.example",
      "public_key_env":"PK","secret_key_env":"SK","redact_tool_output":false,"max_output_chars":2.9,
      "send_prompts":true,"identity":"hash"}})"));
  ASSERT_TRUE(config);
  // The initializer is positional, so it relies on the field order of TelemetryConfig; swapping
  // two neighbouring strings would still compile. The fraction of max_output_chars is cut, not
  // rounded: 2.9 gives 2.
  EXPECT_EQ(*config, (TelemetryConfig{true, "https://lf.example", "PK", "SK", false, 2, true, Identity::hash}));

  // Wrong kinds of known keys and empty texts keep the defaults.
  auto ignored = TelemetryConfig::parse(json(R"({"langfuse":{"host":"","public_key_env":7,"secret_key_env":null,
      "redact_tool_output":"no","max_output_chars":"9","send_prompts":1,"identity":1}})"));
  ASSERT_TRUE(ignored);
  EXPECT_EQ(*ignored, TelemetryConfig{});
  // Zero is a limit in its own right, the lowest one accepted, and must not be taken for "unset",
  // which would give 2000.
  EXPECT_EQ(TelemetryConfig::parse(json(R"({"langfuse":{"max_output_chars":0}})"))->maxOutputChars, 0);
  // 1e30 lies far above the int64 maximum of about 9.2e18. Converting such a double directly is
  // undefined in C++, so the parser has to clamp before it converts.
  EXPECT_EQ(TelemetryConfig::parse(json(R"({"langfuse":{"max_output_chars":1e30}})"))->maxOutputChars,
            std::numeric_limits<std::int64_t>::max());
}

TEST(TelemetryConfig, MessagesWordForWord) {
  struct Case {
    const char* settings;
    const char* message;
  };
  // The sign is tested before the fraction is cut: -1e-7 would otherwise become 0 and pass.
  // Numbers are printed in plain decimals without an exponent, and -5 without a fraction. An
  // identity of the wrong kind is ignored, but an unknown string is an error, and case counts.
  const Case cases[] = {
      {"true", "telemetry: \"telemetry\": true is not a valid shape \u2014 use {\"enabled\": true, ...}"},
      {"3", "telemetry: \"telemetry\" must be an object, got number"},
      {R"("yes")", "telemetry: \"telemetry\" must be an object, got string"},
      {"[]", "telemetry: \"telemetry\" must be an object, got array"},
      {R"({"langfuse":true})", "telemetry: telemetry.langfuse must be an object, got bool"},
      {R"({"langfuse":0})", "telemetry: telemetry.langfuse must be an object, got number"},
      {R"({"langfuse":"x"})", "telemetry: telemetry.langfuse must be an object, got string"},
      {R"({"langfuse":[]})", "telemetry: telemetry.langfuse must be an object, got array"},
      {R"({"langfuse":{"max_output_chars":-5}})",
       "telemetry: telemetry.langfuse.max_output_chars must be >= 0, got -5"},
      {R"({"langfuse":{"max_output_chars":-1.5}})",
       "telemetry: telemetry.langfuse.max_output_chars must be >= 0, got -1.5"},
      {R"({"langfuse":{"max_output_chars":-1e-7}})",
       "telemetry: telemetry.langfuse.max_output_chars must be >= 0, got -0.0000001"},
      {R"({"langfuse":{"identity":"HASH"}})",
       "telemetry: telemetry.langfuse.identity must be one of plain|hash|none, got \"HASH\""},
      // The first failure is the one reported.
      {R"({"langfuse":{"identity":"x","max_output_chars":-5}})",
       "telemetry: telemetry.langfuse.max_output_chars must be >= 0, got -5"},
  };
  for (const auto& c : cases) {
    auto parsed = TelemetryConfig::parse(json(c.settings));
    // Must be an ASSERT, since the next line reads the error, which exists only when parsing
    // failed.
    ASSERT_FALSE(parsed) << c.settings;
    EXPECT_EQ(parsed.error().describe(), c.message) << c.settings;
  }
}

TEST(TelemetryConfig, HostURL) {
  auto withHost = [](std::string host) {
    TelemetryConfig config;
    config.host = std::move(host);
    return config.hostURL();
  };
  EXPECT_EQ(TelemetryConfig{}.hostURL(), "http://localhost:3000");
  // The scheme is matched without regard to case, and the text comes back as written, capitals and
  // trailing slash included.
  EXPECT_EQ(withHost("HTTPS://LF.Example/base/"), "HTTPS://LF.Example/base/");
  for (const char* bad : {"ftp://lf.example", "lf.example", "localhost:3000", "http://", "https:///x", "not a url"}) {
    EXPECT_EQ(withHost(bad), std::nullopt) << bad;
  }
}

TEST(TelemetryPolicy, RelayRules) {
  using telemetry_policy::defaultRelay;
  using telemetry_policy::relays;
  // The two rules are not variants of one another: relays accepts the organization kind,
  // defaultRelay the personal one, and that only while its flag is false. A missing kind gives
  // false in both.
  EXPECT_TRUE(relays("organization"));
  EXPECT_FALSE(relays("personal"));
  EXPECT_FALSE(relays(std::nullopt));
  EXPECT_TRUE(defaultRelay("personal", false));
  EXPECT_FALSE(defaultRelay("personal", true));
  EXPECT_FALSE(defaultRelay("organization", false));
  EXPECT_FALSE(defaultRelay(std::nullopt, false));
}

TEST(TelemetryConfig, IdentityNames) {
  // The round trip below covers just what this list holds, so the size check catches a list that
  // lost an entry.
  ASSERT_EQ(TelemetryConfig::allIdentities.size(), 3u);
  for (Identity identity : TelemetryConfig::allIdentities) {
    EXPECT_EQ(TelemetryConfig::identityFromText(TelemetryConfig::identityText(identity)), identity);
  }
  EXPECT_EQ(TelemetryConfig::identityText(TelemetryConfig::allIdentities[0]), "plain");
  EXPECT_EQ(TelemetryConfig::identityFromText("Plain"), std::nullopt);
}

TEST(TraceIdentity, Resolve) {
  const std::string acute = "e\xCC\x81";  // one character, three bytes
  std::string longMail;
  for (int i = 0; i < 318; ++i) longMail += acute;
  // The length limit counts characters as a reader sees them, not bytes or code points: 318 + 2 =
  // 320 passes although it is 638 code points, and one more "y" makes 321, which falls back to the
  // OS identity.
  longMail += "@x";  // 320 characters, 956 bytes
  struct Case {
    Identity mode;
    std::optional<std::string> email, user, host;
    TraceIdentity expected;
  };
  // The email is trimmed, and a blank one falls through to the OS user, who is not trimmed (" u "
  // stays). The host is joined with "@" only when there is one, and hashing comes last, over the
  // joined "u@h". Mode none clears the name but keeps the source. A host without a user is
  // anonymous, and nothing is hashed then.
  const std::vector<Case> cases = {
      {Identity::plain, " \tme@x.org\n", "u", "h", {"me@x.org", "git-email"}},
      {Identity::plain, longMail, "u", "h", {longMail, "git-email"}},
      {Identity::plain, longMail + "y", "u", "h", {"u@h", "os"}},
      {Identity::plain, " \n", " u ", "", {" u ", "os"}},
      {Identity::plain, std::nullopt, "u", std::nullopt, {"u", "os"}},
      {Identity::hash, std::nullopt, "u", "h", {SHA256::hex("u@h"), "os"}},
      {Identity::hash, std::nullopt, "u", "", {SHA256::hex("u"), "os"}},
      {Identity::hash, "me@x.org", "u", "h", {SHA256::hex("me@x.org"), "git-email"}},
      {Identity::none, "me@x.org", "u", "h", {"", "git-email"}},
      {Identity::none, std::nullopt, "u", "h", {"", "os"}},
      {Identity::none, std::nullopt, std::nullopt, "h", {"", "anonymous"}},
      {Identity::hash, "", "", "h", {"", "anonymous"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.email.value_or("<none>") + " / " + c.user.value_or("<none>"));
    EXPECT_EQ(TraceIdentity::resolve(c.mode, c.email, c.user, c.host), c.expected);
  }
}

TEST(TraceOptions, RelayAndLangfuse) {
  EXPECT_EQ(TraceOptions::relay(), (TraceOptions{TraceOptions::Shape::relay, true, false, 4000, {"", ""}, ""}));
  TelemetryConfig config;
  // Each of the three values differs from its default (false, true, 2000), so an option that was
  // not carried over fails the comparison.
  config.sendPrompts = true;
  config.redactToolOutput = false;
  config.maxOutputChars = 7;
  const TraceIdentity who{"u@h", "os"};
  EXPECT_EQ(TraceOptions::langfuse(config, who, "/a/b/"),
            (TraceOptions{TraceOptions::Shape::langfuse, true, false, 7, who, "b"}));
  // The folder is the last path component once trailing slashes are dropped, so "a//b//" gives
  // "b"; a path of slashes alone gives "/" rather than nothing.
  const std::pair<const char*, const char*> folders[] = {{"/a/b/", "b"}, {"/a/b", "b"},  {"/", "/"},     {"//", "/"},
                                                         {"", ""},       {"rel", "rel"}, {"a//b//", "b"}};
  for (const auto& [cwd, folder] : folders) EXPECT_EQ(TraceOptions::langfuse(config, who, cwd).folder, folder) << cwd;
}

}  // namespace
}  // namespace quv
