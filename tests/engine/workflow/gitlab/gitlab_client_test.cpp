// The client's choice of host for each call (explicit host, project ID, GITLAB_HOST, the folder's remote
// looked up once for all copies), the argument list it hands glab, and copies used from many threads.
#include "engine/workflow/gitlab/gitlab_client.h"

#include <atomic>
#include <thread>

#include "client_fixture.h"
#include "engine/workflow/gitlab/gitlab_client_calls.h"

namespace quv::workflow::gitlab {
namespace {

TEST_F(GitLabClientTest, ChoosesTheHostOfEachCall) {
  // The rows that name this host also ask for the user, so alice needs a login there as well.
  glab.login("h.example", "alice");
  struct Case {
    const char* what;
    std::optional<std::string> host;
    std::optional<std::string> projectID;
    std::optional<std::string> gitlabHost;  // GITLAB_HOST of the client's environment
    std::string remote;                     // what the lookup finds
    // What callHost must return. Both nullopt and an empty string lead to a call without
    // "--hostname"; an empty string can come from the caller or from a lookup that found no
    // remote.
    std::optional<std::string> expected;
    // The lookups made by all three calls of a row together, so 1 means that the result was
    // remembered and 0 that a host, a project ID or GITLAB_HOST made the lookup needless.
    int lookups;
    Args args;
  };
  // An explicit host that is not empty wins. Otherwise a project ID or a set GITLAB_HOST prevents
  // the lookup, and only without these is the remote asked. "Nothing found" is remembered too, so
  // a folder without a remote is not searched again.
  const Case cases[] = {
      {"explicit host", "h.example", std::nullopt, std::nullopt, kHost, "h.example", 0,
       {"api", "--hostname", "h.example", "user"}},
      {"empty host is none", "", std::nullopt, std::nullopt, kHost, kHost, 1,
       {"api", "--hostname", kHost, "user"}},
      {"project ID, no host", std::nullopt, "42", std::nullopt, kHost, std::nullopt, 0, {"api", "user"}},
      {"project ID, empty host", "", "42", std::nullopt, kHost, "", 0, {"api", "user"}},
      {"GITLAB_HOST empty is unset", std::nullopt, std::nullopt, "", kHost, kHost, 1,
       {"api", "--hostname", kHost, "user"}},
      {"GITLAB_HOST set", std::nullopt, std::nullopt, "env.example", kHost, std::nullopt, 0, {"api", "user"}},
      {"no remote is remembered", std::nullopt, std::nullopt, std::nullopt, "", "", 1, {"api", "user"}},
  };
  for (const Case& c : cases) {
    Environment environment;
    if (c.gitlabHost) environment["GITLAB_HOST"] = *c.gitlabHost;
    GitLabClient one(runner, c.host, c.projectID, clone, environment);
    std::atomic<int> lookups = 0;
    // Replaced before the copy below is made, so both clients use this counting lookup.
    one.remoteHost = [&](const std::optional<std::filesystem::path>& folder, std::stop_token) {
      EXPECT_EQ(folder, clone);
      ++lookups;
      return c.remote;
    };
    const GitLabClient copy = one;
    EXPECT_EQ(one.callHost(), c.expected) << c.what;
    EXPECT_EQ(copy.callHost(), c.expected) << c.what;
    EXPECT_EQ(copy.currentUser(), "alice") << c.what;
    EXPECT_EQ(lookups, c.lookups) << c.what;
    EXPECT_EQ(lastArgs(), c.args) << c.what;
    // userHost gives GITLAB_HOST as it was set, even when empty, although callHost treats an empty
    // one as unset.
    EXPECT_EQ(one.userHost(), c.gitlabHost) << c.what;
  }
}

// No lookup is put in its place here, so the host comes from the remote of the clone itself.
TEST_F(GitLabClientTest, LooksTheRemoteUpWithGit) {
  const GitLabClient folder = client();
  EXPECT_EQ(folder.callHost(), kHost);
  EXPECT_EQ(folder.prefix(), "projects/:id");
  EXPECT_EQ(client(std::nullopt, "42").prefix(), "projects/42");
  EXPECT_EQ(client(std::nullopt, "g%2Fp").prefix(), "projects/g%2Fp");  // as given, never encoded again
  // The client never changes the process environment, and reads GITLAB_HOST once, when it is made.
  Environment environment{{"GITLAB_HOST", "first.example"}};
  const GitLabClient made(runner, std::nullopt, std::nullopt, clone, environment);
  environment["GITLAB_HOST"] = "second.example";
  EXPECT_EQ(made.userHost(), "first.example");
}

// An empty output is no JSON, even from a run that succeeded, so it fails although any JSON value
// would do here. In the second call glab itself fails, and the HTTP status 400 is kept with the
// general code.
TEST_F(GitLabClientTest, AnswersThatAreNoRecord) {
  const GitLabClient folder = client();
  glab.answerNext({"", "", 0});
  const auto empty = folder.api<JV>({"user"});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), (Failure{Code::badOutput, "glab api 응답이 JSON이 아니다", 0}));
  const auto body = folder.api<JV>(calls::sending("POST", "projects/:id/issues"), std::string("{}"));
  ASSERT_FALSE(body);  // the in-memory GitLab wants a title
  EXPECT_EQ(body.error().code, Code::failed);
  EXPECT_EQ(body.error().status, 400);
  EXPECT_EQ(lastInput(), "{}");
}

// The stop is requested before the call, so the test does not depend on timing. The run would take
// 30 seconds; ending within 10 shows that it was cut short and not waited for.
TEST_F(GitLabClientTest, AStopEndsTheGlabRun) {
  glab.setBehaviour({.delay = std::chrono::seconds(30)});
  std::stop_source source;
  // The host is given so that no lookup comes first and the stop meets the glab run itself.
  GitLabClient stopped = client("h.example");
  stopped.stop = source.get_token();
  source.request_stop();
  const auto began = std::chrono::steady_clock::now();
  const auto user = stopped.currentUser();
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
  ASSERT_FALSE(user);
  EXPECT_EQ(user.error().code, Code::failed);
}

// Threads that start together may each look the remote up before the first result is stored, so
// between 1 and 16 lookups are allowed for 16 threads. Once a call has returned, no further lookup
// may start.
TEST_F(GitLabClientTest, CopiesFromManyThreadsLookUpOnce) {
  const GitLabClient shared = client();
  std::atomic<int> lookups = 0;
  std::atomic<bool> firstEnded = false;
  std::atomic<int> lateLookups = 0;
  GitLabClient first = shared;
  first.remoteHost = [&](const std::optional<std::filesystem::path>&, std::stop_token) {
    if (firstEnded) ++lateLookups;
    ++lookups;
    // Giving way here makes it more likely that several threads are inside the lookup at once.
    std::this_thread::yield();
    return std::string(kHost);
  };
  std::vector<std::jthread> threads;
  std::atomic<int> wrong = 0;
  for (int t = 0; t < 16; ++t) {
    // Each thread owns its copy, so what the threads share is only what copies of a client have in
    // common.
    threads.emplace_back([&, copy = first] {
      for (int i = 0; i < 200; ++i) {
        if (copy.callHost() != std::optional<std::string>(kHost)) ++wrong;
        firstEnded = true;  // a call that returned has stored what it found
      }
    });
  }
  // Clearing the vector joins the threads, so the counters are final when they are checked, and no
  // thread still uses the locals it captured by reference.
  threads.clear();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(lateLookups, 0);
  EXPECT_GE(lookups, 1);
  EXPECT_LE(lookups, 16);
  // Every copy, also one made before the lookup, shares the remembered host.
  int more = 0;
  // This client has a different lookup, yet returns the host that the others found: the memory is
  // shared between copies even when their lookups differ, and the new one is never asked.
  GitLabClient later = shared;
  later.remoteHost = [&](const std::optional<std::filesystem::path>&, std::stop_token) {
    ++more;
    return std::string("other.example");
  };
  EXPECT_EQ(later.callHost(), kHost);
  EXPECT_EQ(more, 0);
}

}  // namespace
}  // namespace quv::workflow::gitlab
