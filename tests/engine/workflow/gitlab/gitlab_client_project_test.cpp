// The project of the clone with the signed-in user's access level, and the user's name.
#include <gtest/gtest.h>

#include "client_fixture.h"

namespace quv::workflow::gitlab {
namespace {

using Project = GitLabClient::Project;

// A user can have access through the project and through its group, and the higher level counts:
// 30 and 50 give 50, 40 and 20 give 40.
TEST_F(GitLabClientTest, ReadsTheProjectWithTheHighestAccessLevel) {
  // access holds the project's level and then the group's, where 0 stands for none.
  struct Member {
    test::MemberAccess access;
    std::int64_t expected;
  } members[] = {{{30, 0}, 30}, {{30, 50}, 50}, {{0, 40}, 40}, {{40, 20}, 40}};
  for (const Member& m : members) {
    gitlab.setAccess(project, "alice", m.access);
    EXPECT_EQ(client().readProject(), (Project{"group/app", m.expected}));
    EXPECT_EQ(lastArgs(), (Args{"api", "--hostname", kHost, "projects/:id"}));
  }
  // These are GitLab's own numbers. They are compared with levels from its answers, so they must
  // not change.
  EXPECT_EQ(GitLabClient::accessReporter, 20);
  EXPECT_EQ(GitLabClient::accessDeveloper, 30);
  EXPECT_EQ(GitLabClient::accessMaintainer, 40);
  EXPECT_EQ(GitLabClient::accessOwner, 50);

  struct Answer {
    const char* json;
    std::expected<Project, Failure> expected;
  };
  // Every refused answer is badOutput with status 0; only the message differs.
  auto bad = [](std::string_view summary) { return std::unexpected(Failure{Code::badOutput, std::string(summary), 0}); };
  // Missing or null permissions mean level 0 and no failure, and a level below 0 is raised to 0.
  // An empty project_access does not hide the group's 20. The path is required even when the level
  // is known, and a level given as the string "30" is refused, not converted.
  const Answer answers[] = {
      {R"({"path_with_namespace":"g/p"})", Project{"g/p", 0}},
      {R"({"path_with_namespace":"g/p","permissions":null})", Project{"g/p", 0}},
      {R"({"path_with_namespace":"g/p","permissions":{"project_access":{"access_level":0},"group_access":null}})",
       Project{"g/p", 0}},
      {R"({"path_with_namespace":"g/p","permissions":{"project_access":{"access_level":-5}}})", Project{"g/p", 0}},
      {R"({"path_with_namespace":"g/p","permissions":{"project_access":{},"group_access":{"access_level":20}}})",
       Project{"g/p", 20}},
      {R"({"path_with_namespace":"","permissions":{"project_access":{"access_level":40}}})",
       bad("프로젝트 응답에 path_with_namespace가 없다")},
      {R"({"path_with_namespace":null})", bad("프로젝트 응답에 path_with_namespace가 없다")},
      {R"({"id":1})", bad("프로젝트 응답에 path_with_namespace가 없다")},
      {R"({"path_with_namespace":"g/p","permissions":{"project_access":{"access_level":"30"}}})",
       bad("glab api 응답이 JSON이 아니다")},
      {R"({"path_with_namespace":"g/p","permissions":[]})", bad("glab api 응답이 JSON이 아니다")},
      {R"({"path_with_namespace":7})", bad("glab api 응답이 JSON이 아니다")},
  };
  for (const Answer& a : answers) {
    glab.answerNext({a.json, "", 0});
    EXPECT_EQ(client().readProject(), a.expected) << a.json;
  }
}

// The name belongs to the login on the host that is asked, so the same call gives alice on one
// host and bob on another.
TEST_F(GitLabClientTest, ReadsTheSignedInUser) {
  EXPECT_EQ(client().currentUser(), "alice");
  EXPECT_EQ(lastArgs(), (Args{"api", "--hostname", kHost, "user"}));
  glab.login("h", "bob");
  EXPECT_EQ(client("h").currentUser(), "bob");
  EXPECT_EQ(lastArgs(), (Args{"api", "--hostname", "h", "user"}));
  EXPECT_EQ(glab.calls().back().args, (Args{"api", "--hostname", "h", "user"}));  // no placeholder: kept

  // Null, empty and missing names are all the same failure, so a caller never gets an empty user
  // name. A name of the wrong type fails earlier, in decoding, with the other message.
  for (const char* json : {R"({"username":null})", R"({"username":""})", R"({"id":3})"}) {
    glab.answerNext({json, "", 0});
    EXPECT_EQ(client().currentUser(), std::unexpected(Failure{Code::badOutput, "사용자 응답에 username이 없다", 0}))
        << json;
  }
  glab.answerNext({R"({"username":["alice"]})", "", 0});
  EXPECT_EQ(client().currentUser().error().summary, "glab api 응답이 JSON이 아니다");

  // Without a login both the user and the project read fail with notLoggedIn, so callers can tell
  // this from a project that is missing.
  glab.logout(kHost);
  const auto out = client().currentUser();
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().code, Code::notLoggedIn);
  const auto project = client().readProject();
  ASSERT_FALSE(project);
  EXPECT_EQ(project.error().code, Code::notLoggedIn);
}

// GitLab answers 404 for a project the user may not see, so the client cannot tell it from one
// that does not exist. It reports a failure, not a project with level 0.
TEST_F(GitLabClientTest, AProjectTheUserCannotSeeIsNotFound) {
  gitlab.setAccess(project, "alice", {0, 0});
  const auto hidden = client().readProject();
  ASSERT_FALSE(hidden);
  EXPECT_EQ(hidden.error().code, Code::notFound);
  EXPECT_EQ(hidden.error().status, 404);
}

}  // namespace
}  // namespace quv::workflow::gitlab
