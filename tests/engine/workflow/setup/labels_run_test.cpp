// The labels action over the fake glab: the listing's pages, plan and apply with the result comment, retries
// and their waits, a label GitLab already has, failures while other creations run, the comment's Issue and a
// stopped run.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/setup/setup_labels.h"
#include "setup_gitlab_fixture.h"

namespace quv::workflow {
namespace {

using namespace setup_test;
using namespace WorkflowSetupLabels;
using Strings = std::vector<std::string>;
using test::RestFault;
using test::RestResponse;
using namespace std::chrono_literals;

std::string nameIs(const std::string& name) { return "\"name\":\"" + name + "\""; }

class Labels : public SetupGitLabTest {
 protected:
  // The desired labels of the shipped taxonomy for the record's agents.
  std::vector<Label> wanted(const Strings& agents = {"AB01"}) const {
    auto taxonomy = JSONV::decode(*sourcePack().data(taxonomyPath, false));
    EXPECT_TRUE(taxonomy && taxonomy->object() != nullptr);
    auto out = desired(*taxonomy->object(), agents);
    EXPECT_TRUE(out.has_value());
    return *out;
  }
  // GitLab has every desired label but the first `left`.
  std::vector<Label> leave(std::size_t left) {
    const std::vector<Label> all = wanted();
    for (std::size_t i = left; i < all.size(); ++i) gitlab.addLabel(project, {all[i].name, all[i].color, all[i].description});
    return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(left)};
  }
  // The record with its initialization Issue written as the JSON text given.
  void issueIs(std::string_view literal) {
    WorkflowRecord value = record();
    auto issue = JSONV::decode(literal);
    ASSERT_TRUE(issue.has_value());
    JObject initialization;
    initialization.set("issue", *issue);
    value.initialization = initialization;
    writeRecord(dir, value);
  }
  Report apply() { return run(dir.path(), sourcePack(), platform, "AB01", false, true, 500ms, {&clock, {}}); }
  static Strings names(const std::vector<Label>& labels) {
    Strings out;
    for (const Label& label : labels) out.push_back(label.name);
    return out;
  }

  ManualClock clock;
};

TEST_F(Labels, ListingPages) {
  for (int i = 0; i < 99; ++i) gitlab.addLabel(project, {"l" + std::to_string(i)});
  gitlab.addLabel(project, {"group::x", "#000000", "", false});
  auto hundred = listLabels(client());
  ASSERT_TRUE(hundred.has_value());
  EXPECT_EQ(hundred->size(), 100u);
  EXPECT_EQ(hundred->back(), (Existing{"group::x", "#000000", "", true}));
  EXPECT_EQ(hundred->front(), (Existing{"l0", "#6699cc", "", false}));
  const auto pages = requests("GET", "/labels");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].query, "per_page=100&include_ancestor_groups=true&page=1");
  EXPECT_EQ(pages[1].query, "per_page=100&include_ancestor_groups=true&page=2");

  const std::int64_t small = gitlab.addProject("gitlab.test", "group/small", {{"dev.user", {40, 0}}});
  for (int i = 0; i < 99; ++i) gitlab.addLabel(small, {"l" + std::to_string(i)});
  gitlab::GitLabClient smallClient(gitlab::execRunner(glab.environment()), std::nullopt, std::to_string(small),
                                   dir.path(), Environment{});
  const std::size_t before = requests("GET", "/labels").size();
  EXPECT_EQ(listLabels(smallClient)->size(), 99u);
  EXPECT_EQ(requests("GET", "/labels").size(), before + 1);

  for (int i = 0; i < 10000 - 99; ++i) gitlab.addLabel(small, {"m" + std::to_string(i)});
  auto full = listLabels(smallClient);
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error().description(), "glab_unexpected_output: 라벨이 10000개를 넘어 다 읽지 못했다");
  EXPECT_EQ(full.error().status, 0);
}

// Plan, the refusal without a yes, the apply with its read-back and comment, and the rerun that finds
// everything there.
TEST_F(Labels, PlanApplyAndComment) {
  const std::int64_t issue = gitlab.addIssue(project, "initialization", "body");
  issueIs(std::to_string(issue));
  const std::vector<Label> all = wanted();
  const Report planned = run(dir.path(), sourcePack(), platform, "AB01", true, true, 500ms);
  EXPECT_EQ(summary(planned.results), (Strings{"bootstrap-gate passed", "agent-registry passed", "taxonomy passed",
                                               "labels-read passed"}));
  EXPECT_TRUE(planned.info.starts_with("에이전트 ID: AB01 (session_agent)\n라벨 계획: 만들 것 " +
                                       std::to_string(all.size()) + " · 이미 있음 0 · "))
      << planned.info;
  EXPECT_TRUE(planned.info.find("  만들 agent::      1개\n  만들 validation:passed 1개\n") != std::string::npos);
  EXPECT_TRUE(planned.info.ends_with("--plan: 여기서 멈춘다 — 아무것도 쓰지 않았다\n"));
  const Report refused = run(dir.path(), sourcePack(), platform, "AB01", false, false, 500ms);
  EXPECT_EQ(summary(refused.results).back(), "confirmation blocked not_confirmed");
  EXPECT_EQ(writes(), 0u);

  const Report done = apply();
  EXPECT_EQ(summary(done.results),
            (Strings{"bootstrap-gate passed", "agent-registry passed", "taxonomy passed", "labels-read passed",
                     "confirmation passed", "labels-create passed", "labels-readback passed", "result-comment passed"}));
  EXPECT_EQ(done.created, names(all));
  const auto posts = requests("POST", "/labels");
  ASSERT_EQ(posts.size(), all.size());
  bool sawAgent = false;
  for (const auto& post : posts) sawAgent |= post.body == R"({"color":"#5843ad","description":"agent: AB01","name":"agent::AB01"})";
  EXPECT_TRUE(sawAgent);
  EXPECT_LE(gitlab.mostInFlight(), 8);
  const auto notes = gitlab.issue(project, issue)->notes;
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.back().body, comment("AB01", done));

  for (bool planOnly : {true, false}) {
    const Report again = run(dir.path(), sourcePack(), platform, "AB01", planOnly, false, 500ms);
    EXPECT_EQ(summary(again.results).back(), "confirmation passed");
    EXPECT_TRUE(again.info.ends_with("만들 라벨이 없다 — 아무것도 쓰지 않는다\n"));
  }
}

// 502 twice and then made: waits of the first wait and twice it; a 409 is a label GitLab has.
TEST_F(Labels, RetriesAndExistingLabel) {
  const std::vector<Label> left = leave(3);
  gitlab.fault({"POST", "/labels", RestResponse::message(502, "502 Bad Gateway"), 2, 0ms, nameIs(left[1].name)});
  // The hook runs on the server's threads, ordered after the test only through glab's process: it keeps its own
  // copy of the label rather than reading the test's.
  gitlab.setBeforeAnswer([this, label = left[2]](const test::RestRequest& request) {
    if (request.method == "POST" && request.body.find(nameIs(label.name)) != std::string::npos) {
      gitlab.addLabel(project, {label.name, label.color, label.description});
    }
  });
  const Report done = apply();
  EXPECT_EQ(summary(done.results).back(), "labels-readback passed");
  EXPECT_EQ(done.created, (Strings{left[0].name, left[1].name}));
  EXPECT_EQ(clock.sleeps(), (std::vector<Duration>{500ms, 1s}));
}

// 500 three times: that label ends the run, the others' labels stay; the read-back names the missing one.
TEST_F(Labels, RepeatedServerErrors) {
  const std::vector<Label> left = leave(3);
  gitlab.fault({"POST", "/labels", RestResponse::message(500, "500 Internal Server Error"), 3, 0ms,
                nameIs(left[1].name)});
  const Report done = apply();
  EXPECT_EQ(summary(done.results).back(), "labels-create failed partial,gitlab_unreachable,readback_missing");
  const auto& findings = done.results.back().findings;
  EXPECT_EQ(findings[0].message, left[1].name + "에서 멈췄다. 2개는 만들어졌다 — 다시 실행하면 나머지만 만든다");
  EXPECT_EQ(findings[2].message, "다시 읽었더니 1개가 없다: " + left[1].name);
  EXPECT_EQ(done.created, (Strings{left[0].name, left[2].name}));
  EXPECT_EQ(clock.sleeps().size(), 2u);
}

// Twenty to create and the third fails at once: nothing starts after it, the eight started finish.
TEST_F(Labels, FailureStopsNewCreations) {
  const std::vector<Label> left = leave(20);
  gitlab.fault({"POST", "/labels", RestResponse::message(400, "400 Bad request"), 1, 0ms, nameIs(left[2].name)});
  gitlab.fault({"POST", "/labels", RestResponse{0, ""}, 100, 300ms});
  const Report done = apply();
  EXPECT_EQ(requests("POST", "/labels").size(), 8u);
  EXPECT_LE(gitlab.mostInFlight(), 8);
  EXPECT_GE(gitlab.mostInFlight(), 2);
  Strings expected = {left[0].name, left[1].name};
  for (std::size_t i = 3; i < 8; ++i) expected.push_back(left[i].name);
  EXPECT_EQ(done.created, expected);
  EXPECT_EQ(summary(done.results).back(), "labels-create failed partial,glab_failed,readback_missing");
  EXPECT_TRUE(done.results.back().findings[2].message.starts_with("다시 읽었더니 13개가 없다: "));
}

// After a failure the second read finds every label (another run made it): still failed.
TEST_F(Labels, ReadBackComplete) {
  const std::vector<Label> left = leave(2);
  gitlab.fault({"POST", "/labels", RestResponse::message(400, "400 Bad request"), 1, 0ms, nameIs(left[0].name)});
  // The hook runs on the server's threads, ordered after the test only through glab's process: it keeps its own
  // copy of the label rather than reading the test's.
  gitlab.setBeforeAnswer([this, label = left[0]](const test::RestRequest& request) {
    if (request.method == "POST" && request.body.find(nameIs(label.name)) != std::string::npos) {
      gitlab.addLabel(project, {label.name, label.color, label.description});
    }
  });
  const Report done = apply();
  EXPECT_EQ(summary(done.results).back(), "labels-create failed partial,glab_failed,readback_complete");
  EXPECT_EQ(done.results.back().findings[2].message,
            "다시 읽었더니 라벨이 모두 있다(다른 실행이 만들었을 수 있다) — 다시 실행하면 확인된다");
}

// The comment goes only to an Issue number that is a decimal integer above 0; a failed one is a warning.
TEST_F(Labels, CommentIssue) {
  // A project of its own per case, GitLab missing only the agent label, with Issue 1 open.
  int made = 0;
  auto runOn = [&](std::string_view literal) {
    const std::int64_t id = gitlab.addProject("gitlab.test", "group/p" + std::to_string(++made), {{"dev.user", {40, 0}}});
    const std::vector<Label> all = wanted();
    for (std::size_t k = 1; k < all.size(); ++k) gitlab.addLabel(id, {all[k].name, all[k].color, all[k].description});
    EXPECT_EQ(gitlab.addIssue(id, "initialization", "body"), 1);
    issueIs(literal);
    gitlab::GitLabClient other(gitlab::execRunner(glab.environment()), std::nullopt, std::to_string(id), dir.path(),
                               Environment{});
    const Report done = run(dir.path(), sourcePack(), SetupGitLab(other), "AB01", false, true, 500ms, {&clock, {}});
    return std::pair(done, gitlab.issue(id, 1)->notes.size());
  };
  for (const std::string literal : {"0", "-1", "2.5", "\"1\"", "1e0"}) {
    const auto [done, notes] = runOn(literal);
    EXPECT_EQ(summary(done.results).back(), "labels-readback passed") << literal;
    EXPECT_EQ(notes, 0u) << literal;
  }
  const auto [posted, notes] = runOn("1");
  EXPECT_EQ(summary(posted.results).back(), "result-comment passed");
  EXPECT_EQ(notes, 1u);

  // An Issue that is not there: the warning line, the status unchanged.
  const auto [warned, none] = runOn("7");
  EXPECT_EQ(warned.status(), WorkflowCheckResult::Status::passed);
  EXPECT_EQ(summary(warned.results).back(), "labels-readback passed");
  EXPECT_TRUE(warned.info.ends_with(") — 사람이 남긴다\n")) << warned.info;
  EXPECT_NE(warned.info.find("경고: #7에 결과 댓글을 남기지 못했다(gitlab_issue_not_found"), std::string::npos) << warned.info;
}

// Stopping the run while eight creations hang in glab returns at once and leaves no glab child.
TEST_F(Labels, StopWhileCreationsHang) {
  leave(12);
  gitlab.setBeforeAnswer([&](const test::RestRequest& request) {
    if (request.method == "GET" && request.path.ends_with("/labels")) glab.setBehaviour({.delay = 30s});
  });
  std::stop_source stop;
  auto running = std::async(std::launch::async, [&] {
    return run(dir.path(), sourcePack(), platform, "AB01", false, true, 500ms, {&clock, stop.get_token()});
  });
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (requests("POST", "/labels").size() < 8 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(requests("POST", "/labels").size(), 8u);
  const auto asked = std::chrono::steady_clock::now();
  stop.request_stop();
  ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
  const Report done = running.get();
  EXPECT_EQ(summary(done.results).back().rfind("labels-create failed partial", 0), 0u) << summary(done.results).back();
  EXPECT_TRUE(done.created.empty());
  EXPECT_EQ(requests("POST", "/labels").size(), 8u);
  for (const test::GlabCall& call : glab.calls()) {
    EXPECT_TRUE(::kill(call.pid, 0) == -1 && errno == ESRCH) << call.pid;
  }
  glab.setBehaviour({});
}

}  // namespace
}  // namespace quv::workflow

namespace quv::workflow {
namespace {

using namespace setup_test;
using namespace WorkflowSetupLabels;
using Strings = std::vector<std::string>;

// The checks before GitLab's labels are read, each ending the run where the action says.
TEST_F(SetupGitLabTest, LabelsStopsBeforeReading) {
  const Report noAgent = run(dir.path(), sourcePack(), platform, std::nullopt, true, false, std::chrono::milliseconds(500));
  EXPECT_EQ(summary(noAgent.results), (Strings{"agent-id blocked agent_id_missing"}));
  EXPECT_EQ(noAgent.info, "");

  const Report stranger = run(dir.path(), sourcePack(), platform, "ZZ99", true, false, std::chrono::milliseconds(500));
  EXPECT_EQ(summary(stranger.results), (Strings{"bootstrap-gate passed", "agent-registry blocked agent_id_not_registered"}));
  EXPECT_EQ(stranger.info, "에이전트 ID: ZZ99 (session_agent)\n");

  glab.logout("gitlab.test");
  glab.login("gitlab.test", "someone.else");
  const Report owner = run(dir.path(), sourcePack(), platform, "AB01", true, false, std::chrono::milliseconds(500));
  EXPECT_EQ(summary(owner.results).back(), "agent-registry blocked agent_id_owner_mismatch");

  std::filesystem::remove(dir.path() / ".agent-workflow/lock.yaml");
  const Report unsealed = run(dir.path(), sourcePack(), platform, "AB01", true, false, std::chrono::milliseconds(500));
  ASSERT_EQ(unsealed.results.size(), 1u);
  EXPECT_EQ(unsealed.results[0].validator, "bootstrap-gate");
  EXPECT_EQ(unsealed.results[0].status, WorkflowCheckResult::Status::blocked);
  EXPECT_NE(unsealed.info.find("Bootstrap Gate(AGENTS.md §3.1): "), std::string::npos);
  EXPECT_TRUE(requests("GET", "/labels").empty());
  EXPECT_EQ(writes(), 0u);
}

}  // namespace
}  // namespace quv::workflow
