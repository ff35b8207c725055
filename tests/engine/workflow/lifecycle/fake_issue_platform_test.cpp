// The fake issue platform the transactions are tested over: the GitLab client through the fake glab into
// the in-memory GitLab, with scripted failures, hooks, renumbered creates and doctored notes on top.
#include "support/workflow/fake_issue_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/workflow/lifecycle/issue_audit.h"

namespace quv::workflow {
namespace {

using Op = test::FakeIssuePlatform::Op;
using When = test::FakeIssuePlatform::When;
using Call = test::FakeIssuePlatform::Call;

// Walks issues through create, delete, update and read, then checks the call log against what was
// sent. Since the steps share one platform, the issue numbers and log positions further down
// depend on the calls above them, so adding or removing a call shifts both.
TEST(FakeIssuePlatform, IssuesAsGitLabKeepsThem) {
  test::FakeIssuePlatform platform;
  EXPECT_EQ(platform.latestIID(), 0);
  const auto created = platform.create("  Login page \t\r\n", "body", {"agent::AB12", "bug"});
  ASSERT_TRUE(created) << created.error().describe();
  EXPECT_EQ(created->iid, 1);
  EXPECT_EQ(created->title, "Login page");  // GitLab strips titles
  EXPECT_EQ(created->labels, (std::vector<std::string>{"agent::AB12", "bug"}));
  platform.deleteIssue(1);
  EXPECT_EQ(platform.create("Next", "", {})->iid, 2);  // numbers are never reused
  EXPECT_EQ(platform.latestIID(), 2);

  // Titles GitLab refuses: nothing but white space, and more than 255 characters.
  const auto blank = platform.create(" \t ", "", {});
  // A refusal by GitLab fills the error's `failure`, unlike an error made with
  // PlatformError::other, which leaves it empty.
  ASSERT_FALSE(blank);
  ASSERT_TRUE(blank.error().failure);
  std::string long256;
  for (int i = 0; i < 256; ++i) long256 += "가";
  // The limit counts characters, not bytes: "가" takes three bytes in UTF-8, so this title is 256
  // characters in 768 bytes. Dropping the first three bytes removes exactly one character, and the
  // remaining 255 are accepted.
  EXPECT_FALSE(platform.create(long256, "", {}));
  EXPECT_TRUE(platform.create(long256.substr(3), "", {}));

  gitlab::Update update;
  update.addLabels = {"validation:passed"};
  update.removeLabels = {"bug"};
  update.title = " Renamed ";
  // Issue 2 was created without labels, so this also shows that removing a label the issue does
  // not carry is no error.
  ASSERT_TRUE(platform.update(2, update));
  const auto read = platform.read(2);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->title, "Renamed");
  const std::vector<Call> calls = platform.calls();
  // The nine are latestIID, two creates, latestIID, three more creates, the update and the read.
  // Refused creates are logged too, while deleteIssue is not, as it acts on the store behind the
  // client.
  ASSERT_EQ(calls.size(), 9u);
  // The log keeps the arguments as they were sent, so the title still has the white space that the
  // stored issue lost.
  EXPECT_TRUE(calls[1] == (Call{Op::create, "  Login page \t\r\n|body|agent::AB12,bug"}));
  EXPECT_TRUE(calls[7] ==
              (Call{Op::update, R"(2|{"add_labels":"validation:passed","remove_labels":"bug","title":" Renamed "})"}));
  EXPECT_TRUE(calls[8] == (Call{Op::read, "2"}));
}

TEST(FakeIssuePlatform, ScriptedFailuresBeforeAndAfterTheChange) {
  test::FakeIssuePlatform platform;
  const std::int64_t iid = platform.addIssue("Login", "old", {"agent::AB12"});
  gitlab::Update update;
  update.body = "new";

  platform.fail(Op::update, 1, gitlab::Failure{gitlab::Code::unreachable, "timed out", 0});
  // With When::after the update is carried out first and then reported as failed; without it the
  // failure comes first and nothing changes.
  platform.fail(Op::update, 2, PlatformError::other("connection reset"), When::after);
  const auto before = platform.update(iid, update);
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error(), PlatformError(gitlab::Failure{gitlab::Code::unreachable, "timed out", 0}));
  EXPECT_EQ(platform.issue(iid)->description, "old");  // never reached GitLab

  const auto after = platform.update(iid, update);
  ASSERT_FALSE(after);
  EXPECT_FALSE(after.error().failure);
  EXPECT_EQ(after.error().describe(), "connection reset");
  EXPECT_EQ(platform.issue(iid)->description, "new");  // the write happened all the same

  EXPECT_TRUE(platform.update(iid, update));  // the third call is not scripted
  // Calls that failed by script count as well, which is what lets a script address the n-th call.
  EXPECT_EQ(platform.count(Op::update), 3u);
}

TEST(FakeIssuePlatform, HooksRenumberedCreatesAndNotes) {
  test::FakeIssuePlatform platform;
  const std::int64_t iid = platform.addIssue("Login", "body", {"agent::AB12"});
  // The hook runs just before the second read is answered, so the first read still sees the old
  // body and the second sees the change, with a new token and a new update time.
  platform.before(Op::read, 2, [&](test::FakeIssuePlatform& p) {
    p.changeIssue(iid, [](test::MemoryIssue& issue) { issue.description = "changed elsewhere"; });
  });
  const auto first = platform.read(iid);
  const auto second = platform.read(iid);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->body(), "changed elsewhere");
  EXPECT_NE(gitlab::GitLabClient::token(*first), gitlab::GitLabClient::token(*second));
  EXPECT_NE(first->updatedAt, second->updatedAt);

  platform.answerCreateAs(9);
  // Only the answer is renumbered: the caller is told 9, while the platform stores the issue under
  // the next number, 2.
  EXPECT_EQ(platform.create("New", "", {})->iid, 9);
  EXPECT_EQ(platform.latestIID(), 2);

  const auto mine = platform.note(iid, "mine");
  ASSERT_TRUE(mine);
  const std::int64_t foreign = platform.addNote(iid, {0, "theirs", false, "mallory", "", ""});
  // Only one of the two timestamps is given, so created and updated times differ, the sign of an
  // edited note.
  const std::int64_t edited =
      platform.addNote(iid, {0, "edited", false, "quv-bot", "", "2026-02-01T00:00:00.000Z"});
  const std::int64_t system = platform.addNote(iid, {0, "added ~bug label", true, "quv-bot", "", ""});
  const std::int64_t hidden = platform.addNote(iid, {0, "hidden", false, "quv-bot", "", ""});
  platform.hideNote(hidden);
  // Altering replaces the body but leaves both timestamps equal, so the change cannot be told from
  // the times. The hidden note stays out of the listing, which is why four of five are returned.
  platform.alterNote(*mine, "altered");
  const auto notes = platform.notes(iid);
  ASSERT_TRUE(notes);
  ASSERT_EQ(notes->size(), 4u);
  EXPECT_EQ((*notes)[0].id, *mine);
  EXPECT_EQ((*notes)[0].body, "altered");
  EXPECT_EQ((*notes)[0].author, "quv-bot");
  EXPECT_EQ((*notes)[0].createdAt, (*notes)[0].updatedAt);
  EXPECT_EQ((*notes)[1].id, foreign);
  EXPECT_EQ((*notes)[1].author, "mallory");
  EXPECT_EQ((*notes)[2].id, edited);
  EXPECT_NE((*notes)[2].createdAt, (*notes)[2].updatedAt);
  EXPECT_EQ((*notes)[3].id, system);
  EXPECT_TRUE((*notes)[3].system);
  EXPECT_EQ(platform.currentUser(), "quv-bot");
}

}  // namespace
}  // namespace quv::workflow
