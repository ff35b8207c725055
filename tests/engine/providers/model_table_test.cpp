// Catalogue entries (from account models, user rows and the Claude CLI), the newest-per-family rule,
// the account session's endpoints, and the merged model table.
#include "engine/providers/model_table.h"

#include <gtest/gtest.h>

#include "engine/base/isotime.h"

namespace quv {
namespace {

// Leaves the other columns unset. Without a base the row stands for the provider's default
// address, which the merge tests rely on.
UserModelRow userRow(std::string id, std::string provider, std::optional<std::string> base = {}) {
  return UserModelRow{.id = std::move(id), .provider = std::move(provider), .baseURL = std::move(base)};
}

// Sets no protocol name, and uses a key that no user row has, so a merged entry shows whose
// endpoint it took.
QuvEndpoint accountEndpoint(std::string base) {
  return QuvEndpoint{.provider = "openai", .baseURL = std::move(base), .apiKey = "org-key"};
}

// A protocol name that is set and not empty decides; otherwise the provider does. The provider is
// matched with its letter case, so "Anthropic" falls to "openai" just as the unknown "vllm" does,
// and an empty protocol counts as none.
TEST(QuvEndpoint, WireProtocol) {
  const std::vector<std::tuple<std::string, std::optional<std::string>, std::string>> cases = {
      {"anthropic", std::nullopt, "anthropic"},
      {"Anthropic", std::nullopt, "openai"},
      {"ollama", "", "ollama"},
      {"ollama", "openai", "openai"},
      {"vllm", std::nullopt, "openai"},
      {"openai", "claude-cli", "claude-cli"},
  };
  for (const auto& [provider, protocol, wire] : cases) {
    EXPECT_EQ((QuvEndpoint{.provider = provider, .protocolName = protocol}).wireProtocol(), wire) << provider;
  }
}

TEST(QuvSession, StoredFormRoundTrips) {
  // The two endpoints differ in their protocol on purpose: unset in the first, set but empty in
  // the second. The stored form has to keep them apart, or the session read back would not equal
  // this one.
  QuvSession session{
      .apiURL = "https://quv.example/api",
      .issuer = "https://id.example",
      .clientID = "quv",
      .user = "ada@example.com",
      .profile = QuvUserProfile{.username = "ada", .displayName = "Ada L", .email = "ada@example.com"},
      .endpoints = {QuvEndpoint{.provider = "anthropic", .baseURL = "https://a", .apiKey = "k", .models = {"c1"}},
                    QuvEndpoint{.provider = "x", .protocolName = "", .baseURL = "b", .apiKey = "k2"}},
      .defaultModel = "c1",
      .issuedAt = *isotime::parse("2026-01-02T03:04:05Z"),
      .expiresAt = *isotime::parse("2026-01-02T07:04:05Z")};
  // Keys stand in ascending order at each level. The first endpoint has no "protocol" key and the
  // second has an empty one, while an empty model list is still written as [].
  const std::string stored =
      R"({"api_url":"https://quv.example/api","client_id":"quv","default_model":"c1",)"
      R"("endpoints":[{"api_key":"k","base_url":"https://a","models":["c1"],"provider":"anthropic"},)"
      R"({"api_key":"k2","base_url":"b","models":[],"protocol":"","provider":"x"}],)"
      R"("expires_at":"2026-01-02T07:04:05Z","issued_at":"2026-01-02T03:04:05Z","issuer":"https://id.example",)"
      R"("profile":{"display_name":"Ada L","email":"ada@example.com","username":"ada"},"user":"ada@example.com"})";
  EXPECT_EQ(session.json().jsonString(), stored);
  EXPECT_EQ(QuvSession::fromJSON(*JSONValue::parse(stored)), session);

  // "models" may be missing; a required key may not.
  auto minimal = QuvSession::fromJSON(*JSONValue::parse(
      R"({"api_url":"a","client_id":"c","issuer":"i","endpoints":[{"provider":"p","base_url":"b","api_key":"k"}],)"
      R"("issued_at":"2026-01-02T03:04:05Z","expires_at":"2026-01-02T03:04:05+09:00"})"));
  // The expiry is given with an offset: 03:04:05+09:00 is 18:04:05Z on the day before, nine hours
  // ahead of the issue time. Reading accepts both the offset and the order; it does not compare
  // the two times.
  ASSERT_TRUE(minimal) << minimal.error().describe();
  EXPECT_TRUE(minimal->endpoints[0].models.empty());
  EXPECT_FALSE(minimal->user);
  // The endpoint lacks its "api_key", and one incomplete endpoint is enough to refuse the whole
  // session instead of being left out.
  EXPECT_FALSE(QuvSession::fromJSON(*JSONValue::parse(R"({"api_url":"a","client_id":"c","issuer":"i",)"
                                                      R"("endpoints":[{"provider":"p","base_url":"b"}],)"
                                                      R"("issued_at":"2026-01-02T03:04:05Z",)"
                                                      R"("expires_at":"2026-01-02T03:04:05Z"})")));
  // An empty endpoint list does not excuse a time that cannot be parsed: the session is refused,
  // not given a default time.
  EXPECT_FALSE(QuvSession::fromJSON(*JSONValue::parse(R"({"api_url":"a","client_id":"c","issuer":"i",)"
                                                      R"("endpoints":[],"issued_at":"yesterday",)"
                                                      R"("expires_at":"2026-01-02T03:04:05Z"})")));
}

TEST(QuvModel, FromRowsAndAccounts) {
  // With no base in the row, the provider's default address is filled in, and the protocol is
  // written out even though the row names none.
  QuvModel local = QuvModel::fromRow(userRow("llama3", "ollama"));
  EXPECT_EQ(
      local.endpoint,
      (QuvEndpoint{.provider = "ollama", .protocolName = "ollama", .baseURL = "http://127.0.0.1:11434", .apiKey = ""}));
  EXPECT_FALSE(local.isSignIn());
  EXPECT_FALSE(local.contextWindow);
  // The source goes with the window: no window, no source.
  EXPECT_FALSE(local.windowSource);
  // Vision left unset allows images; it takes an explicit false, as in the full row below, to
  // refuse them.
  EXPECT_TRUE(local.imagesAllowed());

  UserModelRow full = userRow("m", "openai");
  full.contextWindow = 8192;
  full.autoCompactTokens = 6000;
  full.vision = false;
  full.pricing = ModelPricing{1, 2};
  QuvModel fromFull = QuvModel::fromRow(full);
  // The model keeps the row it came from besides the values copied out of it, so a column changed
  // in the row shows in this comparison too.
  EXPECT_EQ(
      fromFull,
      (QuvModel{.id = "m",
                .endpoint = {.provider = "openai", .protocolName = "openai", .baseURL = "https://api.openai.com/v1"},
                .contextWindow = 8192,
                .windowSource = WindowSource::settings,
                .row = full,
                .autoCompactTokens = 6000,
                .vision = false,
                .pricing = ModelPricing{1, 2}}));
  EXPECT_FALSE(fromFull.imagesAllowed());

  QuvModel account = QuvModel::signIn("m", QuvEndpoint{.provider = "ollama"}, 4096);
  EXPECT_TRUE(account.isSignIn());
  EXPECT_EQ(account.windowSource, WindowSource::signIn);
  // A sign-in model without a window names no source, so signIn as a source means that the account
  // did give a size.
  EXPECT_FALSE(QuvModel::signIn("m", {}).windowSource);
}

TEST(ClaudeCLI, LatestModelsKeepTheNewestOfEachFamily) {
  using claude_cli::FamilyVersion;
  // A name splits into a family, one space and a dotted version, once the outer spaces are
  // trimmed. Two inner spaces, a trailing dot, a word for a number, a missing family or any text
  // after the version leaves it without a version.
  const std::vector<std::pair<std::string, std::optional<FamilyVersion>>> names = {
      {"Opus 4.1", FamilyVersion{"Opus", {4, 1}}},
      {"  Sonnet 4 ", FamilyVersion{"Sonnet", {4}}},
      {"Opus 4.1 (legacy)", std::nullopt},
      {"Opus four", std::nullopt},
      {"Opus  4", std::nullopt},
      {"Opus 4.", std::nullopt},
      {" 4", std::nullopt},
      {"Default (recommended)", std::nullopt},
  };
  for (const auto& [name, expected] : names) EXPECT_EQ(claude_cli::familyVersion(name), expected) << name;

  auto model = [](std::string value, std::string name) { return ClaudeModel{std::move(value), std::move(name), ""}; };
  // 4.1 beats 4, so "Opus 4" goes. "Default" has no version to compare and stays, and the entries
  // left keep their order. Versions compare number by number: in the next check 3.10 beats 3.5.1,
  // since 10 is more than 5.
  EXPECT_EQ(claude_cli::latestModels(
                {model("o4", "Opus 4"), model("o41", "Opus 4.1"), model("s45", "Sonnet 4.5"), model("d", "Default")}),
            (std::vector<ClaudeModel>{model("o41", "Opus 4.1"), model("s45", "Sonnet 4.5"), model("d", "Default")}));
  // Ties are all kept; letter case makes another family; a longer version beats its prefix.
  EXPECT_EQ(claude_cli::latestModels({model("a", "Haiku 3.5"), model("b", "haiku 3"), model("c", "Haiku 3.5"),
                                      model("d", "Haiku 3.5.1"), model("e", "Haiku 3.10")}),
            (std::vector<ClaudeModel>{model("b", "haiku 3"), model("e", "Haiku 3.10")}));

  // A display name of the wrong type reads as empty, like the missing description, and does not
  // refuse the entry.
  EXPECT_EQ(ClaudeModel::fromJSON(*JSONValue::parse(R"({"value":"opus","displayName":7})")),
            (ClaudeModel{"opus", "", ""}));
  // Empty members are written too, so the stored form has the same three keys whatever the entry
  // holds.
  EXPECT_EQ((ClaudeModel{"v", "", ""}).json().jsonString(), R"({"description":"","displayName":"","value":"v"})");
}

TEST(QuvModel, ClaudeRows) {
  const std::string path = "/usr/local/bin/claude";
  // With no model list there is still one plain row, so the CLI can be chosen before its models
  // are known.
  auto only = QuvModel::claudeRows(path, {});
  ASSERT_EQ(only.size(), 1u);
  // The path of the program is stored twice: as the endpoint's address and as cliPath. The window
  // is a fixed size that the row brings along, not one given by the caller.
  EXPECT_EQ(only[0], (QuvModel{.id = "claude-cli",
                               .endpoint = {.provider = "claude-cli", .protocolName = "claude-cli", .baseURL = path},
                               .contextWindow = 200000,
                               .windowSource = WindowSource::claudeCLI,
                               .vision = false,
                               .cliPath = path}));
  EXPECT_FALSE(only[0].isSignIn());
  EXPECT_FALSE(only[0].imagesAllowed());

  // Four entries give three rows. "default" gets no row of its own but lends its label and note to
  // the plain "claude-cli" row, and "Opus 4" gives way to "Opus 4.1". The other ids are the
  // entry's value after "claude-cli/".
  auto rows = QuvModel::claudeRows(path, {{"opus", "Opus 4.1", "Most capable"},
                                          {"default", "Default (recommended)", "Sonnet 4.5"},
                                          {"old", "Opus 4", "Older"},
                                          {"sonnet", "Sonnet 4.5", "Fast"}});
  std::vector<std::string> ids;
  for (const auto& r : rows) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"claude-cli", "claude-cli/opus", "claude-cli/sonnet"}));
  EXPECT_EQ(rows[0].label, "Default (recommended)");
  EXPECT_EQ(rows[0].note, "Sonnet 4.5");
  EXPECT_EQ(rows[1].label, "Opus 4.1");
  EXPECT_EQ(rows[1].note, "Most capable");
}

TEST(ModelTable, WithoutAccountModelsTheRowsStandAlone) {
  const std::vector<UserModelRow> rows = {userRow("a", "openai"), userRow("b", "anthropic")};
  auto merged = model_table::merge({}, rows, "x");
  EXPECT_EQ(merged.models, (std::vector<QuvModel>{QuvModel::fromRow(rows[0]), QuvModel::fromRow(rows[1])}));
  EXPECT_TRUE(merged.merged.empty());
  // The default passes through unchanged even though no row is called "x": merging does not check
  // that it exists.
  EXPECT_EQ(merged.defaultModel, "x");
  EXPECT_EQ(model_table::merge({}, {}, std::nullopt).defaultModel, std::nullopt);
}

TEST(ModelTable, AnAccountModelAtTheRowsAddressTakesItsPlace) {
  // Placed between two other rows, so that the check of index 1 shows the account model taking
  // over the row's position rather than going to the end.
  UserModelRow priced = userRow("X", "openai");
  priced.pricing = ModelPricing{3, 15};
  priced.contextWindow = 8000;
  priced.autoCompactTokens = 5000;
  priced.vision = false;
  const std::vector<UserModelRow> rows = {userRow("first", "anthropic"), priced, userRow("last", "ollama")};

  QuvModel account = QuvModel::signIn("X", accountEndpoint("  HTTPS://API.OPENAI.COM/v1// "), 128000);
  account.vision = true;
  auto merged = model_table::merge({account}, rows, "X");
  ASSERT_EQ(merged.models.size(), 3u);
  // Starts from the account entry, so its key, its window of 128000 and the address as the account
  // spells it must survive; the row's window of 8000 is not used.
  QuvModel expected = account;
  expected.autoCompactTokens = 5000;  // the account says nothing: the row's
  expected.pricing = ModelPricing{3, 15};
  expected.vision = false;  // the user's vision setting wins
  EXPECT_EQ(merged.models[1], expected);
  EXPECT_TRUE(merged.models[1].isSignIn());
  EXPECT_EQ(merged.merged, std::vector<std::string>{"X"});
  // A replaced row keeps its id, so the default needs no new name.
  EXPECT_EQ(merged.defaultModel, "X");

  // Without a window of its own the account entry takes the row's, from the settings.
  auto noWindow = model_table::merge({QuvModel::signIn("X", accountEndpoint("https://api.openai.com/v1"))}, rows, {});
  EXPECT_EQ(noWindow.models[1].contextWindow, 8000);
  EXPECT_EQ(noWindow.models[1].windowSource, WindowSource::settings);
  // When neither side knows a window, none is made up and no source is named.
  auto neither = model_table::merge({QuvModel::signIn("m", accountEndpoint("https://api.openai.com/v1"))},
                                    {userRow("m", "openai")}, {});
  EXPECT_FALSE(neither.models[0].contextWindow);
  EXPECT_FALSE(neither.models[0].windowSource);
}

TEST(ModelTable, AnAccountModelElsewhereIsListedUnderAPrefixedId) {
  // Row "X" sits at the provider's default address and "Y" at a gateway. No account model below
  // matches the address of "X", so that row stays.
  const std::vector<UserModelRow> rows = {userRow("X", "openai"), userRow("Y", "openai", "https://gw.example/v1")};
  const std::vector<QuvModel> account = {
      QuvModel::signIn("X", accountEndpoint("https://gw.example/v1")),
      QuvModel::signIn("X", accountEndpoint("https://third.example")),  // prefixed id taken: dropped
      QuvModel::signIn("Z", accountEndpoint("https://gw.example/v1")),
      QuvModel::signIn("Z", accountEndpoint("https://third.example")),   // id taken by an account model: dropped
      QuvModel::signIn("Y", accountEndpoint("https://gw.example")),      // differs by "/v1": not the same
      QuvModel::signIn("Y", accountEndpoint("https://gw.example/v1/")),  // the row is still there: takes its place
  };
  // Traced in order: the first "X" finds its id taken by a row elsewhere and becomes "quv/X"; "Z"
  // is free and keeps its name; the fifth entry becomes "quv/Y"; the sixth matches row "Y" and
  // replaces it in place. Rows come first in the result, then the added models in account order.
  auto merged = model_table::merge(account, rows, "X");
  std::vector<std::string> ids;
  // The name after the arrow is the remote one, set just where the listed id had to be changed;
  // "Z" has none.
  for (const auto& m : merged.models) ids.push_back(m.id + (m.remote ? "->" + *m.remote : ""));
  EXPECT_EQ(ids, (std::vector<std::string>{"X", "Y", "quv/X->X", "Z", "quv/Y->Y"}));
  EXPECT_FALSE(merged.models[0].isSignIn());
  EXPECT_TRUE(merged.models[1].isSignIn());  // the last "Y" matched the row's address
  // The address is normalised for the comparison alone: the entry keeps the trailing slash the
  // account gave.
  EXPECT_EQ(merged.models[1].endpoint.baseURL, "https://gw.example/v1/");
  EXPECT_EQ(merged.merged, std::vector<std::string>{"Y"});
  EXPECT_EQ(merged.models[2].endpoint.baseURL, "https://gw.example/v1");
  // The default "X" now means the account's model, although a row called "X" is still in the
  // table. "Z" below kept its own id, so that default stays as it is.
  EXPECT_EQ(merged.defaultModel, "quv/X");
  EXPECT_EQ(model_table::merge(account, rows, "Z").defaultModel, "Z");
}

}  // namespace
}  // namespace quv
