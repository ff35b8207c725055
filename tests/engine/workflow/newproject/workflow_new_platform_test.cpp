/*
 * Tests WorkflowNewGitLabPlatform from its method calls down to the glab arguments, request bodies
 * and answers. A platform talks through a runner to the fake glab, behind which an in-memory
 * GitLab keeps groups, projects and variables; faults queued there replace single answers with
 * broken, refused or slow ones. The group tests also count requests, because the listing runs once
 * per access level, in pages, and has to stop early when one level fails. The merging, body and
 * encoding functions are tested directly, without a fixture.
 */
#include "engine/workflow/newproject/workflow_new_platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine/workflow/gitlab/gitlab_runner.h"
#include "support/fake_gitlab.h"
#include "support/in_memory_gitlab.h"

namespace quv::workflow {
namespace {

using Strings = std::vector<std::string>;
using workflow_new_core::Group;
using workflow_new_gitlab::ListedGroup;
constexpr const char* kHost = "gitlab.test";

// Members are initialised in the order they are declared: glab has to come first, since gitlab
// holds on to it and runner takes its environment.
class NewProjectCalls : public ::testing::Test {
 protected:
  NewProjectCalls() { glab.login(kHost, "alice"); }

  // Leaving the argument out gives kHost, while an empty string is passed on as it is and means
  // that no host option is sent.
  WorkflowNewGitLabPlatform platform(std::optional<std::string> host = kHost) const {
    return WorkflowNewGitLabPlatform(gitlab::GitLabClient(runner, std::move(host), std::nullopt, std::nullopt, Environment{}));
  }
  // The glab arguments after "api" and the host option.
  Strings lastArgs() const { return glab.calls().back().args; }

  test::FakeGitLab glab;
  test::InMemoryGitLab gitlab{glab};
  gitlab::Runner runner = gitlab::execRunner(glab.environment(), [] { return std::string(kHost); });
};

TEST_F(NewProjectCalls, UserAndHostOption) {
  // The rights differ from each other on purpose, so a mix-up of the two flags in the decoding
  // would show.
  gitlab.setUserRights("alice", {.namespaceID = 77, .canCreateGroup = false, .canCreateProject = true});
  const auto me = platform().user();
  ASSERT_TRUE(me.has_value()) << me.error().description();
  EXPECT_EQ(*me, (workflow_new_core::Me{.username = "alice", .namespaceID = 77, .canCreateProject = true}));
  EXPECT_EQ(lastArgs(), (Strings{"api", "--hostname", kHost, "user"}));

  // An empty host: glab is asked without the option and chooses its own.
  (void)platform(std::string()).user();
  EXPECT_EQ(lastArgs(), (Strings{"api", "user"}));
}

TEST_F(NewProjectCalls, GroupsMergeAcrossLevelsWithCreationRules) {
  // Access levels are GitLab's numbers: 30 Developer, 40 Maintainer, 50 Owner. Each group pairs
  // one of them with a creation rule, and a rule left out falls back to its default.
  gitlab.addGroup({.host = kHost, .fullPath = "b-dev", .members = {{"alice", 30}}, .projectCreationLevel = "developer"});
  gitlab.addGroup({.host = kHost, .fullPath = "a-owner", .members = {{"alice", 50}}, .subgroupCreationLevel = "owner"});
  gitlab.addGroup({.host = kHost, .fullPath = "c-maint", .members = {{"alice", 40}}, .subgroupCreationLevel = "owner"});
  gitlab.addGroup({.host = kHost, .fullPath = "d-noone", .members = {{"alice", 50}}, .projectCreationLevel = "noone"});
  gitlab.addGroup({.host = kHost, .fullPath = "e-guest", .members = {{"alice", 20}}});
  const auto groups = platform().groups();
  ASSERT_TRUE(groups.has_value()) << groups.error().description();
  // The order follows the paths, not the ids: 1002 stands before 1001. "noone" blocks projects
  // even for an Owner, a subgroup level of "owner" shuts out the Maintainer of c-maint, and
  // e-guest at level 20 is below the lowest level listed.
  EXPECT_EQ(*groups, (std::vector<Group>{{1002, "a-owner", true, true},
                                         {1001, "b-dev", true, false},
                                         {1003, "c-maint", true, false},
                                         {1004, "d-noone", false, true}}));
  EXPECT_EQ(glab.requests().size(), 3u);  // one short page per level
}

TEST_F(NewProjectCalls, GroupsPageTwentyTimesAtMost) {
  // A page holds 100 groups, so 2050 need 21 pages, one more than the limit of 20.
  for (int i = 0; i < 2050; ++i) {
    char name[16];
    // Zero padding makes the order by name equal to the order by number; "g02049" with its
    // terminator fits the buffer easily.
    std::snprintf(name, sizeof name, "g%05d", i);
    gitlab.addGroup({.host = kHost, .fullPath = name, .members = {{"alice", 30}}});
  }
  const auto groups = platform().groups();
  ASSERT_TRUE(groups.has_value()) << groups.error().description();
  // Reaching the limit is no failure: the last 50 groups are left out and the rest is returned.
  EXPECT_EQ(groups->size(), 2000u);
  EXPECT_EQ(glab.requests().size(), 22u);  // 20 pages of Developer, one empty page each above
}

TEST_F(NewProjectCalls, AFailedListingStopsTheOthers) {
  // 250 groups make three pages at each level (100, 100 and 50), so there is a partial list that
  // could wrongly be returned.
  for (int i = 0; i < 250; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "g%05d", i);
    gitlab.addGroup({.host = kHost, .fullPath = name, .members = {{"alice", 50}}});
  }
  // One listing's first page holds an entry without "full_path": that failure is the answer, no partial list.
  gitlab.fault({.method = "GET", .pathEnd = "groups", .response = test::RestResponse::json(200, R"([{"id":1}])")});
  const auto groups = platform().groups();
  ASSERT_FALSE(groups.has_value());
  EXPECT_EQ(groups.error(), (gitlab::Failure{gitlab::Code::badOutput, "glab api 응답이 JSON이 아니다", 0}));
}

TEST_F(NewProjectCalls, AFailedListingCancelsTheOtherListings) {
  // 2000 groups fill 20 pages at each of the three levels, which leaves plenty of requests to save
  // by stopping.
  for (int i = 0; i < 2000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "g%05d", i);
    gitlab.addGroup({.host = kHost, .fullPath = name, .members = {{"alice", 50}}});
  }
  // Whichever listing asks first gets a page that fails to decode; the others' pages are slow, so they are still
  // listing when it fails. Left alone they would ask for all their 20 pages.
  gitlab.fault({.method = "GET", .pathEnd = "groups", .response = test::RestResponse::json(200, R"([{"id":1}])")});
  // Queued after the broken page, so the first request takes that one and the later ones get the
  // delay.
  gitlab.fault({.method = "GET", .pathEnd = "groups", .response = {0, ""}, .times = 100,
                .delay = std::chrono::milliseconds(20)});
  const auto groups = platform().groups();
  ASSERT_FALSE(groups.has_value());
  EXPECT_EQ(groups.error(), (gitlab::Failure{gitlab::Code::badOutput, "glab api 응답이 JSON이 아니다", 0}));
  // Page 1 of each level, and at most the one page each other listing had under way when it was stopped.
  EXPECT_LE(glab.requests().size(), 5u);
}

TEST_F(NewProjectCalls, GroupPagingEnds) {
  {  // 99 at every level: one short page each
    // 99 is one less than a full page, and a short page ends the listing without asking for an
    // empty one.
    for (int i = 0; i < 99; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "s%05d", i);
      gitlab.addGroup({.host = kHost, .fullPath = name, .members = {{"alice", 50}}});
    }
    const auto groups = platform().groups();
    ASSERT_TRUE(groups.has_value()) << groups.error().description();
    EXPECT_EQ(groups->size(), 99u);
    EXPECT_EQ(glab.requests().size(), 3u);
  }
  {  // 2,000 at every level: twenty full pages each, and every group once
    // Starts at 99 because the groups from the block above are still there; together they make
    // exactly 2000.
    for (int i = 99; i < 2000; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "s%05d", i);
      gitlab.addGroup({.host = kHost, .fullPath = name, .members = {{"alice", 50}}});
    }
    // The request record keeps growing over the whole test, so only the difference belongs to the
    // second listing.
    const auto before = glab.requests().size();
    const auto groups = platform().groups();
    ASSERT_TRUE(groups.has_value()) << groups.error().description();
    EXPECT_EQ(groups->size(), 2000u);
    // 3 levels with 20 pages each. The last page is full, yet no 21st is asked for, as the page
    // limit ends the listing.
    EXPECT_EQ(glab.requests().size() - before, 60u);
    // The first group comes back once, although it was listed at three levels, and with the rights
    // of the highest.
    EXPECT_EQ(groups->front(), (Group{1001, "s00000", true, true}));
  }
}

TEST_F(NewProjectCalls, AnswerShapes) {
  const auto p = platform();
  // Queues one answer for the next request whose method and path ending match, so each call has to
  // come right before the request it is meant for.
  const auto answer = [&](const char* method, const char* pathEnd, int status, const char* body) {
    gitlab.fault({.method = method, .pathEnd = pathEnd, .response = test::RestResponse::json(status, body)});
  };
  using workflow_new_core::Me;
  struct UserCase {
    const char* body;
    std::optional<Me> me;  // none: the user answer is refused
  };
  // namespace_id wins over the id inside namespace (5, not 12), which is used when namespace_id is
  // absent. With neither, or with null alone, the id becomes 0. Missing rights count as false, but
  // a missing or empty username makes the answer unusable.
  const std::vector<UserCase> users{
      {R"({"username":"alice","namespace":{"id":12}})", Me{.username = "alice", .namespaceID = 12}},
      {R"({"username":"alice"})", Me{.username = "alice", .namespaceID = 0}},
      {R"({"username":"alice","namespace_id":5,"namespace":{"id":12}})", Me{.username = "alice", .namespaceID = 5}},
      {R"({"username":"alice","namespace_id":null,"can_create_group":true})",
       Me{.username = "alice", .namespaceID = 0, .canCreateGroup = true}},
      {R"({"username":""})", std::nullopt},
      {R"({"namespace_id":5})", std::nullopt},
  };
  for (const UserCase& c : users) {
    answer("GET", "user", 200, c.body);
    const auto me = p.user();
    if (c.me) {
      EXPECT_EQ(me, *c.me) << c.body;
    } else {
      EXPECT_EQ(me, std::unexpected(gitlab::Failure{gitlab::Code::badOutput, "사용자 응답에 username이 없다", 0}))
          << c.body;
    }
  }

  // exists: only an id above 0 is there; a refusal is no answer.
  answer("GET", "groups/team", 200, R"({"id":0})");
  EXPECT_EQ(p.exists("groups", "team"), false);
  answer("GET", "groups/team", 200, R"({"name":"team"})");
  EXPECT_EQ(p.exists("groups", "team"), false);
  // A 403 has to come back as an error: taken as false, it would tell the caller that the path is
  // free.
  gitlab.fault({.method = "GET", .pathEnd = "groups/team", .response = test::RestResponse::message(403, "403 Forbidden")});
  const auto refused = p.exists("groups", "team");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, gitlab::Code::forbidden);

  // A new group needs its full path back. Every body goes on standard input saying it is JSON.
  const auto sent = [](std::string path) {
    return Strings{"api", "--hostname", kHost, "--method", "POST", std::move(path), "--input", "-", "-H",
                   "Content-Type: application/json"};
  };
  // The id alone is not enough, even though the status is 201.
  answer("POST", "groups", 201, R"({"id":9})");
  EXPECT_EQ(p.newGroup("x", "x", 0),
            std::unexpected(gitlab::Failure{gitlab::Code::badOutput, "그룹 응답에 id·full_path가 없다", 0}));
  EXPECT_EQ(lastArgs(), sent("groups"));
  EXPECT_EQ(glab.calls().back().input, workflow_new_gitlab::groupBody("x", "x", 0));

  // A new project needs one clone address, either; no visibility is no refusal.
  answer("POST", "projects", 201, R"({"id":40,"path_with_namespace":"alice/app","ssh_url_to_repo":"git@h:alice/app.git"})");
  EXPECT_EQ(p.newProject("app", "app", 77),
            (workflow_new_gitlab::CreatedProject{40, "alice/app", "", "git@h:alice/app.git"}));
  EXPECT_EQ(lastArgs(), sent("projects"));
  EXPECT_EQ(glab.calls().back().input, workflow_new_gitlab::projectBody("app", "app", 77));
  // Private and with an id and a path, but with neither clone address, so the answer is refused.
  answer("POST", "projects", 201, R"({"id":41,"path_with_namespace":"alice/b","visibility":"private"})");
  EXPECT_EQ(p.newProject("b", "b", 77),
            std::unexpected(gitlab::Failure{gitlab::Code::badOutput, "프로젝트 응답에 id·경로·저장소 주소가 없다", 0}));

  // Variables: an answer without the key asked for.
  answer("GET", "variables/K", 200, R"({"value":"v"})");
  EXPECT_EQ(p.hasVariable(5, "K"), false);
  // Keys are compared with regard to case: "k" is not the "K" that was asked for.
  answer("GET", "variables/K", 200, R"({"key":"k"})");
  EXPECT_EQ(p.hasVariable(5, "K"), false);
  // A created status is not trusted by itself; the answer has to name the same key, so a missing
  // key and a different one fail alike.
  answer("POST", "variables", 201, R"({"value":"v"})");
  EXPECT_EQ(p.addVariable(5, "K", "v"),
            std::unexpected(gitlab::Failure{gitlab::Code::badOutput, "CI 변수 응답의 key가 다르다", 0}));
  EXPECT_EQ(lastArgs(), sent("projects/5/variables"));
  EXPECT_EQ(glab.calls().back().input, workflow_new_gitlab::variableBody("K", "v"));
  answer("POST", "variables", 201, R"({"key":"OTHER"})");
  EXPECT_EQ(p.addVariable(5, "K", "v"),
            std::unexpected(gitlab::Failure{gitlab::Code::badOutput, "CI 변수 응답의 key가 다르다", 0}));
}

TEST(NewProjectMerge, KeepsFirstPositionAndHighestLevel) {
  const ListedGroup a{1, "a", "", "owner"};
  const ListedGroup b{2, "b", "maintainer", ""};
  const ListedGroup c{3, "c", "developer", ""};
  // The index is the access level: Developer, Maintainer, Owner. b comes first because the
  // Developer listing starts with it. a is found in all three, and its highest, Owner, meets the
  // "owner" rule for subgroups. c is known as Developer only, which is enough for projects but not
  // for subgroups.
  const std::array<std::vector<ListedGroup>, 3> levels{{{b, a, c}, {a, b}, {a}}};
  EXPECT_EQ(workflow_new_gitlab::mergeListings(levels),
            (std::vector<Group>{{2, "b", true, true}, {1, "a", true, true}, {3, "c", true, false}}));
  // At Developer alone: "maintainer" and absent levels refuse.
  EXPECT_EQ(workflow_new_gitlab::mergeListings({{{b, a}, {}, {}}}),
            (std::vector<Group>{{2, "b", false, false}, {1, "a", false, false}}));
}

TEST(NewProjectBodies, SortedCompactAndEncoded) {
  // Parent id 0 stands for a top-level group, and the parent_id key is then left out instead of
  // being sent as 0.
  EXPECT_EQ(workflow_new_gitlab::groupBody("new", "new", 0), R"({"name":"new","path":"new","visibility":"private"})");
  EXPECT_EQ(workflow_new_gitlab::groupBody("new", "new", 7),
            R"({"name":"new","parent_id":7,"path":"new","visibility":"private"})");
  // Keys stand in alphabetical order without spaces, so the exact text can be compared.
  EXPECT_EQ(workflow_new_gitlab::projectBody("app", "app", 12),
            R"({"default_branch":"main","initialize_with_readme":false,"name":"app","namespace_id":12,"path":"app","visibility":"private"})");
  EXPECT_EQ(workflow_new_gitlab::variableBody("K", "https://x"),
            R"({"key":"K","masked":false,"protected":false,"raw":true,"value":"https://x"})");
  // The slash has to be encoded, or the group path would spread over several segments of the
  // request path.
  EXPECT_EQ(workflow_new_gitlab::encoded("team/sub"), "team%2Fsub");
  EXPECT_EQ(workflow_new_gitlab::encoded("my-app.beta_~1"), "my-app.beta_~1");
  // Encoding works on UTF-8 bytes, so the one Korean letter turns into three escapes.
  EXPECT_EQ(workflow_new_gitlab::encoded("a b/가"), "a%20b%2F%EA%B0%80");
}

TEST_F(NewProjectCalls, ExistsAndCreate) {
  gitlab.setUserRights("alice", {.namespaceID = 77});
  const auto team = gitlab.addGroup({.host = kHost, .fullPath = "team", .members = {{"alice", 50}}});
  const auto p = platform();
  EXPECT_EQ(p.exists("groups", "team"), true);
  EXPECT_EQ(p.exists("groups", "team/sub"), false);
  EXPECT_EQ(glab.requests().back().path, "groups/team%2Fsub");

  // The new group gets only its own name and the parent's id; the full path "team/sub" is put
  // together by the server and read from the answer.
  const auto group = p.newGroup("sub", "sub", team);
  ASSERT_TRUE(group.has_value()) << group.error().description();
  EXPECT_EQ(group->fullPath, "team/sub");
  EXPECT_EQ(p.exists("groups", "team/sub"), true);

  const auto project = p.newProject("app", "app", group->id);
  ASSERT_TRUE(project.has_value()) << project.error().description();
  EXPECT_EQ(project->path, "team/sub/app");
  EXPECT_EQ(project->httpURL, "https://gitlab.test/team/sub/app.git");
  EXPECT_EQ(p.exists("projects", "team/sub/app"), true);

  // 77 is the namespace id set for alice above, so the project lands under her username.
  const auto personal = p.newProject("mine", "mine", 77);
  ASSERT_TRUE(personal.has_value()) << personal.error().description();
  EXPECT_EQ(personal->path, "alice/mine");

  // Makes the server create something more open than the private project that the body asks for.
  gitlab.setCreatedVisibility("internal");
  const auto open = p.newProject("pub", "pub", 77);
  ASSERT_FALSE(open.has_value());
  EXPECT_EQ(open.error(), (gitlab::Failure{gitlab::Code::badOutput, "만든 프로젝트가 private이 아니다", 0}));
  // The comparison above passes without these two members, so equality of failures does not cover
  // path and id and they need their own checks. They tell the caller which project exists despite
  // the error.
  EXPECT_EQ(open.error().path, "alice/pub");  // the answer's own account of what it made
  EXPECT_GT(open.error().id, 0);
  EXPECT_EQ(p.exists("projects", "alice/pub"), true);  // made all the same, and never undone
}

TEST_F(NewProjectCalls, Variables) {
  // The first number of each pair is the access level: alice is a Maintainer, bob a Developer.
  const auto id = gitlab.addProject(kHost, "team/app", {{"alice", {40, 0}}, {"bob", {30, 0}}});
  const auto p = platform();
  EXPECT_EQ(p.hasVariable(id, "MY KEY"), false);
  // The key is encoded too: the space in "MY KEY" becomes %20.
  EXPECT_EQ(glab.requests().back().path, "projects/" + std::to_string(id) + "/variables/MY%20KEY");
  ASSERT_TRUE(p.addVariable(id, "QUV_INSTALL_BASE_URL", "https://x").has_value());
  EXPECT_EQ(p.hasVariable(id, "QUV_INSTALL_BASE_URL"), true);
  EXPECT_EQ(gitlab.variables(id).at("QUV_INSTALL_BASE_URL"), "https://x");
  const auto again = p.addVariable(id, "QUV_INSTALL_BASE_URL", "https://y");
  ASSERT_FALSE(again.has_value());
  // The second add is turned down by the server, not by the decoding of its answer, so the code
  // must be something other than badOutput.
  EXPECT_NE(again.error().code, gitlab::Code::badOutput);

  // p stays the same; the account changes underneath it in the fake glab, and a Developer may not
  // add variables.
  glab.login(kHost, "bob");
  const auto below = p.addVariable(id, "OTHER", "v");
  ASSERT_FALSE(below.has_value());
  EXPECT_EQ(below.error().code, gitlab::Code::forbidden);
}

}  // namespace
}  // namespace quv::workflow
