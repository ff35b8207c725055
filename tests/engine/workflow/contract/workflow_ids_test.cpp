/*
 * Checks how references are read from text, how they become keys, and which agent names are
 * accepted. Matching is strict throughout: nothing is trimmed, case matters and only ASCII counts.
 */
#include "engine/workflow/contract/workflow_ids.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quv::workflow {
namespace {

using WorkflowIDs::Ref;

TEST(WorkflowIDs, Parse) {
  struct Case {
    std::string text;
    std::optional<Ref> ref;
  };
  // The flag is true only for "!". A number has no leading zero and is at least 1.
  // 18446744073709551616 would wrap to 0, which is refused anyway, so 18446744073709551620, which
  // would wrap to 4, shows that the overflow itself is caught.
  const std::vector<Case> cases = {
      {"GH-7", Ref{false, 7}},
      {"7", Ref{false, 7}},
      {"#12", Ref{false, 12}},
      {"!3", Ref{true, 3}},
      {"18446744073709551615", Ref{false, 18446744073709551615u}},
      {"!18446744073709551615", Ref{true, 18446744073709551615u}},
      // One past 2^64 - 1, and further past: refused, not wrapped.
      {"18446744073709551616", std::nullopt},
      {"#18446744073709551620", std::nullopt},
      {"#99999999999999999999999", std::nullopt},
      {"#0", std::nullopt},
      {"0", std::nullopt},
      {"#012", std::nullopt},
      {"# 1", std::nullopt},
      {"#+1", std::nullopt},
      {"#-1", std::nullopt},
      {"#1a", std::nullopt},
      {"#1 ", std::nullopt},
      {" 1", std::nullopt},
      {"#", std::nullopt},
      {"GH-", std::nullopt},
      {"!", std::nullopt},
      {"", std::nullopt},
      {"gh-7", std::nullopt},
      {"GH-#7", std::nullopt},
      {"##7", std::nullopt},
      {"!#7", std::nullopt},
      // Digits of other scripts are not ASCII digits.
      {"#\xd9\xa1", std::nullopt},  // ARABIC-INDIC DIGIT ONE
      {"#\xef\xbc\x91", std::nullopt},  // FULLWIDTH DIGIT ONE
  };
  for (const Case& c : cases) EXPECT_EQ(WorkflowIDs::parse(c.text), c.ref) << c.text;
}

// The spellings of one issue share a key. Any other text is kept whole behind "=", so "#012"
// cannot be mistaken for "#12".
TEST(WorkflowIDs, IssueKey) {
  for (auto [text, key] : std::vector<std::pair<std::string, std::string>>{
           {"12", "#12"}, {"GH-12", "#12"}, {"#12", "#12"}, {"!4", "=!4"}, {"#012", "=#012"},
           {"x", "=x"}, {"", "="}}) {
    EXPECT_EQ(WorkflowIDs::issueKey(text), key) << text;
  }
}

TEST(WorkflowIDs, AgentIDsAndOwners) {
  for (std::string_view yes : {"AB12", "ZZZZ", "0000", "A9Z0"}) EXPECT_TRUE(WorkflowIDs::isUpperAlnum4(yes)) << yes;
  // The last literal is split because the hex escape would otherwise take in the B and the 1.
  for (std::string_view no : {"ab12", "ABC", "ABCDE", "", "AB-1", "AB 1", "ÄB12", "\xef\xbc\xa1" "B1"}) {
    EXPECT_FALSE(WorkflowIDs::isUpperAlnum4(no)) << no;
  }
  EXPECT_TRUE(WorkflowIDs::isAgentOwner("agent::AB12"));
  for (std::string_view no : {"agent::ab12", "agent::ABC", "agent::ABCDE", "agent:AB12", "Agent::AB12",
                              "agent::AB12 ", " agent::AB12", "AB12", "agent::"}) {
    EXPECT_FALSE(WorkflowIDs::isAgentOwner(no)) << no;
  }
}

}  // namespace
}  // namespace quv::workflow
