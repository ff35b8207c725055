/*
 * Checks how a model is asked to suggest a permission mode, from building its prompt to reading
 * its answer. Hand-made records go through prompt, which reduces them to recent user texts and
 * tool counts. The answer format is pinned on parse alone, with fixed strings. The recommend tests
 * then run a scripted provider and cover what the stream adds: deltas against blocks, a stall, an
 * early end and a provider error.
 */
#include "engine/policy/permissions/mode_recommendation.h"

#include <gtest/gtest.h>

#include "support/scripted_provider.h"

namespace quv {
namespace {

using mode_recommendation::Failure;
using mode_recommendation::Suggestion;
using test::ScriptedProvider;
using test::ScriptStep;

// The shape of a stored transcript record as far as the recommendation reads it.
struct Record {
  // The type is local to this test, so prompt and recommend can only take it as a template
  // argument and read its members by name; renaming one can break the build.
  enum class Kind { user, assistant, result };
  Kind type = Kind::user;
  // Empty for a record without content blocks, such as the result record below, which must add
  // nothing to the prompt.
  std::optional<std::vector<Block>> blocks;
};

Record user(std::vector<std::string> texts) {
  std::vector<Block> blocks;
  for (auto& t : texts) blocks.push_back(TextBlock{std::move(t)});
  return {Record::Kind::user, std::move(blocks)};
}

// The text block is a decoy: "working" must not show up in the prompt. All calls share one id, so
// two Reads count as 2 only because they are tallied by name.
Record assistant(std::vector<std::string> tools) {
  std::vector<Block> blocks{TextBlock{"working"}};
  for (auto& t : tools) blocks.push_back(ToolUseBlock{"id", std::move(t), JSONObject{}});
  return {Record::Kind::assistant, std::move(blocks)};
}

// Starts with the closing quote of the echoed answer, so each case appends it straight after the
// word.
const std::string kOutside =
    "\" \u2014 outside the recommendation candidates (default, acceptEdits, plan); nothing applied";

TEST(ModeRecommendationParse, Answers) {
  struct Case {
    std::string answer;
    std::expected<Suggestion, Failure> want;
  };
  // The first line that isn't blank decides, split at its first bar and trimmed: the third case
  // gives default with "risky | outbound" and ignores "plan|x". Mode names match in any case, a
  // reason is cut to 160 characters, and a refused word is echoed as it was written.
  const std::vector<Case> cases = {
      {"acceptEdits | only edits files", Suggestion{PermissionMode::acceptEdits, "only edits files"}},
      {"PLAN", Suggestion{PermissionMode::plan, ""}},
      {"\n \n default\t| risky | outbound \n plan|x", Suggestion{PermissionMode::defaultMode, "risky | outbound"}},
      {"plan|" + std::string(200, 'r'), Suggestion{PermissionMode::plan, std::string(160, 'r')}},
      {"auto|long unattended work",
       std::unexpected(Failure{"classifier answered \"auto" + kOutside, Failure::Kind::outside})},
      {"Bypass|x",
       std::unexpected(Failure{"classifier answered \"Bypass" + kOutside, Failure::Kind::outside})},
      {"bypassPermissions",
       std::unexpected(Failure{"classifier answered \"bypassPermissions" + kOutside, Failure::Kind::outside})},
      {" \n\n", std::unexpected(Failure{"classifier answered nothing; nothing applied", Failure::Kind::nothing})},
  };
  for (const auto& c : cases) EXPECT_EQ(mode_recommendation::parse(c.answer), c.want) << c.answer;
}

TEST(ModeRecommendationPrompt, SamplesPromptsAndTools) {
  EXPECT_EQ(mode_recommendation::prompt("/w", PermissionMode::defaultMode,
                                       std::vector<Record>{user({"fix the\n  tests"}), assistant({"Read", "Read", "Bash"}),
                                                           {Record::Kind::result, std::nullopt}}),
            "current mode: default\nworking dir: /w\n\nrecent user prompts:\n- fix the tests\n\ntools used: "
            "Read\u00D72, Bash\u00D71\n");
  // A prompt of white space alone leaves no entry, and an empty section loses its heading too.
  EXPECT_EQ(mode_recommendation::prompt("/w", PermissionMode::plan, std::vector<Record>{user({"  \n"})}),
            "current mode: plan\nworking dir: /w\n");

  // Eleven user prompts against a limit of eight: the long one and prompts 3 to 9 stay, 0 to 2
  // drop out.
  std::vector<Record> many;
  for (int i = 0; i < 10; ++i) many.push_back(user({"prompt " + std::to_string(i)}));
  many.push_back(user({std::string(300, 'a')}));
  std::vector<std::string> tools;
  for (int i = 0; i < 30; ++i) tools.push_back("T" + std::to_string(i));
  many.push_back(assistant(tools));
  const std::string text = mode_recommendation::prompt("/w", PermissionMode::autoMode, many);
  EXPECT_EQ(text.find("prompt 2\n"), std::string::npos);
  EXPECT_NE(text.find("- prompt 3\n"), std::string::npos);
  // 159 letters and the ellipsis make 160 characters.
  EXPECT_NE(text.find("- " + std::string(159, 'a') + "\u2026\n"), std::string::npos);
  // T0 to T23 are 24 names, and the line break straight after T23 shows that the list ends there.
  EXPECT_NE(text.find("T23\u00D71\n"), std::string::npos);
  EXPECT_EQ(text.find("T24"), std::string::npos);
  EXPECT_TRUE(text.starts_with("current mode: auto\n"));
}

TEST(ModeRecommendationRecommend, ReadsDeltasBeforeBlocks) {
  // One script per call, in order: the first has both deltas and a block, and the joined deltas
  // win; the second has only a block, which is then used.
  ScriptedProvider provider({
      {ProviderEvent::textDelta("plan|"), ProviderEvent::textDelta("explores"),
       ProviderEvent::block(TextBlock{"default|from the block"}), ProviderEvent::finished()},
      {ProviderEvent::block(TextBlock{"acceptEdits|blocks only"}), ProviderEvent::finished()},
  });
  const std::vector<Record> none;
  EXPECT_EQ(mode_recommendation::recommend(provider, "m", "/w", PermissionMode::defaultMode, none, 60),
            (Suggestion{PermissionMode::plan, "explores"}));
  EXPECT_EQ(mode_recommendation::recommend(provider, "m", "/w", PermissionMode::defaultMode, none, 60),
            (Suggestion{PermissionMode::acceptEdits, "blocks only"}));
  auto request = provider.requests().front();
  EXPECT_EQ(request.system, std::string(mode_recommendation::system));
  // Pins the length of the system text, so an edit that changes it must update this number.
  EXPECT_EQ(mode_recommendation::system.size(), 504u);
  EXPECT_FALSE(request.temperature.has_value());
  EXPECT_TRUE(request.tools.empty());
  EXPECT_EQ(request.maxTokens, 2048);
}

TEST(ModeRecommendationRecommend, Failures) {
  const std::vector<Record> none;
  ManualClock clock;
  ScriptedProvider stalled({{ScriptStep::Stall{}}});
  EXPECT_EQ(mode_recommendation::recommend(stalled, "m", "/w", PermissionMode::defaultMode, none, 60, {}, clock),
            std::unexpected(Failure{"classifier call: timed out"}));

  // The text received would parse as plan, but without the finishing event it is not used.
  ScriptedProvider cut({{ProviderEvent::textDelta("plan|x")}});
  EXPECT_EQ(mode_recommendation::recommend(cut, "m", "/w", PermissionMode::defaultMode, none, 60),
            std::unexpected(Failure{"classifier stream closed without a Done event", Failure::Kind::stream}));

  ScriptedProvider failing({{ScriptStep::Fail{ProviderError::api("overloaded", "try https://status.example.com/x")}}});
  auto failed = mode_recommendation::recommend(failing, "m", "/w", PermissionMode::defaultMode, none, 60);
  // Must stop the test here, since error() may not be called on a result that holds a value.
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().message.starts_with("classifier call: ")) << failed.error().message;
  EXPECT_NE(failed.error().message.find("try <url>"), std::string::npos) << failed.error().message;
  EXPECT_EQ(failed.error().message.find("status.example"), std::string::npos);
}

}  // namespace
}  // namespace quv
