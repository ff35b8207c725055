// The glab runner against the fake glab, and the process layer under it: exactly the glab environment, both
// outputs and the input serviced together (no deadlock at 1 MiB each way), the null device versus an empty
// pipe, a stop (before and during the run) that ends the group with SIGTERM and SIGKILL after the grace, a
// descendant holding the pipes, a missing folder and a missing glab.
#include "engine/workflow/gitlab/gitlab_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "engine/workflow/gitlab/gitlab_discovery.h"
#include "engine/workflow/gitlab/gitlab_environment.h"
#include "engine/workflow/gitlab/gitlab_texts.h"
#include "support/fake_gitlab.h"
#include "support/file_wait.h"

namespace quv::workflow::gitlab {
namespace {

using namespace std::chrono_literals;
using test::FakeGitLab;
using test::GlabBehaviour;
using test::GlabOutput;
using Ticks = std::chrono::steady_clock;

constexpr std::size_t kMiB = 1 << 20;

class GitLabRunner : public ::testing::Test {
 protected:
  Runner runner(RunOptions options = {}) {
    options.registry = &registry;
    return glabRunner(gitlab.environment(), [] { return std::string(); }, options);
  }
  std::expected<Output, Failure> call(const std::vector<std::string>& args,
                                      const std::optional<std::string>& input = std::nullopt,
                                      std::stop_token stop = {}, RunOptions options = {}) {
    return runner(options)(args, input, std::nullopt, std::move(stop));
  }
  // Whether no process is left in the group the fake glab led.
  static bool groupGone(pid_t group) {
    return test::waitFor(5s, [&] { return ::kill(-group, 0) != 0 && errno == ESRCH; });
  }

  ChildGroups registry;
  FakeGitLab gitlab;
};

TEST_F(GitLabRunner, ChildGetsTheGlabEnvironmentAndItsArguments) {
  Environment base = gitlab.environment();
  base["NO_PROMPT"] = "1";
  base["PAGER"] = "less";
  base["GLAB_SEND_TELEMETRY"] = "true";
  base["KEEP"] = "kept";
  gitlab.answerNext(GlabOutput{"out", "err", 3});
  auto ran = glabRunner(base, [] { return std::string("/opt/login:/usr/bin"); })({"api", "a b", ""}, std::nullopt,
                                                                                  std::nullopt, {});
  ASSERT_TRUE(ran) << ran.error().description();
  EXPECT_EQ(*ran, (Output{"out", "err", 3}));
  const auto calls = gitlab.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"api", "a b", ""}));
  auto expected = glabEnvironment(base, searchDirs(base.at("PATH"), "/opt/login:/usr/bin"), {});
  EXPECT_EQ(calls[0].environment, expected);
  const auto& env = calls[0].environment;
  EXPECT_FALSE(env.contains("NO_PROMPT"));
  EXPECT_EQ(env.at("PAGER"), "cat");
  EXPECT_EQ(env.at("GLAB_SEND_TELEMETRY"), "true");
  EXPECT_EQ(env.at("KEEP"), "kept");
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"GLAB_NO_PROMPT", "1"}, {"NO_COLOR", "1"}, {"GLAB_PAGER", "cat"}, {"GIT_TERMINAL_PROMPT", "0"},
           {"GCM_INTERACTIVE", "never"}, {"SSH_ASKPASS_REQUIRE", "never"}}) {
    EXPECT_EQ(env.at(name), value) << name;
  }
  EXPECT_FALSE(env.contains("GITLAB_HOST"));
  EXPECT_EQ(env.at("PATH").rfind(gitlab.binFolder().string() + ":/usr/bin:/bin:/opt/login:", 0), 0u);
}

TEST_F(GitLabRunner, FolderAndInputAsGiven) {
  test::TempDir folder;
  auto run = runner();
  for (const std::optional<std::string>& input : {std::optional<std::string>(), std::optional<std::string>("")}) {
    gitlab.answerNext({});
    ASSERT_TRUE(run({"api", "x"}, input, folder.path(), {}));
  }
  const auto calls = gitlab.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].input, std::nullopt);  // the null device
  EXPECT_EQ(calls[1].input, "");            // a pipe that ended at once
  EXPECT_EQ(std::filesystem::canonical(calls[0].directory), std::filesystem::canonical(folder.path()));
}

TEST_F(GitLabRunner, BothOutputsAndTheInputAtOnce) {
  // 1 MiB on each output while the input is not read, then 1 MiB of input.
  gitlab.setBehaviour(GlabBehaviour{.floodMiB = 1});
  std::string body(kMiB, 'b');
  body.front() = '{';
  body.back() = '}';
  gitlab.answerNext(GlabOutput{"done", "", 0});
  auto ran = call({"api", "--method", "POST", "x", "--input", "-"}, body);
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->out.size(), kMiB + 4);
  EXPECT_EQ(ran->err.size(), kMiB);
  EXPECT_TRUE(ran->out.ends_with("done"));
  EXPECT_EQ(ran->status, 0);
  EXPECT_EQ(gitlab.calls().at(0).input, body);
}

TEST_F(GitLabRunner, AChildThatReadsNothingLosesTheInputQuietly) {
  // The answer comes before the input is read; a child that exits at once never reads a big body.
  test::TempDir bin;
  std::filesystem::create_symlink("/bin/true", bin.path() / "glab");
  auto ran = glabRunner({{"PATH", bin.path().string()}}, [] { return std::string(); })(
      {"api"}, std::string(4 * kMiB, 'x'), std::nullopt, {});
  ASSERT_TRUE(ran);  // no SIGPIPE ended this process
  EXPECT_EQ(ran->status, 0);
}

TEST_F(GitLabRunner, AStopDuringTheRunEndsItWithSigterm) {
  gitlab.setBehaviour(GlabBehaviour{.hang = true});
  std::stop_source stop;
  std::jthread canceller([&] {
    if (gitlab.waitForCalls(1)) stop.request_stop();
  });
  RunOptions slowKill;
  slowKill.killGrace = 30s;  // a SIGKILL would come far too late: SIGTERM alone ends it
  const auto began = Ticks::now();
  auto ran = call({"api", "x"}, std::nullopt, stop.get_token(), slowKill);
  EXPECT_LT(Ticks::now() - began, 10s);
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->status, SIGTERM);
  EXPECT_TRUE(registry.snapshot().empty());
}

TEST_F(GitLabRunner, AStopBeforeTheStartEndsTheChildRightAfterIt) {
  std::stop_source stop;
  stop.request_stop();
  gitlab.setBehaviour(GlabBehaviour{.hang = true});
  auto ran = call({"api", "x"}, std::nullopt, stop.get_token());
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->status, SIGTERM);
  EXPECT_TRUE(registry.snapshot().empty());
}

TEST_F(GitLabRunner, AChildIgnoringSigtermIsKilledAfterTheGrace) {
  gitlab.setBehaviour(GlabBehaviour{.ignoreTerm = true, .grandchild = true, .hang = true});
  gitlab.answerNext({});
  std::stop_source stop;
  std::jthread canceller([&] {
    if (gitlab.waitForCalls(1)) stop.request_stop();
  });
  RunOptions options;
  options.killGrace = 300ms;
  const auto began = Ticks::now();
  auto ran = call({"api", "x"}, std::nullopt, stop.get_token(), options);
  EXPECT_GE(Ticks::now() - began, 300ms);
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->status, SIGKILL);
  ASSERT_EQ(gitlab.calls().size(), 1u);
  EXPECT_TRUE(groupGone(gitlab.calls()[0].pid));  // its left-behind child too
}

TEST_F(GitLabRunner, ADescendantHoldingThePipesDelaysTheEndByTheDrainLimitOnly) {
  gitlab.setBehaviour(GlabBehaviour{.grandchild = true});
  gitlab.answerNext(GlabOutput{"all", "of it", 4});
  const auto began = Ticks::now();
  auto ran = call({"api", "x"});
  const auto took = Ticks::now() - began;
  ASSERT_TRUE(ran);
  EXPECT_EQ(*ran, (Output{"all", "of it", 4}));
  EXPECT_GE(took, 500ms);
  EXPECT_LT(took, 2s);  // the descendant itself lives until the fake stops
}

TEST_F(GitLabRunner, CallsFromManyThreadsAtOnce) {
  gitlab.route("GET", "n/{i}", [](const test::RestRequest& request) {
    return test::RestResponse::json(200, request.params[0]);
  });
  const Runner run = runner();
  std::vector<std::string> outs(8);
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < outs.size(); ++i) {
      threads.emplace_back([&, i] {
        auto ran = run({"api", "n/" + std::to_string(i)}, std::string(64 * 1024, 'i'), std::nullopt, {});
        outs[i] = ran ? ran->out : ran.error().description();
      });
    }
  }
  for (std::size_t i = 0; i < outs.size(); ++i) EXPECT_EQ(outs[i], std::to_string(i));
  EXPECT_EQ(gitlab.calls().size(), outs.size());
  EXPECT_TRUE(registry.snapshot().empty());
}

TEST_F(GitLabRunner, MissingFolderAndMissingGlab) {
  const std::filesystem::path gone = std::filesystem::path(gitlab.binFolder()) / "no such folder";
  auto ran = runner()({"api", "x"}, std::nullopt, gone, {});
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error(), (Failure{Code::failed, "실행하지 못했다", 0}));
  auto none = glabRunner({{"PATH", "/nonexistent"}}, [] { return std::string("/also/not"); })({"api"}, std::nullopt,
                                                                                             std::nullopt, {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, Code::notInstalled);
  EXPECT_EQ(none.error().summary, texts::glabNotFound);
  EXPECT_TRUE(gitlab.calls().empty());
}

TEST_F(GitLabRunner, TheExecutableIsLookedUpOnEveryCall) {
  test::TempDir later;
  auto run = glabRunner({{"PATH", (later.path() / "bin").string()}}, [] { return std::string(); });
  EXPECT_FALSE(run({"api"}, std::nullopt, std::nullopt, {}));
  std::filesystem::create_directories(later.path() / "bin");
  std::filesystem::create_symlink("/bin/true", later.path() / "bin" / "glab");
  auto ran = run({"api"}, std::nullopt, std::nullopt, {});
  ASSERT_TRUE(ran);
  EXPECT_EQ(*ran, (Output{"", "", 0}));
}

}  // namespace
}  // namespace quv::workflow::gitlab
