// "glab api" through the glab runner and the fake glab: the command line with and without a host, a body on
// standard input, glab's errors classified with their HTTP status, and answers that are no JSON or lack a
// member the record needs.
#include "engine/workflow/gitlab/gitlab_api.h"

#include <gtest/gtest.h>

#include "engine/workflow/gitlab/gitlab_runner.h"
#include "engine/workflow/json/jv_fields.h"
#include "support/fake_gitlab.h"

namespace quv::workflow::gitlab {
namespace {

using Args = std::vector<std::string>;
using test::FakeGitLab;
using test::GlabOutput;
using test::RestRequest;
using test::RestResponse;

// The record these tests ask api to produce. Its equality operator lets a whole answer be checked
// in one expectation.
struct Project {
  std::int64_t id = 0;
  std::string path;
  // Gives nothing for a value that is no object or lacks a needed member, so {"id":7} yields no
  // Project instead of one with an empty path. Members that are not asked for, such as extra, are
  // ignored.
  static std::optional<Project> decode(const JV& value) {
    const JObject* object = value.object();
    if (object == nullptr) return std::nullopt;
    JVFields fields(*object);
    Project project{fields.integer("id"), fields.string("path_with_namespace")};
    // Asked once, after both reads, so that it covers the id as well as the path.
    if (!fields.ok()) return std::nullopt;
    return project;
  }
  friend bool operator==(const Project&, const Project&) = default;
};

class GitLabApi : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only id 7 exists; another id gets a 404 from the handler itself, which differs from a path
    // without a route.
    gitlab.route("GET", "projects/{id}", [](const RestRequest& request) {
      if (request.params[0] != "7") return RestResponse::message(404, "404 Project Not Found");
      return RestResponse::json(200, R"({"id":7,"path_with_namespace":"g/p","extra":{"deep":[1,2]}})");
    });
    gitlab.route("GET", "projects", [](const RestRequest&) {
      return RestResponse::json(200,
                                R"([{"id":1,"path_with_namespace":"a/b"},{"id":2,"path_with_namespace":"c/d"}])");
    });
    gitlab.route("GET", "empty", [](const RestRequest&) { return RestResponse::json(200, ""); });
    gitlab.route("GET", "partial", [](const RestRequest&) { return RestResponse::json(200, R"({"id":7})"); });
    // The answer depends on the request body: without one the path is null, so a path of x/y in
    // the decoded record shows that the body arrived.
    gitlab.route("POST", "projects/{id}/issues", [](const RestRequest& request) {
      const std::string path = request.body.empty() ? "null" : R"("x/y")";
      return RestResponse::json(201, R"({"id":9,"path_with_namespace":)" + path + "}");
    });
  }
  // Must be declared before runner, whose initializer reads the environment of this fake.
  FakeGitLab gitlab;
  Runner runner = execRunner(gitlab.environment(), [] { return std::string(); });
};

TEST_F(GitLabApi, CommandLineAndDecodedAnswers) {
  EXPECT_EQ(api<Project>(runner, {"projects/7"}), (Project{7, "g/p"}));  // extra members ignored
  EXPECT_EQ(api<Project>(runner, {"projects/7"}, ""), (Project{7, "g/p"}));
  EXPECT_EQ(api<Project>(runner, {"projects/7"}, "gitlab.example.com"), (Project{7, "g/p"}));
  EXPECT_EQ(api<std::vector<Project>>(runner, {"projects"}), (std::vector<Project>{{1, "a/b"}, {2, "c/d"}}));
  auto raw = api<JV>(runner, {"projects/7"});
  ASSERT_TRUE(raw);
  EXPECT_NE(raw->object(), nullptr);
  const auto calls = gitlab.calls();
  // One glab run for each api call above. The assertion also guards the indexing below.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].args, (Args{"api", "projects/7"}));
  EXPECT_EQ(calls[1].args, (Args{"api", "projects/7"}));
  // The host option goes between "api" and the path, and appears only in the call that names a
  // host.
  EXPECT_EQ(calls[2].args, (Args{"api", "--hostname", "gitlab.example.com", "projects/7"}));
  EXPECT_EQ(gitlab.requests()[2].host, "gitlab.example.com");
}

TEST_F(GitLabApi, ABodyGoesOnStandardInput) {
  // "--input -" makes glab read the body from standard input, so the JSON never appears among the
  // arguments.
  const Args sending = {"--method", "POST", "projects/7/issues", "--input", "-", "-H", "Content-Type: application/json"};
  auto made = api<Project>(runner, sending, "h.example", std::string(R"({"title":"t"})"));
  EXPECT_EQ(made, (Project{9, "x/y"}));
  const auto requests = gitlab.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, R"({"title":"t"})");
  // The host option is put in front of the caller's arguments, which otherwise keep their order.
  EXPECT_EQ(gitlab.calls()[0].args, (Args{"api", "--hostname", "h.example", "--method", "POST", "projects/7/issues",
                                          "--input", "-", "-H", "Content-Type: application/json"}));

  // A body that does not say it is JSON is refused, as a strict GitLab refuses it.
  EXPECT_EQ(runner({"api", "--method", "POST", "projects/7/issues", "--input", "-"}, R"({"title":"t"})", std::nullopt,
                   {}),
            (Output{R"({"error":"415 Unsupported Media Type"})", "glab: 415 Unsupported Media Type (HTTP 415)\n", 1}));
  // Still the one request from before: the refused call is not recorded. The list is fetched again
  // because the earlier copy would not show a new entry.
  EXPECT_EQ(gitlab.requests().size(), 1u);
}

TEST_F(GitLabApi, FailuresOfTheRunAndOfTheAnswer) {
  // The status is 0 although the server answered 200: the run succeeded and only its output was
  // unusable. The same failure covers text that is no JSON and JSON of the wrong shape.
  const Failure notJSONFailure{Code::badOutput, "glab api 응답이 JSON이 아니다", 0};
  EXPECT_EQ(api<Project>(runner, {"empty"}).error(), notJSONFailure);
  EXPECT_EQ(api<JV>(runner, {"empty"}).error(), notJSONFailure);
  EXPECT_EQ(api<Project>(runner, {"partial"}).error(), notJSONFailure);  // a needed member is missing
  // Valid JSON, but a single object where a list is wanted.
  EXPECT_EQ(api<std::vector<Project>>(runner, {"projects/7"}).error(), notJSONFailure);

  // As glab prints GitLab's error: the body on standard output, the message and status on standard error.
  EXPECT_EQ(runner({"api", "projects/8"}, std::nullopt, std::nullopt, {}),
            (Output{R"({"message":"404 Project Not Found"})", "glab: 404 Project Not Found (HTTP 404)\n", 1}));
  // No route matches this path, so the body carries "error", whereas the handler for projects/8
  // answers with "message". Calling the runner directly shows the raw output before api classifies
  // it.
  EXPECT_EQ(runner({"api", "nothing/here"}, std::nullopt, std::nullopt, {}),
            (Output{R"({"error":"404 Not Found"})", "glab: 404 Not Found (HTTP 404)\n", 1}));
  // The same failed run seen through api: the exit status and error text become a code, and 404 is
  // taken over as the status.
  auto missing = api<Project>(runner, {"projects/8"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, Code::notFound);
  EXPECT_EQ(missing.error().status, 404);
  EXPECT_EQ(gitlab.calls().back().args, (Args{"api", "projects/8"}));

  // Warnings are switched on together with the unreachable host to show that they neither change
  // the code nor leak into the message.
  gitlab.setWarnings({"WARNING: a newer glab is out", "WARNING: another"});
  gitlab.setUnreachable("down.example");
  auto down = api<Project>(runner, {"projects/7"}, "down.example");
  ASSERT_FALSE(down);
  // The whole failure is compared: a fixed text replaces glab's own words, and the status is 0
  // because no HTTP answer came.
  EXPECT_EQ(down.error(), (Failure{Code::unreachable, std::string(unreachableText), 0}));

  // Replaces the answer of the next run, as projects/7 would otherwise succeed.
  gitlab.answerNext(GlabOutput{"", "glab: 401 Unauthorized (HTTP 401)\n", 1});
  EXPECT_EQ(api<Project>(runner, {"projects/7"}).error().code, Code::notLoggedIn);

  // A separate runner whose PATH holds no glab, so the program cannot be started at all. This must
  // be told apart from a glab that ran and failed.
  auto noGlab = api<Project>(execRunner({{"PATH", "/nonexistent"}}, [] { return std::string(); }), {"projects/7"});
  ASSERT_FALSE(noGlab);
  EXPECT_EQ(noGlab.error().code, Code::notInstalled);
}

}  // namespace
}  // namespace quv::workflow::gitlab
