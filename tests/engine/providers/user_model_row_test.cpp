// The user's model rows: the strict reader and its messages, the values derived from a row, the row
// written back, building its provider, and prices.
#include "engine/providers/user_model_row.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/providers/anthropic_provider.h"
#include "engine/providers/ollama_provider.h"
#include "engine/providers/openai_provider.h"
#include "provider_test_support.h"

namespace quv {
namespace {

// A helper that returns a value cannot use ASSERT, so bad test text is reported here and a default
// value lets the test go on.
JSONValue parsed(std::string_view text) {
  auto value = JSONValue::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : JSONValue();
}

// Keeps the error, for tests of refusals; row below is for elements that must be valid.
std::expected<UserModelRow, UserModelRow::Invalid> read(std::string_view text) {
  return UserModelRow::parse(parsed(text));
}

// Reports the reader's message when a row is unexpectedly refused. The empty row returned then
// makes the caller's comparisons fail too, instead of dereferencing an empty result.
UserModelRow row(std::string_view text) {
  auto r = read(text);
  EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().message);
  return r ? *r : UserModelRow{};
}

TEST(UserModelRowParse, RefusesWithTheFirstFaultsMessage) {
  // The order of the checks is part of what is tested: several elements hold two mistakes, and the
  // message must name the one checked first. For example, a negative context_window is reported
  // before a textual auto_compact_tokens. The messages quote values as written, so the id " m "
  // keeps its blanks.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"([1])", "models: each item must be an object"},
      {R"("m")", "models: each item must be an object"},
      {R"({})", "models: \"id\" is required"},
      {R"({"id": null})", "models: \"id\" is required"},
      {R"({"id": " \t "})", "models: \"id\" is required"},
      {R"({"id": 5})", "\"id\" must be a string"},
      // The id's type is checked before the provider's, the provider before everything else.
      {R"({"id": 5, "provider": 1})", "\"id\" must be a string"},
      {R"({"id": "m", "provider": true})", "\"provider\" must be a string"},
      {R"({"id": "m", "provider": "OpenAI", "protocol": 1})",
       "model m: unknown provider OpenAI (polvane, openai, anthropic, ollama, litellm)"},
      {R"({"id": "m"})", "model m: \"base_url\" is required for polvane"},
      {R"({"id": " m ", "provider": "litellm", "base_url": "\t"})", "model  m : \"base_url\" is required for litellm"},
      // Text members are read in order protocol, base_url, env_key, key before any value is judged.
      {R"({"id": "m", "provider": "openai", "protocol": "nope", "key": 3})", "\"key\" must be a string"},
      {R"({"id": "m", "provider": "openai", "protocol": "OpenAI"})",
       "model m: unknown protocol OpenAI (openai|anthropic|ollama)"},
      {R"({"id": "m", "protocol": "grpc"})", "model m: unknown protocol grpc (openai|anthropic|ollama)"},
      {R"({"id": "m", "provider": "openai", "context_window": "8192"})", "\"context_window\" must be a number"},
      {R"({"id": "m", "provider": "openai", "context_window": -1})",
       "model m: \"context_window\" must not be negative"},
      {R"({"id": "m", "provider": "openai", "context_window": -1, "auto_compact_tokens": "x"})",
       "model m: \"context_window\" must not be negative"},
      {R"({"id": "m", "provider": "openai", "auto_compact_tokens": -0.5})",
       "model m: \"auto_compact_tokens\" must not be negative"},
      {R"({"id": "m", "provider": "openai", "auto_compact_tokens": []})", "\"auto_compact_tokens\" must be a number"},
      {R"({"id": "m", "provider": "openai", "vision": "yes", "pricing": 1})",
       "model m: \"vision\" must be true or false"},
      {R"({"id": "m", "provider": "openai", "pricing": {"in": "3"}})",
       "model m: \"pricing\" must be {\"in\": n, \"out\": n} (USD per 1M tokens)"},
      {R"({"id": "m", "provider": "openai", "pricing": []})",
       "model m: \"pricing\" must be {\"in\": n, \"out\": n} (USD per 1M tokens)"},
      {R"({"id": "m", "provider": "openai", "pricing": {"in": 1, "out": -2}})",
       "model m: \"pricing\" must be {\"in\": n, \"out\": n} (USD per 1M tokens)"},
      {R"({"id": "m", "provider": "openai", "pricing": {"in": null}})",
       "model m: \"pricing\" must be {\"in\": n, \"out\": n} (USD per 1M tokens)"},
  };
  for (const auto& [element, message] : cases) {
    auto result = read(element);
    ASSERT_FALSE(result) << element;
    EXPECT_EQ(result.error().message, message) << element;
    // The error's description adds nothing to its message.
    EXPECT_EQ(result.error().describe(), message);
  }
  // NaN never comes from JSON text, but a value built in code is refused like a negative one.
  auto nan = UserModelRow::parse(JSONObject{{"id", "m"}, {"provider", "openai"}, {"context_window", std::nan("")}});
  // NaN compares false with every number, so a bare "less than zero" check would let it through.
  ASSERT_FALSE(nan);
  EXPECT_EQ(nan.error().message, "model m: \"context_window\" must not be negative");
}

TEST(UserModelRowParse, ReadsValuesAsWritten) {
  // Text keeps its outer blanks; trimming only decides whether a value counts as blank. Fractions
  // are cut, not rounded: 8192.9 gives 8192 and 0.5 gives 0. A price given for one direction
  // leaves the other at 0, and the unknown member is ignored.
  UserModelRow full = row(R"({"id": " m ", "provider": "ollama", "protocol": "openai", "base_url": " http://h/ ",
      "env_key": "MY_KEY", "key": "sk", "context_window": 8192.9, "auto_compact_tokens": 0.5, "vision": false,
      "pricing": {"in": 3}, "extra": 1})");
  EXPECT_EQ(full, (UserModelRow{.id = " m ",
                                .provider = "ollama",
                                .protocolName = "openai",
                                .baseURL = " http://h/ ",
                                .envKey = "MY_KEY",
                                .key = "sk",
                                .contextWindow = 8192,
                                .autoCompactTokens = 0,
                                .vision = false,
                                .pricing = ModelPricing{3, 0}}));

  // Null, blank text, a window of 0 and a pricing of two zeros all read like an absent member, so
  // this row equals one with just id and provider.
  UserModelRow sparse = row(R"({"id": "m", "provider": "openai", "base_url": null, "env_key": "\t",
      "context_window": 0, "auto_compact_tokens": null, "vision": null, "pricing": {"in": 0, "out": 0}})");
  EXPECT_EQ(sparse, (UserModelRow{.id = "m", .provider = "openai"}));
  // An empty pricing object is accepted but gives no prices, unlike a null price inside it, which
  // is refused.
  EXPECT_FALSE(row(R"({"id": "m", "provider": "openai", "pricing": {}})").pricing);
  // A line break is not trimmed: the text stays.
  EXPECT_EQ(row(R"({"id": "m", "provider": "openai", "key": "\n"})").key, "\n");
  // Beyond the 64-bit range a window is clamped rather than wrapped.
  EXPECT_EQ(row(R"({"id": "m", "provider": "openai", "context_window": 1e30})").contextWindow,
            std::numeric_limits<std::int64_t>::max());
}

TEST(UserModelRowParse, WritesBackOnlyItsFields) {
  // Members that are not set are left out rather than written as null, and "extra" does not
  // survive.
  EXPECT_EQ(row(R"({"id": "m", "provider": "openai", "extra": 1})").json().jsonString(),
            R"({"id":"m","provider":"openai"})");
  // The keys stand in alphabetical order because the written text is compared exactly. Whole
  // numbers must come back without a fraction: 3, not 3.0.
  const std::string full =
      R"({"auto_compact_tokens":100000,"base_url":"http://h","context_window":8192,"env_key":"K","id":"m",)"
      R"("key":"sk","pricing":{"in":3,"out":15.5},"protocol":"ollama","provider":"ollama","vision":true})";
  UserModelRow r = row(full);
  EXPECT_EQ(r.json().jsonString(), full);
  // Reading the written row must give an equal one, so saving a row loses none of its fields.
  EXPECT_EQ(UserModelRow::parse(r.json()), r);
}

TEST(UserModelRowDerived, AddressProtocolAndKeyVariable) {
  struct Case {
    std::string element;
    std::string address;
    std::string protocol;
    std::optional<std::string> keyVariable;
  };
  // The protocol comes from the row if named, otherwise from provider and address: ollama at an
  // address ending in "/V1/" speaks openai, whatever the case or closing slash. In the other
  // direction, ollama with the openai protocol gets "/v1" on its default address. An address the
  // user wrote is returned unchanged. The key variable follows the provider, not the protocol, and
  // a row without a provider counts as polvane.
  const std::vector<Case> cases = {
      {R"({"id":"m","provider":"openai"})", "https://api.openai.com/v1", "openai", "OPENAI_API_KEY"},
      {R"({"id":"m","provider":"anthropic"})", "https://api.anthropic.com", "anthropic", "ANTHROPIC_API_KEY"},
      {R"({"id":"m","provider":"ollama"})", "http://127.0.0.1:11434", "ollama", std::nullopt},
      {R"({"id":"m","provider":"ollama","protocol":"openai"})", "http://127.0.0.1:11434/v1", "openai", std::nullopt},
      {R"({"id":"m","provider":"ollama","base_url":"http://box:11434/V1/"})", "http://box:11434/V1/", "openai",
       std::nullopt},
      {R"({"id":"m","provider":"ollama","env_key":"MY_KEY"})", "http://127.0.0.1:11434", "ollama", "MY_KEY"},
      {R"({"id":"m","provider":"litellm","base_url":"http://gw"})", "http://gw", "openai", "LITELLM_API_KEY"},
      {R"({"id":"m","base_url":"http://gw"})", "http://gw", "openai", "QUV_API_KEY"},
      {R"({"id":"m","provider":"anthropic","protocol":"openai","base_url":"http://gw"})", "http://gw", "openai",
       "ANTHROPIC_API_KEY"},
  };
  for (const auto& c : cases) {
    UserModelRow r = row(c.element);
    EXPECT_EQ(r.address(), c.address) << c.element;
    EXPECT_EQ(r.wireProtocol(), c.protocol) << c.element;
    EXPECT_EQ(r.keyVariable(), c.keyVariable) << c.element;
    // This depends on the provider alone: an ollama row with its own env_key, or one speaking
    // openai, still works without a key.
    EXPECT_EQ(r.noKey(), r.provider == "ollama");
  }
  // Built in code without an address, a gateway row has none.
  EXPECT_EQ((UserModelRow{.id = "m", .provider = "litellm"}).address(), "");
}

TEST(UserModelRowDerived, TrimmedSecretNameAndVariableNames) {
  // Outer blanks and all closing slashes go and letters become lower case, while the blank and the
  // slash inside stay.
  EXPECT_EQ(UserModelRow::trimmed(" Local Gateway/V1// "), "local gateway/v1");
  // The name is built from the trimmed text, so spellings that differ only in case, outer blanks
  // or closing slashes share one secret. Blanks, slashes and colons turn into "_", while dots
  // stay; "://" therefore gives three of them.
  EXPECT_EQ(UserModelRow::secretName(" Local Gateway/V1// "), "provider-local_gateway_v1");
  EXPECT_EQ(UserModelRow::secretName("HTTPS://Api.Example.com:8443/v1/"), "provider-https___api.example.com_8443_v1");
  // One "_" per scalar, however many bytes it takes; a line break is not trimmed.
  EXPECT_EQ(UserModelRow::secretName("http://서버.kr\n"), "provider-http_____.kr_");
  // Capital ASCII letters, digits and "_" are allowed, with no digit in front. "É" is a capital
  // letter too, but not an ASCII one.
  for (std::string_view good : {"OPENAI_API_KEY", "_X1", "A"}) EXPECT_TRUE(UserModelRow::isEnvName(good)) << good;
  for (std::string_view bad : {"", "1KEY", "openai_key", "MY-KEY", "É"}) {
    EXPECT_FALSE(UserModelRow::isEnvName(bad)) << bad;
  }
}

TEST(UserModelRowProvider, BuildsTheProviderOfTheWireProtocol) {
  // No answers are scripted, because building a provider sends nothing. The shared pointer is kept
  // to check that the provider uses this very transport.
  auto transport = std::make_shared<test::ScriptedLineTransport>();

  // Without a key the anthropic provider gets an empty one, whereas the ollama provider below
  // keeps its key unset.
  auto anthropic = row(R"({"id":"c","provider":"anthropic"})").makeProvider(std::nullopt, transport);
  ASSERT_TRUE(anthropic);
  // The result is held through its base type, so the cast shows which class was built. The check
  // after it must stop the test, or the next lines would follow a null pointer.
  auto* a = dynamic_cast<AnthropicProvider*>(anthropic->get());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->baseURL, "https://api.anthropic.com");
  EXPECT_EQ(a->auth, AnthropicProvider::Auth::apiKey(""));
  EXPECT_TRUE(a->promptCaching);
  EXPECT_TRUE(a->betas.empty());
  EXPECT_FALSE(a->idleSeconds);
  EXPECT_EQ(a->transport, transport);

  // All three closing slashes are cut before the address reaches the provider, and the row's
  // window becomes the context size it requests.
  auto ollama = row(R"({"id":"l","provider":"ollama","base_url":"http://box:11434///","context_window":16384})")
                    .makeProvider(std::nullopt, transport);
  ASSERT_TRUE(ollama);
  auto* o = dynamic_cast<OllamaProvider*>(ollama->get());
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->baseURL, "http://box:11434");
  EXPECT_EQ(o->apiKey, std::nullopt);
  EXPECT_EQ(o->numCtx, 16384);

  // The wire protocol picks the class, not the provider name: this ollama row becomes an openai
  // provider, with "/v1" on its default address. A given key is passed on even though the provider
  // needs none.
  auto openai = row(R"({"id":"g","provider":"ollama","protocol":"openai"})").makeProvider("sk", transport);
  ASSERT_TRUE(openai);
  auto* g = dynamic_cast<OpenAICompatibleProvider*>(openai->get());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->baseURL, "http://127.0.0.1:11434/v1");
  EXPECT_EQ(g->apiKey, "sk");
}

TEST(UserModelRowProvider, RefusesAnAddressThatIsNotHTTP) {
  auto transport = std::make_shared<test::ScriptedLineTransport>();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ftp://x", "model X: bad base_url ftp://x"},
      {"not a url", "model X: bad base_url not a url"},
      {"HTTP://x", "model X: bad base_url HTTP://x"},
      {"http://", "model X: bad base_url http://"},
      {"localhost:8080/", "model X: bad base_url localhost:8080/"},
  };
  for (const auto& [base, message] : cases) {
    // The row is built in code because the reader does not judge the address beyond its being
    // present; that happens here, when the provider is made.
    UserModelRow r{.id = "X", .provider = "openai", .baseURL = base};
    auto built = r.makeProvider("k", transport);
    ASSERT_FALSE(built) << base;
    EXPECT_EQ(built.error(), ProviderError::invalidResponse(message));
  }
  // The reader would refuse this row for its missing address. Built directly, it has an empty one,
  // so the message ends in a blank.
  auto none = UserModelRow{.id = "X", .provider = "polvane"}.makeProvider(std::nullopt, transport);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), ProviderError::invalidResponse("model X: bad base_url "));
}

TEST(ModelPricing, CostAndDollarTexts) {
  // Prices are per million tokens: 1000 × 3 / 1,000,000 = 0.003 for input and 2000 × 15 /
  // 1,000,000 = 0.03 for output, 0.033 together.
  EXPECT_DOUBLE_EQ((ModelPricing{3, 15}).cost(1000, 2000), 0.033);
  // Amounts are rounded to four decimals before the thousands are grouped, so 999.99996 gains a
  // comma. The sign stands before the dollar. A huge amount is clamped to the largest 64-bit count
  // of ten-thousandths, 9,223,372,036,854,775,807, which reads as 922,337,203,685,477.5807
  // dollars.
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "$0.0000"},
      {0.033, "$0.0330"},
      {2.71828, "$2.7183"},
      {999.99996, "$1,000.0000"},
      {1234567.891, "$1,234,567.8910"},
      {100000, "$100,000.0000"},
      {-2.5, "-$2.5000"},
      {1e300, "$922,337,203,685,477.5807"},
  };
  for (const auto& [amount, text] : cases) EXPECT_EQ(ModelPricing::format(amount), text) << amount;
  // An estimate is the same text behind an "almost equal" sign, so grouping and rounding stay
  // alike.
  EXPECT_EQ(ModelPricing::estimate(1234.5), "\u2248$1,234.5000");
  EXPECT_EQ((ModelPricing{3, 15.5}).json().jsonString(), R"({"in":3,"out":15.5})");
}

}  // namespace
}  // namespace quv
