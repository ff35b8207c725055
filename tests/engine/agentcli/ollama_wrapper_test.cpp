// The Ollama wrapper table: version answers and their check, the Ollama server lookup and OLLAMA_HOST, the
// "/v1" form of an address and the catalogue entry of a wrapper model.
#include "engine/agentcli/ollama_wrapper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quv {
namespace {

// The rows are compared whole, so a change to one field of either row fails here. The order counts
// too: codex is at index 0 and copilot at index 1.
TEST(OllamaWrapper, TheTwoRows) {
  ASSERT_EQ(OllamaWrapper::all().size(), 2u);
  EXPECT_EQ(OllamaWrapper::all()[0], OllamaWrapper::codex());
  EXPECT_EQ(OllamaWrapper::all()[1], OllamaWrapper::copilot());
  // The two triples bound the accepted versions, the first included and the second excluded:
  // 0.142.4 passes and 0.143.0 does not, as the next test shows.
  EXPECT_EQ(OllamaWrapper::codex(), (OllamaWrapper{"codex", "codex", "Codex", "OpenAI", "codex/", "codex-cli",
                                                   {0, 142, 4}, {0, 143, 0}}));
  EXPECT_EQ(OllamaWrapper::copilot(), (OllamaWrapper{"copilot", "copilot", "Copilot", "GitHub", "copilot/",
                                                     "copilot-cli", {1, 0, 80}, {1, 1, 0}}));
  EXPECT_EQ(OllamaWrapper::codex().cacheName(), "codex-wrapper.json");
  EXPECT_EQ(OllamaWrapper::copilot().cacheName(), "copilot-wrapper.json");
}

// Each raw answer goes through parseVersion and through versionProblem of its row. A version can
// be read and still be a problem, when it lies outside the row's range; no problem at all is
// nullopt.
TEST(OllamaWrapper, VersionAnswersAndTheTestedRange) {
  const OllamaWrapper& codex = OllamaWrapper::codex();
  const OllamaWrapper& copilot = OllamaWrapper::copilot();
  struct Case {
    const OllamaWrapper& wrapper;
    std::string answer;
    std::optional<OllamaWrapper::Version> version;
    std::optional<std::string> problem;
  };
  // Only the first line that isn't blank is searched, so "codex-cli\n0.142.4" has no version and
  // the message quotes just "codex-cli". A word counts when it is three numbers, with a closing
  // dot allowed: "0.142.4-beta 0.142.5" skips the first word and gives 0.142.5. Parts compare as
  // numbers: 1.0.102 is within 1.0.80 to before 1.1.0, though as text "102" would sort before
  // "80".
  const std::vector<Case> cases{
      {codex, "codex-cli 0.142.4\n", OllamaWrapper::Version{0, 142, 4}, std::nullopt},
      {codex, "  \n\ncodex-cli 0.142.9  \n", OllamaWrapper::Version{0, 142, 9}, std::nullopt},
      {codex, "codex-cli 0.143.0", OllamaWrapper::Version{0, 143, 0},
       "codex wrapper: codex 0.143.0 is outside the tested range (0.142.4 to before 0.143.0)"},
      {codex, "codex-cli 0.142.3", OllamaWrapper::Version{0, 142, 3},
       "codex wrapper: codex 0.142.3 is outside the tested range (0.142.4 to before 0.143.0)"},
      {codex, "", std::nullopt, "codex wrapper: unknown codex version "},
      {codex, " \n\t\n", std::nullopt, "codex wrapper: unknown codex version "},
      {codex, "codex-cli\n0.142.4", std::nullopt, "codex wrapper: unknown codex version codex-cli"},
      {codex, "codex-cli 0.142.4-beta 0.142.5", OllamaWrapper::Version{0, 142, 5}, std::nullopt},
      {codex, "codex-cli 0.142.4-beta", std::nullopt, "codex wrapper: unknown codex version codex-cli 0.142.4-beta"},
      {codex, "v0.142.4 0.142", std::nullopt, "codex wrapper: unknown codex version v0.142.4 0.142"},
      {copilot, "1.0.80.", OllamaWrapper::Version{1, 0, 80}, std::nullopt},
      {copilot, "GitHub Copilot CLI 1.0.102.\nRun 'copilot update' to check for updates.\n",
       OllamaWrapper::Version{1, 0, 102}, std::nullopt},
      {copilot, "1.0", std::nullopt, "copilot wrapper: unknown copilot version 1.0"},
      {copilot, "1.1.0", OllamaWrapper::Version{1, 1, 0},
       "copilot wrapper: copilot 1.1.0 is outside the tested range (1.0.80 to before 1.1.0)"},
      {copilot, "1.0.79", OllamaWrapper::Version{1, 0, 79},
       "copilot wrapper: copilot 1.0.79 is outside the tested range (1.0.80 to before 1.1.0)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OllamaWrapper::parseVersion(c.answer), c.version) << c.answer;
    EXPECT_EQ(c.wrapper.versionProblem(c.answer), c.problem) << c.answer;
  }
}

TEST(OllamaWrapper, OllamaHostValues) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"localhost:9999", "http://localhost:9999"},
      {"example.com", "http://example.com:11434"},
      {"0.0.0.0:9999", "http://127.0.0.1:9999"},
      {"0.0.0.0", "http://127.0.0.1:11434"},
      {"https://gpu.lan:443/", "https://gpu.lan:443"},
      {"https://gpu.lan/ollama//", "https://gpu.lan:11434/ollama"},
      {"http://[::1]:8080", "http://[::1]:8080"},
      {":11434", "http://localhost:11434"},
      {"http://", "http://localhost:11434"},
      {"bad host:1", "http://localhost:11434"},
  };
  for (const auto& [value, base] : cases) EXPECT_EQ(OllamaWrapper::hostURL(value), base) << value;
}

TEST(OllamaWrapper, TheServerComesFromOllamaHostThenTheRowsThenTheDefault) {
  UserModelRow anthropic{.id = "claude", .provider = "anthropic"};
  // An Ollama row whose address ends in /v1 is passed over. Upper case, a closing slash and a
  // trailing space must not hide that ending, which is why the "rows" case chooses `first`
  // although this row comes earlier.
  UserModelRow openAIStyle{.id = "v1", .provider = "ollama", .baseURL = "http://gpu:11434/V1/ "};
  UserModelRow first{.id = "qwen", .provider = "ollama", .baseURL = "http://first:11434", .key = "k",
                     .contextWindow = 32768, .autoCompactTokens = 1000, .vision = true,
                     .pricing = ModelPricing{}};
  UserModelRow second{.id = "llama", .provider = "ollama", .baseURL = "http://second:11434"};
  // The chosen row keeps its id, address and key but loses the four settings that describe its own
  // model, since the server is used for another one.
  UserModelRow chosen = first;
  chosen.contextWindow.reset();
  chosen.autoCompactTokens.reset();
  chosen.vision.reset();
  chosen.pricing.reset();
  // A server that comes from no row has an empty id, and its protocol name is set.
  const auto fromHost = [](std::string base) {
    return UserModelRow{.id = "", .provider = "ollama", .protocolName = "ollama", .baseURL = std::move(base)};
  };
  struct Case {
    std::string label;
    Environment environment;
    std::vector<UserModelRow> rows;
    UserModelRow server;
  };
  // The host is trimmed before use, and a blank one counts as unset, so the rows decide. The
  // variable's name is case-sensitive: "ollama_host" with "x:1" is ignored and the default address
  // is the result.
  const std::vector<Case> cases{
      {"host", {{"OLLAMA_HOST", " 0.0.0.0:9999\t"}}, {first}, fromHost("http://127.0.0.1:9999")},
      {"blank host", {{"OLLAMA_HOST", " \t"}}, {anthropic, first, second}, chosen},
      {"rows", {}, {anthropic, openAIStyle, first, second}, chosen},
      {"no candidate", {{"ollama_host", "x:1"}}, {anthropic, openAIStyle}, fromHost("http://localhost:11434")},
  };
  for (const Case& c : cases) EXPECT_EQ(OllamaWrapper::server(c.environment, c.rows), c.server) << c.label;
}

TEST(OllamaWrapper, V1EndsInExactlyOneV1) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"http://h:1", "http://h:1/v1"},         {"http://h:1/", "http://h:1/v1"},
      {"http://h:1/v1", "http://h:1/v1"},      {"http://h:1/v1/", "http://h:1/v1"},
      {"http://h:1/api///", "http://h:1/api/v1"}, {"", "/v1"},
  };
  for (const auto& [base, v1] : cases) EXPECT_EQ(OllamaWrapper::v1(base), v1) << base;
}

TEST(OllamaWrapper, TheCatalogueEntryOfAWrapperModel) {
  UserModelRow server{.id = "qwen3", .provider = "ollama", .baseURL = "http://gpu:11434", .key = "k"};
  const QuvModel entry = OllamaWrapper::codex().entry("/opt/bin/codex", "m", server);
  // The entry's `side` is the server row with only its id replaced by the model's name. The Ollama
  // address and key are found there, while the endpoint's own baseURL holds the program's path and
  // its apiKey is empty.
  UserModelRow side = server;
  side.id = "m";
  EXPECT_EQ(entry, (QuvModel{.id = "codex/m",
                             .endpoint = QuvEndpoint{.provider = "codex-cli", .protocolName = "codex-cli",
                                                     .baseURL = "/opt/bin/codex", .apiKey = "", .models = {}},
                             .cliPath = "/opt/bin/codex",
                             .side = side}));
  // A cliPath alone does not make an entry report cost: this one has a path and reports none. The
  // Claude entry below reports cost, and stops doing so once its path is taken away.
  EXPECT_FALSE(entry.reportsCost());
  EXPECT_EQ(OllamaWrapper::copilot().entry("/c", "m", server).id, "copilot/m");

  EXPECT_TRUE(QuvModel::claudeCLI("/opt/bin/claude", std::nullopt).reportsCost());
  QuvModel claudeRowWithoutPath = QuvModel::claudeCLI("/opt/bin/claude", std::nullopt);
  claudeRowWithoutPath.cliPath.reset();
  EXPECT_FALSE(claudeRowWithoutPath.reportsCost());
}

}  // namespace
}  // namespace quv
