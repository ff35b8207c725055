// The setup tool over its default wiring (real git, the fake glab first on the process PATH) in a clone
// whose own configuration names a filter program that writes its environment to a file: a reading call of
// such a repository is no read-only call for the gate, also where the program is named in a submodule's
// configuration, in a file an include names (in the home folder, under an includeIf.gitdir: condition, from
// a submodule); an approved one gives neither that program nor glab a provider key, known or named by the
// settings, while glab keeps GITLAB_TOKEN; and glab is asked nothing of a host it is not signed in to.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/policy/permissions/permission_gate.h"
#include "engine/proc/key_free_env.h"
#include "engine/workflow/gitlab/gitlab_signed_in.h"
#include "engine/workflow/setup/setup_tool.h"
#include "setup_fixture.h"
#include "support/command_output.h"
#include "support/git_answer.h"
#include "support/fake_gitlab.h"
#include "support/in_memory_gitlab.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

using setup_test::sourcePack;
using test::shellQuoted;

constexpr char kPlan[] = R"({"action":"init","mode":"plan","dir":"demo","session_agent":"DU01"})";
constexpr char kRowKey[] = "QUV_TEST_ROW_KEY";

class SetupToolRepository : public ::testing::Test {
 protected:
  void SetUp() override {
    gitlab::SignedInHosts::shared()->forget();
    glab.login("gitlab.test", "dev.user");
    gitlab.addProject("gitlab.test", "group/demo", {{"dev.user", {40, 0}}}, "main");
    for (const auto& [name, value] : glab.environment()) {
      if (name != "HOME" && name != "PATH") set(name, value);
    }
    set("HOME", home.path().string());
    set("PATH", glab.binFolder().string() + ":/usr/bin:/bin");
    set("GIT_CONFIG_NOSYSTEM", "1");
    set("GITLAB_HOST", "");
    set("GITLAB_TOKEN", "glpat-test-token-0001");
    set("ANTHROPIC_API_KEY", "sk-known-key");
    set(kRowKey, "row-named-key");
    const std::vector<std::string> named = {kRowKey};
    key_free_env::noteSettingKeys(named);
  }
  void TearDown() override {
    key_free_env::forgetSettingKeys();
    gitlab::SignedInHosts::shared()->forget();
  }

  void set(const std::string& name, const std::string& value) {
    variables.push_back(std::make_unique<test::ScopedEnv>(name.c_str(), value));
  }

  // A clone of "group/demo" on `host` with one committed file that its filter program cleans; the program
  // writes its environment to envFile and runs again at the next "git status".
  void clone(const std::string& host) {
    plainClone(host);
    shell("git config filter.dump.clean " + shellQuoted(dump()));
  }

  // The same clone without the program.
  void plainClone(const std::string& host) {
    std::filesystem::create_directories(repo);
    shell("git init -q -b main && git remote add origin https://" + host +
          "/group/demo.git && echo '*.txt filter=dump' > .gitattributes && echo hi > a.txt && git add . && "
          "git -c user.name=t -c user.email=t@example.com commit -q -m start && touch -d 2001-01-01 a.txt");
    std::filesystem::remove(envFile);
  }

  std::string dump() const { return "sh -c 'env > " + envFile.string() + "; cat'"; }

  // A checked-out submodule "sub" of the clone, whose committed a.txt the filter would clean.
  void addSubmodule() {
    const std::filesystem::path source = session.path() / "sub-source";
    std::filesystem::remove_all(source);
    std::filesystem::create_directories(source);
    test::commandOutput("cd " + shellQuoted(source.string()) +
                        " && git init -q -b main && echo '*.txt filter=dump' > .gitattributes && echo hi > a.txt && "
                        "git add . && git -c user.name=t -c user.email=t@example.com commit -q -m sub");
    shell("git -c protocol.file.allow=always submodule --quiet add " + shellQuoted(source.string()) +
          " sub && git -c user.name=t -c user.email=t@example.com commit -q -m sub");
  }

  void shell(const std::string& command) {
    int status = 0;
    const std::string out =
        test::commandOutput("cd " + shellQuoted(repo.string()) + " && " + command + " 2>&1", &status);
    ASSERT_EQ(status, 0) << command << "\n" << out;
  }

  ToolOutput run(const std::string& json) {
    WorkflowSetupTool tool(defaultSetupEnv(sourcePack()));
    return tool.run(JSONValue::parse(json).value(), ToolContext{session.path()}, {});
  }

  std::vector<test::GlabCall> apiCalls() const {
    std::vector<test::GlabCall> out;
    for (const test::GlabCall& call : glab.calls()) {
      if (!call.args.empty() && call.args.front() == "api") out.push_back(call);
    }
    return out;
  }

  test::FakeGitLab glab;
  test::InMemoryGitLab gitlab{glab};
  test::TempDir home;
  test::TempDir session;
  std::filesystem::path repo = session.path() / "demo";
  std::filesystem::path envFile = session.path() / "filter-environment";
  std::vector<std::unique_ptr<test::ScopedEnv>> variables;
};

TEST_F(SetupToolRepository, AReadOfARepositoryThatNamesAProgramAsks) {
  clone("gitlab.test");
  const WorkflowSetupTool tool(defaultSetupEnv(sourcePack()));
  const JSONValue plan = JSONValue::parse(kPlan).value();
  const auto decide = [&](PermissionMode mode) {
    const auto gate = PermissionGate::make(mode, {}, {}, session.path().string(), home.path().string());
    EXPECT_TRUE(gate.has_value());
    return gate->evaluate(tool.spec().name, plan, tool.readsOnly(plan, session.path()), false).kind;
  };
  EXPECT_EQ(decide(PermissionMode::defaultMode), PermissionDecision::Kind::ask);
  EXPECT_NE(decide(PermissionMode::plan), PermissionDecision::Kind::allow);
  // Without the program the same call reads only.
  shell("git config --unset filter.dump.clean");
  EXPECT_TRUE(tool.readsOnly(plan, session.path()));
  EXPECT_FALSE(std::filesystem::exists(envFile)) << "judging ran no program";
}

// Where git finds the program beyond the repository's own file: in a submodule's configuration, in
// "~/inc.cfg" that an include names (HOME is the test's folder), in an includeIf.gitdir: target, in a
// file a submodule's configuration includes. Each time the call reads only until the program is named (and
// runs none then), asks once it is named (the answer kept for the repository goes with the file that
// appeared or changed) and, approved, does run the program: so a read-only call would have run it.
TEST_F(SetupToolRepository, AReadAsksWhereverGitFindsTheProgram) {
  const std::string filter = "[filter \"dump\"]\n\tclean = \"" + dump() + "\"\n";
  const auto write = [](const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file) << text;
  };
  const struct {
    const char* name;
    std::function<void()> arrange;  // the repository without the program
    std::function<void()> nameIt;   // names the program
  } cases[] = {
      {"submodule", [&] { addSubmodule(); },
       [&] { shell("git -C sub config filter.dump.clean " + shellQuoted(dump())); }},
      {"home include", [&] { shell("git config include.path '~/inc.cfg'"); },
       [&] { write(home.path() / "inc.cfg", filter); }},
      {"includeIf.gitdir", [&] { shell("git config includeIf.gitdir:" + repo.string() + "/.path ../../gitdir.cfg"); },
       [&] { write(session.path() / "gitdir.cfg", filter); }},
      {"submodule include", [&] {
         addSubmodule();
         shell("git -C sub config include.path inner.cfg");
       },
       [&] { write(repo / ".git/modules/sub/inner.cfg", filter); }},
  };
  const WorkflowSetupTool tool(defaultSetupEnv(sourcePack()));
  const JSONValue plan = JSONValue::parse(kPlan).value();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(repo);
    plainClone("gitlab.test");
    c.arrange();
    // Changed files for every git status to clean, also after one has refreshed the index.
    const auto stale = [&] { shell("touch -d 2001-01-01 a.txt; [ ! -e sub ] || touch -d 2001-01-01 sub/a.txt"); };
    stale();
    EXPECT_TRUE(tool.readsOnly(plan, session.path()));
    run(kPlan);
    EXPECT_FALSE(std::filesystem::exists(envFile)) << "a read-only call ran a program";

    c.nameIt();
    stale();
    EXPECT_FALSE(tool.readsOnly(plan, session.path()));
    const auto gate = PermissionGate::make(PermissionMode::defaultMode, {}, {}, session.path().string(),
                                           home.path().string());
    ASSERT_TRUE(gate.has_value());
    EXPECT_EQ(gate->evaluate(tool.spec().name, plan, tool.readsOnly(plan, session.path()), false).kind,
              PermissionDecision::Kind::ask);
    EXPECT_FALSE(std::filesystem::exists(envFile)) << "judging ran a program";
    const ToolOutput out = run(kPlan);
    EXPECT_TRUE(std::filesystem::exists(envFile)) << "the control: git runs the program for this call\n"
                                                  << out.content;
    std::filesystem::remove(envFile);
  }
}

TEST_F(SetupToolRepository, AnApprovedCallGivesNoProviderKeyToGitsProgramsOrToGlab) {
  clone("gitlab.test");
  const ToolOutput out = run(kPlan);
  ASSERT_TRUE(std::filesystem::exists(envFile)) << "git ran the filter program\n" << out.content;
  const std::string seen = test::commandOutput("cat " + shellQuoted(envFile.string()));
  for (const std::string secret : {"sk-known-key", "row-named-key", "glpat-test-token-0001"}) {
    EXPECT_EQ(seen.find(secret), std::string::npos) << secret << "\n" << seen;
  }
  EXPECT_NE(seen.find("HOME=" + home.path().string()), std::string::npos) << seen;

  const std::vector<test::GlabCall> calls = apiCalls();
  ASSERT_FALSE(calls.empty()) << out.content;
  for (const test::GlabCall& call : calls) {
    EXPECT_EQ(call.environment.at("GITLAB_TOKEN"), "glpat-test-token-0001");
    EXPECT_EQ(call.environment.at("HOME"), home.path().string());
    EXPECT_FALSE(call.environment.contains("ANTHROPIC_API_KEY"));
    EXPECT_FALSE(call.environment.contains(kRowKey));
    for (std::string_view name : ownKeyVariables) EXPECT_FALSE(call.environment.contains(std::string(name)));
  }
}

TEST_F(SetupToolRepository, GlabIsAskedNothingOfAHostItIsNotSignedInTo) {
  const struct {
    const char* remote;
    const char* userHost;  // GITLAB_HOST
    bool called;
  } cases[] = {
      {"evil.example", "", false},
      {"EVIL.example:8443", "", false},
      {"gitlab.test", "", true},
      {"GitLab.Test", "", true},
      {"evil.example", "evil.example", true},  // the user's own choice
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(repo);
    clone(c.remote);
    const test::ScopedEnv userHost("GITLAB_HOST", c.userHost);
    const std::size_t before = apiCalls().size();
    const ToolOutput out = run(kPlan);
    EXPECT_EQ(apiCalls().size() > before, c.called) << c.remote << "\n" << out.content;
    if (!c.called) {
      EXPECT_NE(out.content.find(std::string("원격이 가리키는 호스트 ") + c.remote), std::string::npos) << out.content;
      EXPECT_NE(out.content.find("로그인된 호스트 gitlab.test"), std::string::npos) << out.content;
    }
  }
}

}  // namespace
}  // namespace quv::workflow
