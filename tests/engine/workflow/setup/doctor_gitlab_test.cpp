// The doctor over the fake glab on a real clone: its reads in GitLab's wire format, a Developer's hooks read
// refused, a file read answered from the bare repository, and nothing but GETs.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "engine/workflow/setup/setup_doctor.h"
#include "setup_gitlab_fixture.h"

namespace quv::workflow {
namespace {

using namespace setup_test;
namespace D = WorkflowSetupDoctor;

class DoctorGitLab : public SetupGitLabTest {};

std::string messageOf(const D::Report& report, std::string_view name) {
  for (const auto& s : report.suggestions) {
    if (s.name == name) return s.state + " " + s.message;
  }
  return "";
}

TEST_F(DoctorGitLab, ReadsOnly) {
  const auto before = tree(dir.path());
  const D::Report report = D::run(dir.path(), sourcePack(), platform);
  EXPECT_EQ(summary(report.results),
            (std::vector<std::string>{"bootstrap-gate passed", "workflow-record passed", "gitlab-project passed",
                                      "agent-id passed", "gitlab-access passed",
                                      "protected-branches failed branch_unprotected", "labels failed labels_missing",
                                      "templates failed issue_templates_missing,mr_templates_missing"}));
  EXPECT_EQ(report.project, "group/demo");
  EXPECT_EQ(messageOf(report, "webhooks"), "ok Webhook 0개");
  EXPECT_EQ(messageOf(report, "ci-file"),
            "suggest main에 .gitlab-ci.yml이 없다 — 검증기를 돌리는 CI는 WorkflowSetup ci로 만든다");
  EXPECT_EQ(messageOf(report, "develop"),
            "suggest develop 브랜치가 없다 — 새로 만든 워크플로우 프로젝트는 main에서 갈라 develop을 둔다");
  EXPECT_EQ(writes(), 0u);
  EXPECT_EQ(tree(dir.path()), before);
}

TEST_F(DoctorGitLab, DeveloperAndCIFile) {
  shell("printf 'x: 1\\n' > .gitlab-ci.yml && git add .gitlab-ci.yml && git -c user.name=t -c user.email=t@example.com "
        "commit -q -m ci && git push -q origin main");
  pushBranch("develop");
  gitlab.setAccess(project, "dev.user", {30, 0});
  const D::Report report = D::run(dir.path(), sourcePack(), platform);
  EXPECT_EQ(messageOf(report, "webhooks"), "unknown Webhook은 Maintainer만 읽을 수 있어 읽지 못했다");
  EXPECT_EQ(messageOf(report, "ci-file"), "ok main에 .gitlab-ci.yml이 있다");
  EXPECT_EQ(messageOf(report, "develop"), "");
  EXPECT_EQ(requests("GET", "/repository/files/.gitlab-ci.yml").size(), 1u);
  EXPECT_EQ(writes(), 0u);
}

// The five project reads after the project (rules, develop, the CI file, hooks, labels) are answered at once
// over the wire: each waits in the fake until all five have arrived.
TEST_F(DoctorGitLab, ProjectReadsOverlap) {
  std::mutex lock;
  std::condition_variable arrived;
  std::size_t waiting = 0;
  bool together = false;
  gitlab.setBeforeAnswer([&](const test::RestRequest& request) {
    if (request.method != "GET" || std::count(request.path.begin(), request.path.end(), '/') < 2) return;
    std::unique_lock guard(lock);
    ++waiting;
    arrived.notify_all();
    if (arrived.wait_for(guard, std::chrono::seconds(10), [&] { return waiting >= 5; })) together = true;
  });
  const D::Report report = D::run(dir.path(), sourcePack(), platform);
  gitlab.setBeforeAnswer({});
  EXPECT_TRUE(together) << "the reads came one after another";
  EXPECT_EQ(waiting, 5u);
  EXPECT_EQ(summary(report.results).size(), 8u);
}

// The project read failing over the wire: glab logged out, a project GitLab does not have, the host down. The
// doctor stops after the project with its code word, keeps the templates result and reads nothing further.
TEST_F(DoctorGitLab, ProjectReadFails) {
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"glab_not_logged_in", [this] { glab.logout("gitlab.test"); }},
      {"gitlab_issue_not_found",
       [this] { shell("git remote set-url origin https://gitlab.test/group/missing.git"); }},
      {"gitlab_unreachable", [this] { glab.setUnreachable("gitlab.test"); }},
  };  // the host stays down, so it comes last
  for (const auto& [word, breakIt] : cases) {
    SCOPED_TRACE(word);
    glab.login("gitlab.test", "dev.user");
    shell("git remote set-url origin https://gitlab.test/group/demo.git");
    breakIt();
    const std::size_t before = glab.requests().size();
    const D::Report report = D::run(dir.path(), sourcePack(), platform);
    EXPECT_EQ(summary(report.results),
              (std::vector<std::string>{"bootstrap-gate passed", "workflow-record passed",
                                        std::string("gitlab-project blocked ") + word,
                                        "templates failed issue_templates_missing,mr_templates_missing"}));
    EXPECT_TRUE(report.suggestions.empty());
    EXPECT_TRUE(report.agents.empty());
    EXPECT_TRUE(report.project.empty());
    EXPECT_EQ(report.info, "");
    EXPECT_LE(glab.requests().size() - before, 1u) << "nothing is read after the project";
    EXPECT_EQ(writes(), 0u);
  }
}

}  // namespace
}  // namespace quv::workflow
