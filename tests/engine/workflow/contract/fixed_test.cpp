/*
 * Checks the title splitter, the identifier patterns and the constant tables of Fixed, then their
 * first use by sixteen threads at once. The case tables run through Fixed::title and
 * Fixed::matches on one thread. The last test gathers answers from Fixed, IssueMessages and
 * IssueCheckSources into one list of strings for each thread, so a single comparison covers a
 * thread's whole view.
 */
#include "engine/workflow/contract/fixed.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "engine/workflow/contract/issue_check_sources.h"
#include "engine/workflow/contract/issue_messages.h"

namespace quv::workflow {
namespace {

using Fixed::TitleParts;

// Puts each title through both the splitter and the bare pattern, so the two cannot drift apart.
// The cases fix a bracketed prefix, one space, a component of lower-case ASCII letters, digits and
// hyphens that does not start with a hyphen, then a colon, a space and a summary.
TEST(Fixed, TitleShape) {
  struct Case {
    std::string title;
    std::optional<TitleParts> parts;
  };
  // The component ends at the first colon, so a later ": " stays in the summary, and of two spaces
  // after the colon the second is kept: " two spaces". The prefix ends at the first "]", which is
  // why "[a]b] x: y" fails. A line break passes inside the brackets but not in the summary, even
  // as its last character.
  const std::vector<Case> cases = {
      {"[Task] api-gateway: fails on retry", TitleParts{"Task", "api-gateway", "fails on retry"}},
      {"[Feature] core: 새 명령: 둘째 콜론", TitleParts{"Feature", "core", "새 명령: 둘째 콜론"}},
      {"[a]b] x: y", std::nullopt},
      {"[Multi\nline] x1: y", TitleParts{"Multi\nline", "x1", "y"}},
      {"[T] 0-: s", TitleParts{"T", "0-", "s"}},
      {"[T] x:  two spaces", TitleParts{"T", "x", " two spaces"}},
      {"[Task] API: x", std::nullopt},
      {"[Task]api: x", std::nullopt},
      {"[Task] api: ", std::nullopt},
      {"[Task] api:", std::nullopt},
      {"[Task] api: x\n", std::nullopt},
      {"[Task] api: x\ny", std::nullopt},
      {"[Task]\n api: x", std::nullopt},
      {"[Task] \napi: x", std::nullopt},
      {"[] api: x", std::nullopt},
      {"[Task] -api: x", std::nullopt},
      {"[Task] api_x: y", std::nullopt},
      {"[Task] apí: y", std::nullopt},
      {" [Task] api: x", std::nullopt},
      {"x [Task] api: x", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fixed::title(c.title), c.parts) << c.title;
    EXPECT_EQ(Fixed::matches(Fixed::titleShape(), c.title), c.parts.has_value()) << c.title;
  }
}

// A pattern has to cover the whole text. The cases with a final "\n" matter because "$" in many
// regex dialects also matches just before a last line break.
TEST(Fixed, IdentifierForms) {
  const std::string digest(64, 'a');
  struct Case {
    const Regex* pattern;
    std::string text;
    bool accepted;
  };
  // Numbers start at 1 and take no leading zero: AC-10 passes, AC-0 and AC-01 fail. The
  // Arabic-Indic one fails too, so only ASCII digits count. A binding takes exactly 64 lower-case
  // hex digits, tried here with 63, 64 and 65.
  const std::vector<Case> cases = {
      {&Fixed::criterionID(), "AC-1", true},
      {&Fixed::criterionID(), "AC-10", true},
      {&Fixed::criterionID(), "AC-0", false},
      {&Fixed::criterionID(), "AC-01", false},
      {&Fixed::criterionID(), "ac-1", false},
      {&Fixed::criterionID(), "AC-1\n", false},
      {&Fixed::criterionID(), "AC-", false},
      {&Fixed::criterionID(), "AC-١", false},
      {&Fixed::semanticRevision(), "r1", true},
      {&Fixed::semanticRevision(), "r23", true},
      {&Fixed::semanticRevision(), "r0", false},
      {&Fixed::semanticRevision(), "R1", false},
      {&Fixed::semanticRevision(), "r1 ", false},
      {&Fixed::contentBinding(), "sha256:" + digest, true},
      {&Fixed::contentBinding(), "sha256:" + std::string(63, '0'), false},
      {&Fixed::contentBinding(), "sha256:" + digest + "0", false},
      {&Fixed::contentBinding(), "sha256:" + std::string(64, 'A'), false},
      {&Fixed::contentBinding(), "sha256:" + digest + "\n", false},
      {&Fixed::contentBinding(), "SHA256:" + digest, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Fixed::matches(*c.pattern, c.text), c.accepted) << c.text;
}

TEST(Fixed, Tables) {
  // Stops the test before the indexing below could run past the end.
  ASSERT_EQ(Fixed::bindingTokens.size(), 3u);
  EXPECT_EQ(Fixed::bindingTokens[0].category, "contract");
  const auto& authorization = Fixed::bindingTokens[1];
  EXPECT_EQ(authorization.category, "authorization");
  EXPECT_EQ(std::vector<std::string_view>(authorization.tokens.begin(), authorization.tokens.end()),
            (std::vector<std::string_view>{"f3", "authorization", "change authorization"}));
  EXPECT_EQ(Fixed::bindingTokens[2].category, "evidence");
  EXPECT_EQ(Fixed::requiredTop.front(), "schema_version");
  EXPECT_EQ(Fixed::requiredTop.back(), "governance");
  EXPECT_EQ(Fixed::staleDispositions.back(), "not-applicable");
}

// Sixteen threads that all use the tables and patterns for the first time together (CTest runs each test in
// a process of its own) get the same answers as one thread does.
TEST(Fixed, SixteenFirstUsersAgree) {
  const auto answers = [] {
    std::vector<std::string> out;
    out.push_back(IssueMessages::message("unknown_declared_schema_version:9.9.9"));
    out.push_back(IssueMessages::message("malformed_document"));
    out.push_back(std::to_string(IssueMessages::table().size()));
    out.push_back(IssueCheckSources::packSchemas().at("1.3.0"));
    const auto parts = Fixed::title("[Task] api-gateway: fails on retry");
    // A refused title still adds an entry, so the later answers keep their places against the
    // expected list.
    out.push_back(parts ? parts->prefix + "|" + parts->component + "|" + parts->summary : "-");
    out.push_back(Fixed::matches(Fixed::criterionID(), "AC-12") ? "y" : "n");
    out.push_back(Fixed::matches(Fixed::semanticRevision(), "r012") ? "y" : "n");
    out.push_back(Fixed::matches(Fixed::contentBinding(), "sha256:" + std::string(64, 'f')) ? "y" : "n");
    return out;
  };
  // Holds the threads back until the sixteenth arrives, so that their first calls overlap. The
  // count must equal the number of threads: with fewer arrivals the wait would never end.
  std::latch start(16);
  // Sized before the threads start: each one writes only its own slot and nothing reallocates, so
  // no lock is needed.
  std::vector<std::vector<std::string>> seen(16);
  std::vector<std::thread> users;
  for (int i = 0; i < 16; ++i) {
    users.emplace_back([&, i] {
      start.arrive_and_wait();
      seen[i] = answers();
    });
  }
  for (auto& user : users) user.join();
  // Written out as literals instead of taken from another call of answers, which would be one more
  // user of the tables.
  const std::vector<std::string> expected = {"지원하지 않는 schema_version이다(1.2.0·1.3.0): 9.9.9",
                                             "작성 필드 문서가 {\"issue_type\", \"fields\"} 모양이 아니다",
                                             "108",
                                             ".agent-workflow/schemas/issue-contract-v1.3.0.schema.json",
                                             "Task|api-gateway|fails on retry",
                                             "y",
                                             "n",
                                             "y"};
  for (const auto& one : seen) EXPECT_EQ(one, expected);
  // Equal addresses show that the pattern is one lasting object, not built anew on each call.
  EXPECT_EQ(&Fixed::titleShape(), &Fixed::titleShape());
}

}  // namespace
}  // namespace quv::workflow
