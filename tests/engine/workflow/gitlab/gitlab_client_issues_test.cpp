// The issue and comment operations over the fake glab and the in-memory GitLab: each operation's exact
// arguments and body, the numbers GitLab hands out, the read-back checks, and the pages of comments.
#include <gtest/gtest.h>

#include "client_fixture.h"

namespace quv::workflow::gitlab {
namespace {

using Update = GitLabClient::Update;

// The rows run in order against one project and build on each other: "latest of none" needs the
// project still empty, the two creates take numbers 1 and 2, and later rows read, change and close
// issue 1. Moving or dropping a row changes what the following ones find.
TEST_F(GitLabClientTest, IssueOperationsSendTheirPathsAndBodies) {
  const GitLabClient folder = client();
  const Args host = {"api", "--hostname", kHost};
  // Puts the part every call of this client starts with, "api --hostname" and the host, before the
  // arguments that differ from row to row.
  auto with = [&](Args tail) {
    Args all = host;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // One operation: call runs it and checks its result, args is the exact list glab must have been
  // given, and input is the text on its standard input. An input of nullopt means nothing was
  // sent, which is not the same as the empty object "{}" of an update without changes.
  struct Case {
    const char* what;
    std::function<bool()> call;
    Args args;
    std::optional<std::string> input;
  };
  // The body travels over standard input ("--input -"), so quotes, line breaks and non-ASCII text
  // never pass through the argument list. The content type has to be named for it to be read as
  // JSON.
  const Args postIssues = {"--method", "POST", "projects/:id/issues", "--input", "-", "-H", "Content-Type: application/json"};
  const Args putIssue = {"--method", "PUT", "projects/:id/issues/1", "--input", "-", "-H", "Content-Type: application/json"};
  // Bodies are compared as text, so the members must come out in alphabetical order, as in
  // description, labels, title. Labels travel as one comma-separated string but come back as a
  // list: issue 1 starts with a and b, adding x and removing a leaves b and x. An update sends
  // only the members that were set.
  const Case cases[] = {
      {"latest of none", [&] { return folder.latestIID() == 0; },
       with({"projects/:id/issues?per_page=1&order_by=created_at&sort=desc&state=all"}), std::nullopt},
      {"create with escapes", [&] { return folder.create("T \"q\"\n", "é body\\", {"a", "b"})->iid == 1; },
       with(postIssues), R"({"description":"é body\\","labels":"a,b","title":"T \"q\"\n"})"},
      {"create without labels", [&] { return folder.create("Second", "", {})->labels.empty(); }, with(postIssues),
       R"({"description":"","labels":"","title":"Second"})"},
      {"read", [&] { return folder.read(1)->labels == std::vector<std::string>{"a", "b"}; },
       with({"projects/:id/issues/1"}), std::nullopt},
      {"latest", [&] { return folder.latestIID() == 2; },
       with({"projects/:id/issues?per_page=1&order_by=created_at&sort=desc&state=all"}), std::nullopt},
      {"update nothing", [&] { return folder.update(1, Update{})->state == "opened"; }, with(putIssue), "{}"},
      {"update labels and body",
       [&] { return folder.update(1, Update{std::nullopt, "d", {"x"}, {"a"}, ""})->labels ==
                    std::vector<std::string>{"b", "x"}; },
       with(putIssue), R"({"add_labels":"x","description":"d","remove_labels":"a"})"},
      {"close", [&] { return folder.update(1, Update{std::nullopt, std::nullopt, {}, {}, "close"})->state == "closed"; },
       with(putIssue), R"({"state_event":"close"})"},
      {"note", [&] { return folder.note(1, "line\n\"é\"").value_or(0) > 0; },
       with({"--method", "POST", "projects/:id/issues/1/notes", "--input", "-", "-H", "Content-Type: application/json"}),
       R"({"body":"line\n\"é\""})"},
      {"notes", [&] { return folder.notes(1)->size() == 3; },
       with({"projects/:id/issues/1/notes?sort=asc&order_by=created_at&per_page=100&page=1"}), std::nullopt},
  };
  // The call has to come first in each round, because lastArgs and lastInput report on the glab
  // run that it just made.
  for (const Case& c : cases) {
    EXPECT_TRUE(c.call()) << c.what;
    EXPECT_EQ(lastArgs(), c.args) << c.what;
    EXPECT_EQ(lastInput(), c.input) << c.what;
  }
  // glab had the host in GITLAB_HOST and filled the placeholder with the clone's project; GitLab kept what
  // was sent, the title stripped at its ends as GitLab strips titles.
  EXPECT_EQ(glab.calls().back().environment.at("GITLAB_HOST"), kHost);
  // calls() holds what the client handed to glab, requests() what reached GitLab after glab
  // replaced ":id". The project's path arrives as one encoded segment, group%2Fapp.
  EXPECT_EQ(glab.requests().back().host, kHost);
  EXPECT_EQ(glab.requests().back().path, "projects/group%2Fapp/issues/1/notes");
  const auto stored = gitlab.issue(project, 1);
  // The checks below dereference the stored issue, so the test has to end here if there is none.
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->title, "T \"q\"");
  EXPECT_EQ(stored->description, "d");
  // The notes: GitLab's own for the description and the close, then the comment.
  const auto notes = folder.notes(1).value();
  // Notes come oldest first, so the indexes follow the table: the update of labels and body, then
  // the close, then the comment. The empty update and the label change left no note of their own.
  EXPECT_EQ(notes[0].body, "changed the description");
  EXPECT_TRUE(notes[0].system);
  EXPECT_EQ(notes[1].body, "closed");
  EXPECT_EQ(notes[2].body, "line\n\"é\"");
  EXPECT_FALSE(notes[2].system);
  EXPECT_EQ(notes[2].author, "alice");

  // Without a project ID glab fills the placeholder; with one the prefix is the ID as given and no host is
  // passed.
  EXPECT_FALSE(folder.read(5));
  // Only issues 1 and 2 exist, so the read fails, yet the arguments were recorded all the same.
  EXPECT_EQ(lastArgs(), (Args{"api", "--hostname", kHost, "projects/:id/issues/5"}));
  EXPECT_FALSE(client(std::nullopt, "42").read(5));
  EXPECT_EQ(lastArgs(), (Args{"api", "projects/42/issues/5"}));
  // The project's real number works in place of the placeholder and reaches the same issue 1.
  EXPECT_EQ(client(std::nullopt, std::to_string(project)).read(1)->iid, 1);
  EXPECT_EQ(lastArgs(), (Args{"api", "projects/" + std::to_string(project) + "/issues/1"}));
}

// The newest existing issue does not tell the next number. With 2 deleted the latest is 1, but the
// next create gets 3, so code that computes latest plus one would name the wrong issue.
TEST_F(GitLabClientTest, IssueNumbersAreNeverReused) {
  const GitLabClient folder = client();
  EXPECT_EQ(folder.create("one", "", {})->iid, 1);
  EXPECT_EQ(folder.create("two", "", {})->iid, 2);
  glab.calls();
  gitlab.deleteIssue(project, 2);
  EXPECT_EQ(folder.latestIID(), 1);
  EXPECT_EQ(folder.create("three", "", {})->iid, 3);
  EXPECT_EQ(folder.latestIID(), 3);
  const auto gone = folder.read(2);
  ASSERT_FALSE(gone);
  // A deleted issue fails with the code for "not found" and keeps the HTTP status beside it.
  // description() puts the code's raw name in front of the message, and that text is fixed here
  // too.
  EXPECT_EQ(gone.error().code, Code::notFound);
  EXPECT_EQ(gone.error().status, 404);
  EXPECT_EQ(gone.error().description(), "gitlab_issue_not_found: 찾을 수 없다: glab: 404 Not found (HTTP 404)");
}

// Each answer here comes from a glab run that succeeded, so only the client's own checks can turn
// it into a failure. That is why the expected failures carry badOutput and status 0.
TEST_F(GitLabClientTest, AnswersAboutAnotherNumberOrWithoutAnIdFail) {
  const GitLabClient folder = client();
  gitlab.addIssue(project, "seven", std::nullopt);
  struct Case {
    const char* what;
    const char* answer;
    // The operations return different types. Reducing each to its optional failure lets them share
    // one table.
    std::function<std::optional<Failure>()> call;
    std::string summary;
  };
  // A success becomes nullopt, which never equals the expected failure, so a row whose bad answer
  // is accepted fails the test.
  auto failureOf = [](auto result) -> std::optional<Failure> {
    if (result) return std::nullopt;
    return result.error();
  };
  // Two kinds of refusal appear: a well-formed record about the wrong thing gets a message of its
  // own, while a wrong type or a missing required member gets the same message as text that is not
  // JSON. One bad note spoils the whole list.
  const Case cases[] = {
      {"issue 7 as 8", R"({"iid":8,"title":"eight"})", [&] { return failureOf(folder.read(7)); },
       "#7를 읽었는데 #8가 왔다"},
      {"merge request 7 as 8", R"({"iid":8})", [&] { return failureOf(folder.mergeRequest(7)); },
       "!7를 읽었는데 !8가 왔다"},
      {"note id 0", R"({"id":0,"body":"x"})", [&] { return failureOf(folder.note(1, "x")); }, "댓글 ID가 없다"},
      {"note without id", R"({"body":"x"})", [&] { return failureOf(folder.note(1, "x")); }, "댓글 ID가 없다"},
      {"wrong member type", R"({"iid":1,"labels":"a,b"})", [&] { return failureOf(folder.read(1)); },
       "glab api 응답이 JSON이 아니다"},
      {"non-JSON page", "<html>proxy</html>", [&] { return failureOf(folder.notes(1)); },
       "glab api 응답이 JSON이 아니다"},
      {"a note of the list without id", R"([{"id":1},{"body":"x"}])", [&] { return failureOf(folder.notes(1)); },
       "glab api 응답이 JSON이 아니다"},
      {"latest of a non-list", R"({"iid":1})", [&] { return failureOf(folder.latestIID()); },
       "glab api 응답이 JSON이 아니다"},
  };
  for (const Case& c : cases) {
    // The prepared answer replaces that of the next glab run only, so it is set again for each
    // row.
    glab.answerNext({c.answer, "", 0});
    EXPECT_EQ(c.call(), (Failure{Code::badOutput, c.summary, 0})) << c.what;
  }
}

// A page holds 100 notes, and a full page does not show that it was the last. So 99 notes take one
// request, 100 take a second that comes back empty, and 250 take three (100, 100 and 50).
TEST_F(GitLabClientTest, ReadsEveryPageOfNotes) {
  const GitLabClient folder = client();
  struct Case {
    int notes;
    std::size_t pages;
  } cases[] = {{0, 1}, {99, 1}, {100, 2}, {250, 3}};
  for (const Case& c : cases) {
    // A new issue for each row keeps the notes of earlier rows out of the count.
    const std::int64_t iid = gitlab.addIssue(project, "notes", "d");
    gitlab.addNotes(project, iid, c.notes);
    // The record of calls grows through the whole test, so the pages of one row are the difference
    // from this count.
    const std::size_t before = glab.calls().size();
    const auto notes = folder.notes(iid);
    ASSERT_TRUE(notes) << notes.error().description();
    ASSERT_EQ(notes->size(), static_cast<std::size_t>(c.notes));
    // The texts are numbered in the order added, which shows that pages are joined in order with
    // no note lost or doubled.
    for (int i = 0; i < c.notes; ++i) EXPECT_EQ((*notes)[i].body, "note " + std::to_string(i + 1));
    const auto calls = glab.calls();
    ASSERT_EQ(calls.size() - before, c.pages) << c.notes;
    EXPECT_TRUE(calls.back().args.back().ends_with("&page=" + std::to_string(c.pages)));
  }
}

// Reading goes on while pages are full, so two guards have to end it: one for a page that repeats,
// one for the number of pages. Both give a failure, not the part of the list read so far.
TEST_F(GitLabClientTest, NotesOfAServerThatIgnoresThePageEnd) {
  const GitLabClient folder = client();
  const std::int64_t iid = gitlab.addIssue(project, "notes", "d");
  gitlab.addNotes(project, iid, 100);
  gitlab.setIgnoresPage(true);
  const auto looping = folder.notes(iid);
  ASSERT_FALSE(looping);
  EXPECT_EQ(looping.error(), (Failure{Code::badOutput, "댓글 목록이 끝나지 않는다", 0}));
  // The second request returned the same 100 notes as the first, and that was enough to stop.
  EXPECT_EQ(glab.calls().size(), 2u);

  // A list that goes on with new notes forever stops after 1,000 pages.
  int pages = 0;
  // A runner of its own stands in for glab and ignores its arguments. Host and project ID are
  // given, so no remote has to be looked up.
  const GitLabClient endless(
      [&](const Args&, const std::optional<std::string>&, const std::optional<std::filesystem::path>&,
          std::stop_token) -> std::expected<Output, Failure> {
        std::string page = "[";
        // The IDs go on from page to page, 1 to 100, then 101 to 200, so no page repeats an
        // earlier one and only the page limit can end the reading.
        for (int i = 0; i < 100; ++i) page += (i > 0 ? ",{\"id\":" : "{\"id\":") + std::to_string(pages * 100 + i + 1) + "}";
        ++pages;
        return Output{page + "]", "", 0};
      },
      "h.example", "1", std::nullopt, Environment{});
  const auto forever = endless.notes(1);
  ASSERT_FALSE(forever);
  EXPECT_EQ(forever.error().summary, "댓글 목록이 끝나지 않는다");
  EXPECT_EQ(pages, 1000);
}

// Three ways to be refused, each with its own code: too little access gives 403, no access at all
// gives 404, and no login gives 401.
TEST_F(GitLabClientTest, IssueFailuresAreClassified) {
  gitlab.addIssue(project, "one", std::nullopt);
  gitlab.setAccess(project, "alice", {10, 0});
  const auto guest = client().update(1, Update{"new", std::nullopt, {}, {}, ""});
  ASSERT_FALSE(guest);
  EXPECT_EQ(guest.error().code, Code::forbidden);
  EXPECT_EQ(guest.error().status, 403);
  // The title is still "one", so the refused update changed nothing.
  EXPECT_EQ(client().read(1)->title, "one");  // a guest still reads

  gitlab.setAccess(project, "alice", {0, 0});
  // Without access the whole project looks absent. The code is the same as for a missing issue;
  // only GitLab's own text, "Project Not Found", tells them apart.
  const auto unseen = client().read(1);
  ASSERT_FALSE(unseen);
  EXPECT_EQ(unseen.error().description(),
            "gitlab_issue_not_found: 찾을 수 없다: glab: 404 Project Not Found (HTTP 404)");

  glab.logout(kHost);
  const auto out = client().notes(1);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().code, Code::notLoggedIn);
  EXPECT_EQ(out.error().status, 401);
}

}  // namespace
}  // namespace quv::workflow::gitlab
