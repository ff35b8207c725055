// The new projects of background workgroup members as the program makes them: the runner's project maker over
// the program's own app model runs the new-project run over the live environment (the fake glab first on PATH
// over the in-memory GitLab, real git pushing into its bare repositories), with the development build's
// install address.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

#include "app/model/workgroups/loops_model.h"
#include "engine/workflow/pack/workflow_pack_content.h"
#include "program_window.h"
#include "support/fake_gitlab.h"
#include "support/git_answer.h"
#include "support/in_memory_gitlab.h"
#include "support/scoped_env.h"

namespace quv::test {
namespace {

TEST(ProgramWorkflowNew, ABackgroundMemberProjectIsMadeThroughTheNewProjectRun) {
  ASSERT_NE(workflow::WorkflowPackContent::shared(), nullptr) << "the program carries the built-in pack";
  FakeGitLab glab;
  InMemoryGitLab gitlab(glab);
  glab.login("gitlab.test", "kim");
  gitlab.addGroup({.host = "gitlab.test", .fullPath = "team", .members = {{"kim", 50}}});
  TempDir home;
  home.write(".gitconfig", "[user]\n\tname = Kim\n\temail = kim@example.com\n[url \"file://" +
                               gitlab.repositoryRoot("gitlab.test").string() +
                               "/\"]\n\tpushInsteadOf = https://gitlab.test/\n");
  std::vector<std::unique_ptr<ScopedEnv>> variables;
  for (const auto& [name, value] : glab.environment()) {
    if (name != "HOME" && name != "PATH") variables.push_back(std::make_unique<ScopedEnv>(name.c_str(), value));
  }
  variables.push_back(std::make_unique<ScopedEnv>("HOME", home.path().string()));
  variables.push_back(std::make_unique<ScopedEnv>("PATH", glab.binFolder().string() + ":/usr/bin:/bin"));
  variables.push_back(std::make_unique<ScopedEnv>("GIT_CONFIG_NOSYSTEM", "1"));
  variables.push_back(std::make_unique<ScopedEnv>("QUV_NEXUS_URL", " https://nexus.example/ "));

  ProgramWindow rig(false);
  rig.start();
  auto* loops = dynamic_cast<app::LoopsModel*>(rig.m().topics().loops.get());
  ASSERT_NE(loops, nullptr);
  const WorkgroupBackRun::Deps deps = loops->backDeps();
  ASSERT_TRUE(deps.makeProject) << "a build with the pack makes new projects";

  const std::filesystem::path orchestrator = rig.t->home.path() / "orchestrator";
  std::filesystem::create_directories(orchestrator);
  workgroup_back::NewProject project{.role = "dev",
                                     .name = "member",
                                     .dir = (orchestrator / "member").string(),
                                     .shown = "member",
                                     .place = {workgroup_back::NewProject::Where::Kind::group, "team"},
                                     .host = "gitlab.test",
                                     .agent = "CD02"};
  // The maker asks the main thread for the addresses, so it runs on a thread of its own while events are pumped.
  auto made = std::async(std::launch::async, [&] { return deps.makeProject(orchestrator.string(), project, {}); });
  ASSERT_TRUE(pumpUntil([&] { return made.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                        std::chrono::seconds(120)));
  const std::optional<std::string> failure = made.get();
  EXPECT_FALSE(failure) << *failure;

  const auto id = gitlab.projectID("gitlab.test", "team/member");
  ASSERT_TRUE(id);
  EXPECT_EQ(gitlab.variables(*id),
            (std::map<std::string, std::string>{{"QUV_INSTALL_BASE_URL", "https://nexus.example/repository/quv-bin"}}));
  EXPECT_TRUE(std::filesystem::exists(orchestrator / "member" / ".quv" / "workflow.json"));
  const auto main = gitAnswer(gitlab.repository(*id), "rev-parse refs/heads/main");
  ASSERT_TRUE(main);
  EXPECT_EQ(gitAnswer(gitlab.repository(*id), "rev-parse refs/heads/develop"), main);
}

}  // namespace
}  // namespace quv::test
