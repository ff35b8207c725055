// The web-search settings: the "web_search" object read strictly where it must be, the session budget,
// the keys' lookup order over an in-memory store, the backend chosen (and the account's keys kept to the
// sign-in address), the run's tool with its setup problem, and the summary line.
#include "core/settings/web_search_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "settings_topic_fixtures.h"

namespace quv {
namespace {

using Invalid = WebSearchConfig::Invalid;

const std::string kNoProvider =
    "websearch: no provider configured — set web_search.provider in the app's settings (brave, tavily or relay)";
const std::string kBadTool = "websearch: web_search.tool must be a name or a list of names";

// The parse result is dereferenced without a check, so callers must pass valid JSON. A wrong type
// such as "[]" is fine, since judging that is the config's job.
std::expected<WebSearchConfig, Invalid> parse(std::string_view text) {
  return WebSearchConfig::parse(*JSONValue::parse(text));
}

// The two answers differ so that a test can tell a plain key lookup from a replacement. Neither
// depends on the address asked for.
class FixedKeys final : public KeySource {
 public:
  std::expected<std::string, AccountFailure> key(std::string_view, std::stop_token) override { return "acct"; }
  std::expected<std::string, AccountFailure> replaceKey(std::string_view, std::string_view, std::stop_token) override {
    return "acct2";
  }
};

// A function-local static is built on the first call and lives to the end of the program, so
// backends may go on using the reference after a test's own locals are gone.
const SearchHTTP& transport() {
  static const SearchHTTP http(SearchHTTP::standardClient());
  return http;
}

TEST(WebSearchConfig, Parse) {
  EXPECT_EQ(WebSearchConfig::parse(std::nullopt), WebSearchConfig{});
  EXPECT_EQ(parse("null"), WebSearchConfig{});
  EXPECT_EQ(parse("[]"), std::unexpected(Invalid{"websearch: web_search must be an object"}));
  // A provider of the wrong type reads as empty instead of failing, unknown members are ignored,
  // and the key and address are kept exactly as written, spaces included.
  EXPECT_EQ(parse(R"({"provider": 3, "api_key": " k ", "base_url": "X", "other": 1})"),
            (WebSearchConfig{"", " k ", "X", {}, 0}));
  // A single name becomes a list of one, while an empty text, null or an empty list means no
  // choice. Inside a list an empty name is an error, because there it can't stand for "none".
  const struct {
    std::string tool;
    std::expected<std::vector<std::string>, Invalid> tools;
  } tools[] = {
      {R"("tavily")", std::vector<std::string>{"tavily"}},
      {R"("")", std::vector<std::string>{}},
      {"null", std::vector<std::string>{}},
      {"[]", std::vector<std::string>{}},
      {R"(["a", "b"])", std::vector<std::string>{"a", "b"}},
      {R"(["a", ""])", std::unexpected(Invalid{kBadTool})},
      {R"(["a", 1])", std::unexpected(Invalid{kBadTool})},
      {"1", std::unexpected(Invalid{kBadTool})},
      {"true", std::unexpected(Invalid{kBadTool})},
      {"{}", std::unexpected(Invalid{kBadTool})},
  };
  for (const auto& c : tools) {
    // The case text is pasted in as raw JSON, which is why names carry their own quotes.
    auto config = parse(R"({"tool": )" + c.tool + "}");
    if (c.tools) {
      ASSERT_TRUE(config) << c.tool;
      EXPECT_EQ(config->tools, *c.tools) << c.tool;
    } else {
      EXPECT_EQ(config, std::unexpected(c.tools.error())) << c.tool;
    }
  }
  // Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. Values an int64 can't hold
  // give 0: 9223372036854775808.0 is 2^63, one past the largest. Converting such a double directly
  // would be undefined behaviour.
  const struct {
    JSONValue number;
    std::int64_t most;
  } numbers[] = {{2.9, 2},
                 {-3.0, -3},
                 {-2.9, -2},
                 {1e300, 0},
                 {9223372036854775808.0, 0},
                 {std::numeric_limits<double>::infinity(), 0},
                 {std::nan(""), 0},
                 {"5", 0}};
  for (const auto& c : numbers) {
    // The object is built directly rather than parsed, because JSON text has no way to write
    // infinity or NaN.
    auto config = WebSearchConfig::parse(JSONValue(JSONObject{{"max_per_session", c.number}}));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->maxPerSession, c.most) << c.number.jsonString();
  }
}

TEST(WebSearchConfig, Budget) {
  // The variable wins if the whole text is a positive number that fits, then a positive setting,
  // then 20. So "12" beats 4, while " 7" has a leading space and leaves the setting of 3. The
  // twenty-digit value overflows and ends at the default.
  const struct {
    std::optional<std::string> variable;
    std::int64_t setting;
    std::int64_t budget;
  } cases[] = {
      {"+7", 0, 7},          {" 7", 3, 3},           {"7x", 0, 20},
      {"0", 0, 20},          {"-4", 5, 5},           {std::nullopt, 2, 2},
      {std::nullopt, 0, 20}, {std::nullopt, -3, 20}, {"99999999999999999999", 0, 20},
      {"12", 4, 12},
  };
  for (const auto& c : cases) {
    WebSearchConfig config;
    config.maxPerSession = c.setting;
    Environment env;
    // Without a variable the name is left out of the environment altogether, which is a different
    // case from an empty value.
    if (c.variable) env["QUV_WEB_SEARCH_MAX_PER_SESSION"] = *c.variable;
    EXPECT_EQ(config.budget(env), c.budget) << c.variable.value_or("-") << " " << c.setting;
  }
}

TEST(WebSearchKeys, OrderLabelsAndStore) {
  auto store = std::make_shared<test::MemorySecretStore>();
  // BRAVE_API_KEY is present but empty and must count as unset, or the first lookup would return
  // an empty key.
  WebSearchKeys keys(store, {{"BRAVE_API_KEY", ""}, {"TAVILY_API_KEY", "tv-env"}});
  WebSearchConfig config;
  EXPECT_EQ(keys.key("brave", config), std::nullopt);
  EXPECT_EQ(keys.label("brave", config), "없음");
  config.apiKey = "from-settings";
  EXPECT_EQ(keys.key("brave", config), "from-settings");
  EXPECT_EQ(keys.label("relay", config), "설정 파일");
  // The settings key is still in place here, so this shows that the environment comes before the
  // settings file.
  EXPECT_EQ(keys.key("tavily", config), "tv-env");
  EXPECT_EQ(keys.label("tavily", config), "환경 변수 TAVILY_API_KEY");

  // Surrounding blanks and the line break of a pasted key are trimmed before storing.
  ASSERT_TRUE(keys.store("  br-stored\n", "brave"));
  EXPECT_EQ(store->values.at("websearch-brave"), "br-stored");
  // The stored key now wins over the one in the settings, and the label must name the same source
  // that the lookup used.
  EXPECT_EQ(keys.key("brave", config), "br-stored");
  EXPECT_EQ(keys.label("brave", config), "키링");
  // A blank key still writes an entry, but an empty one, and stored reads that as no key at all.
  ASSERT_TRUE(keys.store(" \n", "relay"));
  EXPECT_EQ(store->values.at("websearch-relay"), "");
  EXPECT_EQ(keys.stored("relay"), std::nullopt);

  // A store that can't be read doesn't end the lookup. It goes on to the environment, which is
  // empty for brave, and then to the settings. Failed writes, in contrast, are reported to the
  // caller.
  store->failReads = true;
  EXPECT_EQ(keys.key("brave", config), "from-settings");
  store->failWrites = true;
  EXPECT_FALSE(keys.store("k", "brave"));
  EXPECT_FALSE(keys.forget("brave"));
}

TEST(WebSearchSetup, ChoosesTheBackend) {
  auto store = std::make_shared<test::MemorySecretStore>();
  const WebSearchKeys keys(store, {});
  const WebSearchKeys braveKeys(store, {{"BRAVE_API_KEY", "br"}});
  const web_search_setup::SignIn signIn{"https://gw.example/v1", std::make_shared<FixedKeys>()};
  const auto config = [](std::string_view text) { return *parse(text); };
  // Success and failure are folded into one text, so an unexpected choice shows up as "chosen" in
  // place of the message.
  const auto fails = [&](const WebSearchConfig& c, const WebSearchKeys& k,
                         const std::optional<web_search_setup::SignIn>& s) {
    auto chosen = web_search_setup::provider(c, k, s, transport());
    return chosen ? std::string("chosen") : chosen.error().description;
  };

  EXPECT_EQ(fails(config("{}"), keys, std::nullopt), kNoProvider);
  // A sign-in with an empty address counts as no sign-in, even though it has keys.
  EXPECT_EQ(fails(config("{}"), keys, web_search_setup::SignIn{"", signIn.keys}), kNoProvider);
  EXPECT_EQ(fails(config(R"({"provider": "Brave"})"), keys, signIn),
            "websearch: unknown provider \"Brave\" (supports: brave, tavily, relay)");
  EXPECT_EQ(fails(config(R"({"provider": "brave"})"), keys, signIn),
            "websearch: brave provider requires an API key — set the BRAVE_API_KEY environment variable or put one "
            "in Settings > 웹 검색 (free tier at https://brave.com/search/api/)");
  EXPECT_EQ(fails(config(R"({"provider": "tavily"})"), keys, signIn),
            "websearch: tavily provider requires an API key — set the TAVILY_API_KEY environment variable or put one "
            "in Settings > 웹 검색 (free tier at https://tavily.com)");
  EXPECT_EQ(fails(config(R"({"provider": "relay"})"), keys, std::nullopt),
            "websearch: relay provider requires an address — set web_search.base_url in the app's settings");
  const std::string needsKey =
      "websearch: relay provider requires a key — put one in Settings > 웹 검색, or set web_search.api_key in the "
      "app's settings";
  // The user is signed in, but the relay is at another address, so the account's key is not
  // offered and one of its own is demanded.
  EXPECT_EQ(fails(config(R"({"provider": "relay", "base_url": "https://other.example/v1"})"), keys, signIn), needsKey);
  // The address comparison is exact about case: GW and gw don't match, and the account's key stays
  // out.
  EXPECT_EQ(fails(config(R"({"provider": "relay", "base_url": "https://GW.example/v1"})"), keys, signIn), needsKey);
  // Here a key is present and the refusal is about the address alone. The loopback relay further
  // down shows that plain http is accepted on the same machine.
  EXPECT_EQ(fails(config(R"({"provider": "relay", "base_url": "http://relay.example", "api_key": "k"})"), keys, signIn),
            "websearch: relay address http://relay.example is plain http to another machine, where a key would "
            "travel unencrypted — use an https address");

  // Brave ignores base_url and goes to its own address with the key.
  auto brave = web_search_setup::provider(config(R"({"provider": "brave", "base_url": "http://x"})"), braveKeys,
                                          std::nullopt, transport());
  ASSERT_TRUE(brave);
  const auto* braveSearch = dynamic_cast<const BraveSearch*>(brave->get());
  // The cast gives null for any other backend, so the test must stop here before using the
  // pointer.
  ASSERT_NE(braveSearch, nullptr);
  EXPECT_EQ(braveSearch->base, BraveSearch::defaultBase);
  EXPECT_EQ(braveSearch->key, "br");

  // The account's keys go to the sign-in address only, with or without a trailing "/".
  for (std::string_view base : {R"({"provider": "relay", "base_url": "https://gw.example/v1/"})",
                                R"({"provider": "relay"})", R"({"tool": ["searxng"]})"}) {
    // The last config names no provider at all. With a sign-in present that still selects the
    // relay, at the sign-in address.
    auto relay = web_search_setup::provider(config(base), keys, signIn, transport());
    ASSERT_TRUE(relay) << base;
    const auto* searchRelay = dynamic_cast<const SearchRelay*>(relay->get());
    ASSERT_NE(searchRelay, nullptr);
    // The relay's key is either a fixed text or a function that fetches the account's key. Holding
    // the function shows that the account was wired in, and calling it must reach FixedKeys.
    ASSERT_TRUE(std::holds_alternative<SearchRelay::AccountKey>(searchRelay->key)) << base;
    EXPECT_EQ(std::get<SearchRelay::AccountKey>(searchRelay->key)(searchRelay->baseURL, {}), "acct");
  }
  // A relay key of its own wins, at any address, loopback http included.
  store->values["websearch-relay"] = "rk";
  // keys shares the store, so an entry put straight into its map is found by this lookup. A fixed
  // text in the relay then shows that the sign-in was passed over.
  auto fixed = web_search_setup::provider(config(R"({"provider": "relay", "base_url": "http://127.0.0.1:9/v1"})"), keys,
                                          signIn, transport());
  ASSERT_TRUE(fixed);
  const auto* fixedRelay = dynamic_cast<const SearchRelay*>(fixed->get());
  EXPECT_EQ(std::get<std::string>(fixedRelay->key), "rk");
  // The config lists no tools, so the relay gets the default ones.
  EXPECT_EQ(fixedRelay->tools, SearchRelay::defaultTools());
}

TEST(WebSearchSetup, ToolCarriesTheProblemAndSetsTheBudget) {
  const WebSearchKeys keys(std::make_shared<test::MemorySecretStore>(), {{"QUV_WEB_SEARCH_MAX_PER_SESSION", "9"}});
  // The limit starts at 4, unlike the 9 in the environment, so it is visible whether a call
  // changed it.
  auto budget = std::make_shared<SearchBudget>(4);

  LoadedSettings settings;
  settings.merged = JSONObject{{"web_search", JSONArray{}}};
  auto tool = web_search_setup::tool(settings, keys, std::nullopt, budget, transport());
  // An invalid object still yields a tool, one that carries the message and has no provider. The
  // budget stays at 4, because no valid config was there to set it from.
  EXPECT_EQ(tool->setupProblem, "websearch: web_search must be an object");
  EXPECT_EQ(tool->provider, nullptr);
  EXPECT_EQ(budget->max(), 4);

  settings.merged = {};
  tool = web_search_setup::tool(settings, keys, std::nullopt, budget, transport());
  // The settings are valid now but no backend can be chosen. The limit is still updated, so
  // setting it doesn't depend on having a provider.
  EXPECT_EQ(tool->setupProblem, kNoProvider);
  EXPECT_EQ(budget->max(), 9);
  // The tool must hold the caller's budget object itself, not a copy, for the session's count to
  // be shared.
  EXPECT_EQ(tool->budget, budget);

  tool = web_search_setup::tool(settings, keys,
                                web_search_setup::SignIn{"https://gw.example", std::make_shared<FixedKeys>()}, budget,
                                transport());
  EXPECT_EQ(tool->setupProblem, std::nullopt);
  ASSERT_NE(dynamic_cast<const SearchRelay*>(tool->provider.get()), nullptr);
}

TEST(WebSearchSetup, Summary) {
  // The summary is made from the config alone, without keys or sign-in. An empty config is
  // described as the sign-in server's relay with its default tools in order, and an unknown
  // provider is named rather than treated as an error.
  const struct {
    std::string config;
    std::string summary;
  } cases[] = {
      {"{}", "로그인 서버의 검색 중계 (tavily → searxng → duckduckgo)"},
      {R"({"provider": "relay", "tool": "brave"})", "검색 중계 로그인 서버 (brave)"},
      {R"({"provider": "relay", "base_url": "https://r", "tool": ["a", "b"]})", "검색 중계 https://r (a → b)"},
      {R"({"provider": "brave"})", "Brave Search"},
      {R"({"provider": "tavily"})", "Tavily"},
      {R"({"provider": "bing"})", "알 수 없는 제공자 bing"},
  };
  for (const auto& c : cases) EXPECT_EQ(web_search_setup::summary(*parse(c.config)), c.summary);
}

}  // namespace
}  // namespace quv
