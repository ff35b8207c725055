/*
 * Pins down the plain value types behind making a new project: what a fresh report and a request
 * with only a name hold, how a report reduces its step results to one status, which names pass,
 * and when two group choices are equal. The tests call these types directly, without files or a
 * platform. They share only the Status alias, so their order does not matter.
 */
#include "engine/workflow/newproject/workflow_new.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/workflow/newproject/workflow_new_core.h"

namespace quv::workflow {
namespace {

using Status = WorkflowCheckResult::Status;

TEST(WorkflowNew, EmptyValues) {
  const workflow_new::Report report;
  EXPECT_EQ(report.folder, ".");
  EXPECT_EQ(report.status(), Status::notRun);
  EXPECT_TRUE(report.project.empty() && report.createdGroup.empty() && report.variable.empty() &&
              report.next.empty());
  EXPECT_FALSE(report.created || report.pushed);

  const workflow_new::Request request{.name = "app"};
  EXPECT_FALSE(request.subdir || request.plan || request.approved);
  EXPECT_FALSE(request.choice || request.host || request.agent || request.projectID);
  EXPECT_TRUE(request.goal.empty());

  EXPECT_EQ(workflow_new::Options(), workflow_new::Options());
  const workflow_new::Options ab{.creatable = {"a", "b"}};
  const workflow_new::Options ba{.creatable = {"b", "a"}};
  // Both lists hold the same names, so only their order makes the options unequal.
  EXPECT_NE(ab, ba);
  EXPECT_EQ(workflow_new::installVar, "QUV_INSTALL_BASE_URL");
}

TEST(WorkflowNew, ReportStatus) {
  struct Case {
    std::vector<Status> statuses;
    Status status;
  };
  using enum Status;
  // The cases fit a ranking of blocked over failed over notRun over passed: {passed, notRun,
  // failed} gives failed. A report without results is notRun, so having done nothing never reads
  // as success.
  const std::vector<Case> cases = {
      {{passed, notRun, failed}, failed}, {{notRun, passed}, notRun}, {{failed, blocked}, blocked},
      {{passed, passed}, passed},         {{}, notRun},
  };
  for (const Case& c : cases) {
    workflow_new::Report report;
    for (Status s : c.statuses) report.results.push_back({"step", s, {}});
    EXPECT_EQ(report.status(), c.status) << report.results.size();
  }
}

TEST(WorkflowNewCore, ValidNames) {
  struct Case {
    std::string name;
    bool valid;
  };
  // A name must start with a letter or digit, and 100 characters is the longest accepted. The
  // endings .git and .atom are refused in lower case only, so "a.GIT" passes, as does "git"
  // without a dot.
  const std::vector<Case> cases = {
      {"a", true},
      {std::string(100, 'a'), true},
      {std::string(101, 'a'), false},
      {"", false},
      {"-a", false},
      {".a", false},
      {"_a", false},
      {"a b", false},
      {"a/b", false},
      {"café", false},
      {"a.git", false},
      {"a.atom", false},
      {"a.GIT", true},
      {"a_b.c", true},
      {"my_proj-1.0", true},
      {"1st", true},
      {"git", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(workflow_new_core::validName(c.name), c.valid) << c.name;
  }
}

TEST(WorkflowNewCore, ChoicesCompareByKindAndPath) {
  using workflow_new_core::Choice;
  EXPECT_EQ(Choice::group("acme"), Choice::group("acme"));
  EXPECT_NE(Choice::group("acme"), Choice::newGroup("acme"));
  EXPECT_NE(Choice::group("acme"), Choice::group("Acme"));
  // A default-made choice equals the personal one.
  EXPECT_EQ(Choice::personal(), Choice{});
}

}  // namespace
}  // namespace quv::workflow
