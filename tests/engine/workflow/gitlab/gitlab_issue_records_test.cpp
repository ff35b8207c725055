// The issue, note and merge-request records read from answers (null, absent and wrong-typed members, the
// nested author), the freshness token against sha256sum of the canonical text, and the flat JSON bodies.
#include "engine/workflow/gitlab/gitlab_issue_records.h"

#include <gtest/gtest.h>

#include "engine/workflow/gitlab/gitlab_client.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "support/command_output.h"
#include "support/git_answer.h"
#include "support/temp_dir.h"

namespace quv::workflow::gitlab {
namespace {

using Labels = std::vector<std::string>;

template <typename T>
std::optional<T> decoded(std::string_view json) {
  auto value = JSONV::decode(json);
  if (!value) return std::nullopt;
  return T::decode(*value);
}

TEST(GitLabIssueRecords, Issues) {
  Issue full(5, "Title", "Body", "opened", {"b", "a"}, "2026-01-01T00:00:00Z");
  Issue nullDescription;
  nullDescription.iid = 5;
  struct Case {
    const char* json;
    std::optional<Issue> expected;
  } cases[] = {
      {R"({"iid":5,"title":"Title","description":"Body","state":"opened","labels":["b","a"],)"
       R"("updated_at":"2026-01-01T00:00:00Z","id":99,"author":{"username":"x"}})",
       full},
      {R"({"iid":5})", nullDescription},
      {R"({"iid":5,"title":null,"description":null,"state":null,"labels":null,"updated_at":null})", nullDescription},
      {R"({"iid":5.0})", nullDescription},
      {R"({"title":"no number"})", std::nullopt},
      {R"({"iid":null})", std::nullopt},
      {R"({"iid":"5"})", std::nullopt},
      {R"({"iid":5,"labels":"a,b"})", std::nullopt},
      {R"({"iid":5,"labels":["a",1]})", std::nullopt},
      {R"({"iid":5,"title":7})", std::nullopt},
      {R"({"iid":5,"description":false})", std::nullopt},
      {R"([{"iid":5}])", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(decoded<Issue>(c.json), c.expected) << c.json;
  EXPECT_EQ(decoded<Issue>(R"({"iid":1,"description":""})")->description, "");  // empty is not null
  EXPECT_EQ(nullDescription.body(), "");
}

TEST(GitLabIssueRecords, NotesAndMergeRequests) {
  struct NoteCase {
    const char* json;
    std::optional<Note> expected;
  } notes[] = {
      {R"({"id":3,"body":"b","system":true,"author":{"username":"alice","id":1},"created_at":"c","updated_at":"u"})",
       Note{3, "b", true, "alice", "c", "u"}},
      {R"({"id":3})", Note{3, "", false, "", "", ""}},
      {R"({"id":3,"system":null,"author":null})", Note{3, "", false, "", "", ""}},
      {R"({"id":3,"author":{"username":null}})", Note{3, "", false, "", "", ""}},
      {R"({"id":3,"author":{}})", Note{3, "", false, "", "", ""}},
      {R"({"body":"no id"})", std::nullopt},
      {R"({"id":3,"author":"alice"})", std::nullopt},
      {R"({"id":3,"author":{"username":5}})", std::nullopt},
      {R"({"id":3,"system":"false"})", std::nullopt},
  };
  for (const NoteCase& c : notes) EXPECT_EQ(decoded<Note>(c.json), c.expected) << c.json;

  struct MergeRequestCase {
    const char* json;
    std::optional<MergeRequest> expected;
  } requests[] = {
      {R"({"iid":4,"title":"t","description":"d","state":"merged","merge_commit_sha":"m","squash_commit_sha":"s"})",
       MergeRequest{4, "t", "d", "merged", "m", "s"}},
      {R"({"iid":4,"description":null,"merge_commit_sha":null})", MergeRequest{4, "", "", "", "", ""}},
      {R"({"iid":4,"squash_commit_sha":1})", std::nullopt},
      {R"({"title":"t"})", std::nullopt},
  };
  for (const MergeRequestCase& c : requests) EXPECT_EQ(decoded<MergeRequest>(c.json), c.expected) << c.json;
}

// The digest sha256sum prints for the text.
std::string sha256sum(std::string_view text) {
  test::TempDir dir;
  const auto file = dir.write("canonical", text);
  const std::string out = test::commandOutput("sha256sum " + test::shellQuoted(file.string()));
  return "sha256:" + out.substr(0, 64);
}

TEST(GitLabIssueRecords, TokenIsTheDigestOfDescriptionLabelsAndState) {
  const Issue issue(7, "Title", "line\n\ttab \"q\" \\ / é \x01", "opened", {"e\xC3\xA9", "a", "B", "é", "a"});
  const std::string canonical =
      R"({"body":"line\n\ttab \"q\" \\ / é \u0001","labels":["B","a","a","eé","é"],"state":"opened"})";
  EXPECT_EQ(GitLabClient::token(issue), sha256sum(canonical));

  Issue reordered = issue;
  reordered.labels = {"a", "é", "B", "a", "e\xC3\xA9"};
  Issue retitled = issue;
  retitled.title = "Another title";
  retitled.iid = 8;
  retitled.updatedAt = "later";
  EXPECT_EQ(GitLabClient::token(reordered), GitLabClient::token(issue));
  EXPECT_EQ(GitLabClient::token(retitled), GitLabClient::token(issue));

  Issue duplicated = issue;
  duplicated.labels.push_back("B");
  Issue closed = issue;
  closed.state = "closed";
  Issue described = issue;
  described.description = "other";
  for (const Issue* changed : {&duplicated, &closed, &described}) {
    EXPECT_NE(GitLabClient::token(*changed), GitLabClient::token(issue));
  }

  Issue none;
  Issue empty(0, "", "", "", {});
  EXPECT_EQ(GitLabClient::token(none), GitLabClient::token(empty));  // no description and "" are one
  EXPECT_EQ(GitLabClient::token(none), sha256sum(R"({"body":"","labels":[],"state":""})"));
}

TEST(GitLabIssueRecords, FlatBodies) {
  EXPECT_EQ(GitLabClient::json({}), "{}");
  EXPECT_EQ(GitLabClient::json({{"body", "say \"hi\"\n"}, {"body", "é/\u2028"}}),
            R"({"body":"say \"hi\"\n","body":"é/\u2028"})");

  struct Case {
    const char* what;
    Update update;
    const char* body;
  } cases[] = {
      {"nothing", Update{}, "{}"},
      {"close", Update{std::nullopt, std::nullopt, {}, {}, "close"}, R"({"state_event":"close"})"},
      {"empty title", Update{"", std::nullopt, {}, {}, ""}, R"({"title":""})"},
      {"labels and body", Update{std::nullopt, "d", {"x"}, {"y"}, ""},
       R"({"add_labels":"x","description":"d","remove_labels":"y"})"},
      {"everything", Update{"T\t", "", {"a", "b"}, {"c", "d"}, "reopen"},
       R"({"add_labels":"a,b","description":"","remove_labels":"c,d","state_event":"reopen","title":"T\t"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(GitLabClient::updateBody(c.update), c.body) << c.what;
}

}  // namespace
}  // namespace quv::workflow::gitlab
