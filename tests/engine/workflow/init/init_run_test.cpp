// The init run end to end over real git clones, the GitLab client, the fake glab and the in-memory GitLab:
// the report's status and defaults, the preview and its stops with the folder left byte for byte as it was,
// the approved apply with the Issue first, the seal and the result comment, and what a second run finds.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bootstrap_fixture.h"
#include "engine/base/files.h"
#include "engine/workflow/gitlab/gitlab_login_path.h"
#include "engine/workflow/gitlab/gitlab_runner.h"
#include "engine/workflow/init/init_exec_git.h"
#include "engine/workflow/init/init_file_plan.h"
#include "engine/workflow/init/init_files.h"
#include "engine/workflow/init/init_gitlab_adapter.h"
#include "engine/workflow/init/init_initialization.h"
#include "engine/workflow/init/init_run.h"
#include "engine/workflow/pack/workflow_record.h"
#include "shell_in.h"
#include "support/command_output.h"
#include "support/fake_gitlab.h"
#include "support/in_memory_gitlab.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;
using namespace WorkflowInit;
using Status = WorkflowCheckResult::Status;
using Strings = std::vector<std::string>;
using init_test::kCommit;
using init_test::shellIn;

constexpr char kHost[] = "gitlab.test";
constexpr char kUser[] = "dev.user";
constexpr char kTitle[] = "New Target Project Initialization — g/p";

// A string or number member as text.
std::string member(const JObject& object, std::string_view key) {
  const JV* value = object[key];
  if (value == nullptr) return "(none)";
  if (const std::string* text = value->string()) return *text;
  if (const JNumber* number = value->number()) return number->literal;
  return "(other)";
}
std::string stateOf(const JObject& initialization) {
  const JV* record = initialization["record"];
  return record != nullptr && record->object() != nullptr ? member(*record->object(), "state") : "(none)";
}

void writeText(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(files::writeAtomically(path, text, 0644)) << path;
}

WorkflowCheckResult result(Status status) { return {"x", status, {}}; }

TEST(InitRunReport, StatusFoldAndDefaults) {
  struct Case {
    std::vector<Status> statuses;
    Status want;
  };
  const Case cases[] = {
      {{}, Status::notRun},
      {{Status::passed}, Status::passed},
      {{Status::passed, Status::notRun, Status::failed}, Status::failed},
      {{Status::notRun, Status::passed}, Status::notRun},
      {{Status::failed, Status::blocked}, Status::blocked},
      {{Status::blocked, Status::failed}, Status::blocked},
  };
  for (const Case& c : cases) {
    Report report;
    for (Status s : c.statuses) report.results.push_back(result(s));
    EXPECT_EQ(report.status(), c.want) << c.statuses.size();
  }
  const Request request;
  EXPECT_EQ(request.agent, std::nullopt);
  EXPECT_EQ(request.projectID, std::nullopt);
  EXPECT_FALSE(request.plan);
  EXPECT_FALSE(request.approved);
  const Report fresh;
  EXPECT_FALSE(fresh.wrote);
  EXPECT_EQ(fresh.issue, 0);
  EXPECT_TRUE(fresh.info.empty() && fresh.files.empty() && fresh.written.empty());
  EXPECT_EQ((FileLine{"a", "skip", "n", 1, 2}), (FileLine{"a", "skip", "n", 1, 2}));
  EXPECT_NE((FileLine{"a", "skip", "n", 1, 2}), (FileLine{"a", "skip", "n", 1, 3}));
}

// Sets an environment variable (nothing: unsets it) for the object's life.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

void executable(const fs::path& path, std::string_view text) {
  writeText(path, text);
  fs::permissions(path, fs::perms::owner_all);
}

TEST(InitRunGlab, FoundInThePathTheLoginShellOrTheUserFolders) {
  test::TempDir root;
  executable(root.path() / "path/glab", "#!/bin/sh\n");
  executable(root.path() / "login/glab", "#!/bin/sh\n");
  executable(root.path() / "shell", "#!/bin/sh\nprintf %s " + (root.path() / "login").string() + "\n");
  fs::create_directories(root.path() / "home");
  const ScopedVariable home("HOME", (root.path() / "home").string());
  using gitlab::LoginShellSetup;
  const auto withShell = [](const std::string& shell) {
    gitlab::resetLoginShellPathForTests(LoginShellSetup{{{"SHELL", shell}}, std::nullopt, nullptr});
  };
  {
    withShell("/bin/false");
    const ScopedVariable path("PATH", (root.path() / "path").string());
    EXPECT_TRUE(glabInstalled());
  }
  {
    // No PATH at all: the login shell's folders are still searched.
    withShell((root.path() / "shell").string());
    const ScopedVariable path("PATH", std::nullopt);
    EXPECT_TRUE(glabInstalled());
  }
  if (!fs::exists("/usr/local/bin/glab")) {
    withShell("/bin/false");
    const ScopedVariable path("PATH", (root.path() / "home").string());
    EXPECT_FALSE(glabInstalled());
    // The user's own tool folder is searched last.
    executable(root.path() / "home/.local/bin/glab", "#!/bin/sh\n");
    EXPECT_TRUE(glabInstalled());
  }
  gitlab::resetLoginShellPathForTests();
}

// Every file below the folder, .git included, with its bytes and mode.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    if (entry.is_symlink()) {
      out[name] = "link " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      out[name] = std::to_string(test::modeOf(entry.path())) + " " +
                  files::readRegularFile(entry.path()).value_or("(unreadable)");
    } else {
      out[name] = "folder";
    }
  }
  return out;
}

class InitRun : public ::testing::Test {
 protected:
  void SetUp() override {
    glab.login(kHost, kUser);
    project = gitlab.addProject(kHost, "g/p", {{kUser, {30, 0}}});
    freshClone("first");
  }

  // A bare repository with one commit, cloned under `name`, its origin the GitLab project.
  void freshClone(const std::string& name) {
    const fs::path folder = root.path() / name;
    const fs::path seed = folder / "seed";
    fs::create_directories(seed);
    shellIn(folder, "git init -q --bare -b main origin.git");
    shellIn(seed, "git init -q -b main && echo hello > README && git add README && " + std::string(kCommit) +
                      " -m one && git push -q ../origin.git main");
    shellIn(folder, "git clone -q origin.git clone");
    clone = folder / "clone";
    shellIn(clone, "git remote set-url origin https://gitlab.test/g/p.git");
  }

  Env env() const {
    Env e;
    e.dir = clone;
    e.git = std::make_shared<ExecGit>();
    const gitlab::GitLabClient client(runner, std::nullopt, std::nullopt, clone, Environment{});
    e.platform = std::make_shared<ClientPlatform>(client);
    e.issues = std::make_shared<ClientIssues>(client);
    e.pack = &bootstrap_test::sourcePack();
    e.now = clock;
    e.glabFound = [] { return true; };
    return e;
  }

  // The session's agent ID is "DU01" unless the request names one.
  Report runWith(Request request, std::stop_token stop = {}) const {
    if (!request.agent) request.agent = "DU01";
    return run(env(), request, stop);
  }

  static Strings validators(const Report& report) {
    Strings out;
    for (const auto& r : report.results) {
      out.push_back(r.validator + " " + std::string(WorkflowCheckResult::statusText(r.status)) +
                    (r.findings.empty() ? "" : " " + r.findings[0].code));
    }
    return out;
  }

  std::string git(const std::string& command) const {
    return test::commandOutput("cd " + test::shellQuoted(clone.string()) + " && git " + command + " 2>&1");
  }

  test::FakeGitLab glab;
  test::InMemoryGitLab gitlab{glab};
  test::TempDir root;
  fs::path clone;
  std::int64_t project = 0;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(
      ManualClock::Sleeps::pass, std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{9});
  gitlab::Runner runner = gitlab::execRunner(glab.environment(), [] { return std::string(); });
};

const Strings kChecks = {"git-repository passed", "git-remote passed",    "glab passed",
                         "gitlab-project passed", "gitlab-access passed", "gitlab-user passed",
                         "agent-id passed",       "project-id passed",    "identity passed",
                         "mode passed",           "plan passed"};

TEST_F(InitRun, PlanOnAFreshCloneShowsEverythingAndWritesNothing) {
  const auto before = snapshot(clone);
  const Report report = runWith({.plan = true, .approved = true});
  EXPECT_EQ(validators(report), kChecks);
  EXPECT_EQ(report.project, "g/p");
  EXPECT_EQ(report.projectID, "p");
  EXPECT_EQ(report.pack, "t3 " + bootstrap_test::sourcePack().version());
  EXPECT_EQ(report.mode, "copy-into-existing-target");
  EXPECT_EQ(report.rollbackRevision, git("rev-parse HEAD").substr(0, 40));
  EXPECT_EQ(report.issue, 0);
  EXPECT_FALSE(report.wrote);
  ASSERT_GE(report.files.size(), 2u);
  const FileLine seal{".agent-workflow/project.yaml", "create", "봉인(BOOTSTRAP.md) — project_id p", 0, 0};
  EXPECT_EQ(report.files[report.files.size() - 2], seal);
  EXPECT_EQ(report.files.back().path, ".agent-workflow/lock.yaml");
  for (const FileLine& line : report.files) EXPECT_EQ(line.action, "create") << line.path;
  EXPECT_TRUE(report.info.starts_with("GitLab 프로젝트: g/p (사용자 dev.user)\n에이전트 ID: DU01 (session_agent) — 목록에 "
                                     "새로 등록\n"))
      << report.info;
  EXPECT_NE(report.info.find("초기화(PROJECT-INITIALIZATION.md):\n  모드: copy-into-existing-target\n  대상: g/p · "
                             "되돌릴 리비전 " + report.rollbackRevision + "\n"),
            std::string::npos);
  EXPECT_NE(report.info.find("  project_id: p (GitLab 프로젝트 경로의 마지막 조각 — 다른 값이면 project_id로 준다)\n"
                             "  초기화 Issue: 파일보다 먼저 만든다 — " + std::string(kTitle) + "\n미리보기 — t3 "),
            std::string::npos)
      << report.info;
  EXPECT_TRUE(report.info.ends_with("  봉인 (봉인(BOOTSTRAP.md) — project_id p):\n    .agent-workflow/project.yaml\n"
                                    "    .agent-workflow/lock.yaml\n--plan: 여기서 멈춘다 — 아무것도 쓰지 않았다\n"))
      << report.info;
  EXPECT_EQ(report.status(), Status::passed);

  // Without a yes: the same report, the confirmation refused and no plan-mode line.
  const Report unconfirmed = runWith({});
  Strings want = kChecks;
  want.push_back("confirmation blocked not_confirmed");
  EXPECT_EQ(validators(unconfirmed), want);
  EXPECT_EQ(unconfirmed.info + "--plan: 여기서 멈춘다 — 아무것도 쓰지 않았다\n", report.info);
  EXPECT_EQ(unconfirmed.files, report.files);

  // A given project_id is named as given.
  const Report given = runWith({.projectID = "web-app", .plan = true});
  EXPECT_EQ(given.projectID, "web-app");
  EXPECT_NE(given.info.find("  project_id: web-app (--project-id)\n"), std::string::npos);
  EXPECT_EQ(snapshot(clone), before);
  EXPECT_TRUE(gitlab.issue(project, 1) == std::nullopt);
}

// The plan a run makes of the clone, made here on its own.
Plan planOf(const fs::path& clone, const Git& git, WallTime now) {
  Input input;
  input.dir = clone;
  input.files = packFiles(bootstrap_test::sourcePack()).value();
  for (File& file : input.files) {
    if (file.path == labelPolicyProject) file.content = fillLabelPolicy(file.content, "p").value();
  }
  const WorkflowPackContent& pack = bootstrap_test::sourcePack();
  input.pack = {"t3", pack.version(), pack.packDigest(), pack.correctionsDigest(), pack.pin().distributionDigest,
                pack.pin().sourceRevision};
  input.conn = {"g/p", 30, kUser};
  input.agentID = "DU01";
  input.now = now;
  input.git = &git;
  return prepare(input).plan.value();
}

TEST_F(InitRun, ThePreviewWholeAndAnUnsealedCloneWithThePackFilesGoesOn) {
  const ExecGit git;
  const Plan plan = planOf(clone, git, clock->now());
  const Report report = runWith({.plan = true});
  const std::string head = report.rollbackRevision;
  const std::string pack = "t3 " + bootstrap_test::sourcePack().version();
  const auto& inputs = bootstrap_test::packInputs();
  EXPECT_EQ(report.info,
            "GitLab 프로젝트: g/p (사용자 dev.user)\n"
            "에이전트 ID: DU01 (session_agent) — 목록에 새로 등록\n"
            "초기화(PROJECT-INITIALIZATION.md):\n  모드: copy-into-existing-target\n  대상: g/p · 되돌릴 리비전 " +
                head + "\n  템플릿: " + bootstrap_test::sourcePack().pin().distribution + "-" + inputs.releaseVersion +
                " @ " + inputs.sourceRevision +
                "\n  project_id: p (GitLab 프로젝트 경로의 마지막 조각 — 다른 값이면 project_id로 준다)\n"
                "  초기화 Issue: 파일보다 먼저 만든다 — New Target Project Initialization — g/p\n" +
                previewText(plan, pack) +
                "  봉인 (봉인(BOOTSTRAP.md) — project_id p):\n    .agent-workflow/project.yaml\n"
                "    .agent-workflow/lock.yaml\n--plan: 여기서 멈춘다 — 아무것도 쓰지 않았다\n");

  // The pack's files already in place, but no seal: the run does not stop for lack of changes.
  ASSERT_FALSE(write(plan).error);
  const Report again = runWith({.plan = true});
  EXPECT_EQ(validators(again), kChecks);
  EXPECT_TRUE(again.info.ends_with("--plan: 여기서 멈춘다 — 아무것도 쓰지 않았다\n")) << again.info;
  EXPECT_EQ(again.files.back().action, "create");
}

TEST_F(InitRun, FirstHalfStopsLeaveTheFolderAsItWas) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> arrange;
    Request request;
    std::string last;
    std::string infoEnd;
    std::function<void(Env&)> adjust = [](Env&) {};
    bool sessionAgent = true;  // the request names "DU01" unless it names another
  };
  static const WorkflowPackContent repinned = bootstrap_test::repinnedPack("sha256:" + std::string(64, 'e'));
  static const WorkflowPackContent noDocument = bootstrap_test::editedPack(
      [](PackArchive::Entries& entries) { entries.erase("a/PROJECT-INITIALIZATION.md"); });
  static const WorkflowPackContent noPlaceholder = bootstrap_test::editedPack([](PackArchive::Entries& entries) {
    std::string& policy = entries.at("a/quv/label-projection-project-policy.json");
    policy.replace(policy.find("<project-id>"), 12, "fixed");
  });
  const Case cases[] = {
      {"no glab", [](const fs::path&) {}, {}, "glab blocked glab_not_found", "",
       [](Env& e) { e.glabFound = [] { return false; }; }},
      {"a manifest the pack does not pin", [](const fs::path&) {}, {}, "bootstrap blocked inputs_unavailable",
       "(사용자 dev.user)\n", [](Env& e) { e.pack = &repinned; }},
      {"no pack", [](const fs::path&) {}, {}, "pack blocked pack_unavailable", "(사용자 dev.user)\n",
       [](Env& e) { e.pack = nullptr; }},
      {"a pack lacking one of its project files", [](const fs::path&) {}, {}, "pack blocked pack_unavailable",
       "(사용자 dev.user)\n", [](Env& e) { e.pack = &noDocument; }},
      {"a label policy without its placeholder", [](const fs::path&) {}, {}, "pack blocked pack_unavailable",
       "(사용자 dev.user)\n", [](Env& e) { e.pack = &noPlaceholder; }},
      {"BOOTSTRAP.md alone",
       [](const fs::path& clone) {
         writeText(clone / "BOOTSTRAP.md", "ours\n");
         shellIn(clone, "git add -A && " + std::string(kCommit) + " -m ours");
       },
       {.approved = true}, "mode blocked mode_ambiguous", "아무것도 쓰지 않았다\n"},
      {"an initialization document of our own",
       [](const fs::path& clone) {
         writeText(clone / "PROJECT-INITIALIZATION.md", "ours\n");
         shellIn(clone, "git add -A && " + std::string(kCommit) + " -m ours");
       },
       {.approved = true}, "mode blocked template_provenance_unproven", "아무것도 쓰지 않았다\n"},
      {"both seal files broken",
       [](const fs::path& clone) {
         writeText(clone / ".agent-workflow/project.yaml", "{}\n");
         writeText(clone / ".agent-workflow/lock.yaml", "{}\n");
       },
       {.approved = true}, "bootstrap blocked state_invalid", "아무것도 쓰지 않았다\n"},
      {"a personal agent ID of another form",
       [](const fs::path& clone) { writeText(clone / ".quv/config.local.json", R"({"workflow":{"agent_id":"x1"}})"); },
       {}, "agent-id blocked", "(사용자 dev.user)\n", [](Env&) {}, false},
      {"agent id of another form", [](const fs::path&) {}, {.agent = "ab"}, "plan blocked agent_id_invalid",
       "(사용자 dev.user)\n"},
      {"bad project_id", [](const fs::path&) {}, {.projectID = "Bad Id"}, "project-id blocked project_id_invalid",
       "(사용자 dev.user)\n"},
      {"only the lock file",
       [](const fs::path& clone) {
         writeText(clone / ".agent-workflow/lock.yaml", "{}\n");
       },
       {.approved = true}, "bootstrap blocked state_partial", "아무것도 쓰지 않았다\n"},
      {"uncommitted change",
       [](const fs::path& clone) { writeText(clone / "README", "changed\n"); },
       {.approved = true}, "identity blocked", "(사용자 dev.user)\n"},
      {"two pack files differ in copy mode",
       [](const fs::path& clone) {
         writeText(clone / ".agent-workflow/registry/taxonomy.yaml", "mine\n");
         writeText(clone / ".gitlab/issue_templates/bug.md", "mine\n");
         shellIn(clone, "git add -A && " + std::string(kCommit) + " -m mine");
       },
       {.approved = true}, "mode blocked target_conflict", "아무것도 쓰지 않았다\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshClone(std::to_string(&c - cases));
    c.arrange(clone);
    const auto before = snapshot(clone);
    Env e = env();
    c.adjust(e);
    Request request = c.request;
    if (!request.agent && c.sessionAgent) request.agent = "DU01";
    const Report report = run(e, request);
    ASSERT_FALSE(report.results.empty());
    const Strings got = validators(report);
    EXPECT_TRUE(got.back().starts_with(c.last)) << got.back();
    EXPECT_TRUE(report.info.ends_with(c.infoEnd)) << report.info;
    if (std::string_view(c.name) == "a pack lacking one of its project files") {
      ASSERT_GE(got.size(), 2u);
      EXPECT_EQ(got[got.size() - 2], "agent-id passed");  // before the project_id
    }
    if (std::string_view(c.name) == "a label policy without its placeholder") {
      ASSERT_GE(got.size(), 2u);
      EXPECT_EQ(got[got.size() - 2], "project-id passed");  // the seal was built first
    }
    if (c.last == "mode blocked target_conflict") {
      Strings paths;
      for (const auto& finding : report.results.back().findings) paths.push_back(finding.path.value_or(""));
      EXPECT_EQ(paths, (Strings{".agent-workflow/registry/taxonomy.yaml", ".gitlab/issue_templates/bug.md"}));
    }
    EXPECT_NE(report.status(), Status::passed);
    EXPECT_EQ(report.issue, 0);
    EXPECT_TRUE(report.written.empty());
    EXPECT_EQ(snapshot(clone), before);
    EXPECT_EQ(gitlab.issue(project, 1), std::nullopt);
  }
}

TEST_F(InitRun, AnApprovedRunOpensTheIssueFirstAndSeals) {
  const std::string head = git("rev-parse HEAD");
  const std::string index = git("ls-files -s");
  const Report report = runWith({.approved = true});
  Strings want = kChecks;
  want.insert(want.end(), {"confirmation passed", "initialization-issue passed", "plan passed", "write passed",
                           "pre-bootstrap passed", "bootstrap passed", "read-back passed"});
  EXPECT_EQ(validators(report), want) << report.info;
  EXPECT_EQ(report.status(), Status::passed);
  EXPECT_TRUE(report.wrote);
  EXPECT_EQ(report.bootstrap, "bootstrap-complete");
  ASSERT_GE(report.written.size(), 2u);
  EXPECT_EQ(Strings(report.written.end() - 2, report.written.end()),
            (Strings{".agent-workflow/project.yaml", ".agent-workflow/lock.yaml"}));
  ASSERT_GT(report.issue, 0);
  EXPECT_NE(report.info.find("초기화 Issue를 만들었다: #" + std::to_string(report.issue) + "\n"), std::string::npos);
  EXPECT_TRUE(report.info.ends_with("초기화 Issue는 사람이 닫는다\n")) << report.info;

  const auto issue = gitlab.issue(project, report.issue);
  ASSERT_TRUE(issue);
  EXPECT_EQ(issue->title, kTitle);
  Strings comments;
  for (const auto& note : issue->notes) {
    if (!note.system) comments.push_back(note.body);
  }
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_TRUE(comments[0].starts_with("## Initialization result (quv workflow init)\n")) << comments[0];
  EXPECT_NE(comments[0].find("- state: `bootstrap-complete`"), std::string::npos);

  const auto record = WorkflowRecord::read(clone);
  ASSERT_TRUE(record && *record);
  const JObject& init = (*record)->initialization.value();
  EXPECT_EQ(stateOf(init), "bootstrap-complete");
  EXPECT_EQ(member(init, "issue"), std::to_string(report.issue));
  EXPECT_EQ(member(init, "approved_by"), "dev.user");
  EXPECT_EQ(member(init, "approved_at"), "2026-03-01T09:00:00Z");
  EXPECT_EQ(member(init, "project_id_from"), "gitlab-project-path");
  EXPECT_EQ(member(init, "from"), "init");
  EXPECT_EQ(test::modeOf(clone / ".quv/config.local.json") & 0777, 0600u);
  EXPECT_EQ(git("rev-parse HEAD"), head);
  EXPECT_EQ(git("symbolic-ref HEAD"), "refs/heads/main\n");
  EXPECT_EQ(git("ls-files -s"), index);

  // A second run finds the project sealed and nothing to change.
  const auto sealed = snapshot(clone);
  const Report again = runWith({.approved = true});
  EXPECT_EQ(validators(again).back(), "bootstrap passed") << again.info;
  EXPECT_EQ(again.issue, 0);
  for (const FileLine& line : again.files) EXPECT_EQ(line.action, "same") << line.path;
  EXPECT_EQ(again.files.back().note, "이미 bootstrap-complete — 그대로 둔다(project_id p)");
  EXPECT_NE(again.info.find("바꿀 것이 없다: 아무것도 쓰지 않았다\n"), std::string::npos);
  EXPECT_EQ(snapshot(clone), sealed);
}

TEST_F(InitRun, ATemplateDerivedProjectSkipsThePackFilesAndSeals) {
  const Docs documents = docs(bootstrap_test::sourcePack()).value();
  for (std::string_view doc : {initializationDoc, bootstrapDoc}) {
    writeText(clone / doc, documents.documents.find(doc)->second);
  }
  writeText(clone / "AGENTS.md", "# Agents\n");
  shellIn(clone, "git add -A && " + std::string(kCommit) + " -m template");
  const auto before = snapshot(clone);
  const Report report = runWith({.approved = true});
  EXPECT_EQ(report.mode, "template-derived-project");
  EXPECT_EQ(report.bootstrap, "bootstrap-complete") << report.info;
  EXPECT_EQ(report.status(), Status::passed) << report.info;
  std::size_t skipped = 0;
  for (const FileLine& line : report.files) {
    if (line.action != "skip") continue;
    ++skipped;
    EXPECT_EQ(std::ranges::count(report.written, line.path), 0) << line.path;
    EXPECT_EQ(fs::exists(clone / line.path), before.contains(line.path)) << line.path;
    if (!before.contains(line.path)) {
      EXPECT_GT(line.added, 0) << line.path;
    }
  }
  EXPECT_GT(skipped, 0u);
  EXPECT_FALSE(fs::exists(clone / ".agent-workflow/registry/taxonomy.yaml"));
}

TEST_F(InitRun, ASealedProjectHasItsFilesWrittenAgainWithoutAnIssue) {
  const Report first = runWith({.approved = true});
  ASSERT_EQ(first.status(), Status::passed) << first.info;
  const std::string path = ".agent-workflow/registry/taxonomy.yaml";
  fs::remove(clone / path);
  // What killed writers left in the folders the run writes goes; the run holds the write lock.
  const std::string id = "0F8B2C1E-6A4D-4E7B-9C3A-5D2E1F0A9B8C";
  const Strings leftovers = {".quv-init-" + id, ".agent-workflow/registry/.quv-init-" + id,
                             ".agent-workflow/.quv-bootstrap-restore-" + id, ".quv/.quv-record-" + id};
  for (const std::string& left : leftovers) writeText(clone / left, "cut");
  const Report again = runWith({.approved = true});
  EXPECT_EQ(validators(again).back(), "bootstrap passed") << again.info;
  for (const std::string& left : leftovers) EXPECT_FALSE(fs::exists(clone / left)) << left;
  EXPECT_EQ(again.issue, 0);
  EXPECT_TRUE(again.wrote);
  EXPECT_EQ(again.written, Strings{path});
  EXPECT_TRUE(fs::exists(clone / path));
  const auto record = WorkflowRecord::read(clone);
  ASSERT_TRUE(record && *record);
  EXPECT_EQ(stateOf((*record)->initialization.value()), "bootstrap-complete");
  EXPECT_EQ(member((*record)->initialization.value(), "issue"), std::to_string(first.issue));
}

TEST_F(InitRun, AGivenProjectIDIsRecordedAsGiven) {
  const Report report = runWith({.projectID = "web-app", .approved = true});
  EXPECT_EQ(report.status(), Status::passed) << report.info;
  const auto record = WorkflowRecord::read(clone);
  ASSERT_TRUE(record && *record);
  EXPECT_EQ(member((*record)->initialization.value(), "project_id_from"), "--project-id");
  EXPECT_EQ(member((*record)->initialization.value(), "project_id"), "web-app");
}

TEST_F(InitRun, ACommittedDistFolderFailsTheRecordCheckAndIsNotSealed) {
  writeText(clone / "dist/x", "built\n");
  shellIn(clone, "git add -A && " + std::string(kCommit) + " -m dist");
  const Report report = runWith({.approved = true});
  EXPECT_EQ(validators(report).back().rfind("pre-bootstrap failed", 0), 0u) << report.info;
  EXPECT_TRUE(report.info.ends_with("사전 검증이 passed가 아니어서 봉인하지 않았다\n"));
  EXPECT_FALSE(fs::exists(clone / ".agent-workflow/project.yaml"));
  EXPECT_FALSE(fs::exists(clone / ".agent-workflow/lock.yaml"));
  const auto record = WorkflowRecord::read(clone);
  ASSERT_TRUE(record && *record);
  EXPECT_EQ(stateOf((*record)->initialization.value()), "validation_failed");
  const auto issue = gitlab.issue(project, report.issue);
  ASSERT_TRUE(issue);
  EXPECT_TRUE(std::ranges::any_of(issue->notes, [](const auto& n) {
    return !n.system && n.body.find("- state: `validation_failed`") != std::string::npos;
  }));
}

TEST_F(InitRun, ARunFindingTheFolderLockedStopsAtOnce) {
  const auto before = snapshot(clone);
  const files::FolderLock other(clone);
  ASSERT_TRUE(other.held());
  const Report report = runWith({.approved = true});
  ASSERT_EQ(report.results.size(), 1u);
  EXPECT_EQ(report.results[0],
            (WorkflowCheckResult{"write", Status::blocked,
                                 {{"init_running", std::nullopt,
                                   "다른 workflow 쓰기(init·setup)가 이 저장소에서 실행 중이다 — 끝난 뒤 다시 실행한다"}}}));
  EXPECT_EQ(snapshot(clone), before);
}

TEST_F(InitRun, TwoRunsStartedTogetherSealOnce) {
  Report first, second;
  std::thread a([&] { first = runWith({.approved = true}); });
  std::thread b([&] { second = runWith({.approved = true}); });
  a.join();
  b.join();
  const bool firstSealed = first.bootstrap == "bootstrap-complete" && first.issue > 0;
  const Report& other = firstSealed ? second : first;
  const Report& sealer = firstSealed ? first : second;
  EXPECT_GT(sealer.issue, 0) << sealer.info;
  EXPECT_EQ(other.issue, 0) << other.info;
  const Strings got = validators(other);
  EXPECT_TRUE(got.back() == "write blocked init_running" || got.back() == "bootstrap passed") << got.back();
  const auto record = WorkflowRecord::read(clone);
  ASSERT_TRUE(record && *record);
  EXPECT_EQ(member((*record)->initialization.value(), "issue"), std::to_string(sealer.issue));
}

TEST_F(InitRun, GitLabRefusesTheIssueAndNothingIsWritten) {
  const auto before = snapshot(clone);
  gitlab.fault({"POST", "/issues", test::RestResponse::message(403, "403 Forbidden"), 1000});
  const Report report = runWith({.approved = true});
  EXPECT_EQ(validators(report).back(), "initialization-issue blocked issue_create_failed") << report.info;
  EXPECT_TRUE(report.written.empty());
  EXPECT_FALSE(report.wrote);
  EXPECT_EQ(report.issue, 0);
  EXPECT_EQ(snapshot(clone), before);
}

TEST_F(InitRun, AResultCommentRefusedLeavesTheSealStanding) {
  gitlab.fault({"POST", "/notes", test::RestResponse::message(500, "500 Internal Server Error"), 1000});
  const Report report = runWith({.approved = true});
  ASSERT_FALSE(report.results.empty());
  const WorkflowCheckResult& last = report.results.back();
  EXPECT_EQ(validators(report).back(), "initialization-issue failed issue_comment_failed") << report.info;
  const std::string start = "#" + std::to_string(report.issue) + "에 결과 댓글을 남기지 못했다(";
  EXPECT_TRUE(last.findings.at(0).message.starts_with(start)) << last.findings[0].message;
  EXPECT_TRUE(last.findings.at(0).message.ends_with(") — 사람이 결과를 직접 남긴다")) << last.findings[0].message;
  EXPECT_NE(last.findings.at(0).message.find("(gitlab_unreachable: "), std::string::npos) << last.findings[0].message;
  EXPECT_EQ(report.bootstrap, "bootstrap-complete");
  EXPECT_TRUE(fs::exists(clone / ".agent-workflow/project.yaml"));
  EXPECT_TRUE(fs::exists(clone / ".agent-workflow/lock.yaml"));
}

TEST_F(InitRun, ADescriptionStoredOtherwiseStillReadsBack) {
  gitlab.setStoredDescription(test::InMemoryGitLab::Stored::crlf);
  const Report report = runWith({.approved = true});
  EXPECT_EQ(report.status(), Status::passed) << report.info;
  ASSERT_TRUE(gitlab.issue(project, report.issue));
  EXPECT_NE(gitlab.issue(project, report.issue)->description->find("\r\n"), std::string::npos);
  freshClone("trimmed");
  gitlab.setStoredDescription(test::InMemoryGitLab::Stored::noLastLineFeed);
  const Report trimmed = runWith({.approved = true});
  EXPECT_EQ(trimmed.status(), Status::passed) << trimmed.info;
  ASSERT_TRUE(gitlab.issue(project, trimmed.issue));
  EXPECT_FALSE(gitlab.issue(project, trimmed.issue)->description->ends_with("\n"));

  // A title GitLab changed is no Issue of this run: nothing is written.
  freshClone("retitled");
  const auto before = snapshot(clone);
  gitlab.setStoredDescription(test::InMemoryGitLab::Stored::asSent);
  gitlab.setStoredTitle([](const std::string& title) { return title + " (copy)"; });
  const Report retitled = runWith({.approved = true});
  EXPECT_EQ(validators(retitled).back(), "initialization-issue failed issue_readback_mismatch") << retitled.info;
  EXPECT_EQ(snapshot(clone), before);
}

TEST_F(InitRun, AFileWrittenWhileTheIssueIsMadeIsKept) {
  gitlab.stallIssueCreate();
  Report report;
  std::thread running([&] { report = runWith({.approved = true}); });
  ASSERT_TRUE(gitlab.waitForStalled(1));
  const std::string path = ".agent-workflow/registry/taxonomy.yaml";
  writeText(clone / path, "written meanwhile\n");
  gitlab.releaseStalled();
  running.join();
  EXPECT_EQ(files::readRegularFile(clone / path).value_or(""), "written meanwhile\n");
  EXPECT_EQ(std::ranges::count(report.written, path), 0) << report.info;
  EXPECT_GT(report.issue, 0);
}

TEST_F(InitRun, AStopWhileTheIssueIsMadeReturnsAtOnce) {
  const auto before = snapshot(clone);
  gitlab.stallIssueCreate();
  std::stop_source stop;
  Report report;
  std::thread running([&] { report = runWith({.approved = true}, stop.get_token()); });
  ASSERT_TRUE(gitlab.waitForStalled(1));
  const pid_t child = glab.calls().back().pid;
  stop.request_stop();
  running.join();
  EXPECT_NE(::kill(child, 0), 0);
  EXPECT_EQ(report.issue, 0);
  EXPECT_TRUE(report.written.empty());
  EXPECT_EQ(snapshot(clone), before);
  EXPECT_NE(report.status(), Status::passed);
}

TEST_F(InitRun, AStopBeforeTheRunWritesNothing) {
  const auto before = snapshot(clone);
  std::stop_source stop;
  stop.request_stop();
  const Report report = runWith({.approved = true}, stop.get_token());
  EXPECT_EQ(report.issue, 0);
  EXPECT_TRUE(report.written.empty());
  EXPECT_EQ(snapshot(clone), before);
}

}  // namespace
}  // namespace quv::workflow
