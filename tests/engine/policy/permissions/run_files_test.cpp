// The files other tools run code from are one table (protected_files), read by the gate and the sandbox:
// every name the gate protected before still asks, the names added for make, cmake, meson, just, rake,
// bundler, docker, CI runners, pytest, python start-up, npm, shells, debuggers, clangd and direnv ask too,
// in any folder of the project and any letter case, through a file tool or a shell command.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>

#include "engine/foundation/protected_files.h"
#include "engine/policy/permissions/permission_gate.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using Kind = PermissionDecision::Kind;

const std::vector<std::string> kEarlierFiles = {
    "HEAD", "commondir", "gitdir", "packed-refs", "AGENTS.md", "QUV.md", "CLAUDE.md", "GEMINI.md", "QWEN.md",
    "build.rs", "Cargo.toml", "build.gradle", "build.gradle.kts", "settings.gradle", "settings.gradle.kts",
    "gradle.properties", "gradlew", "gradlew.bat", "pom.xml", "package.json", "tsconfig.json", "jsconfig.json",
    "setup.py", "pyproject.toml", "go.work", ".envrc", ".pre-commit-config.yaml", "lefthook.yml", "lefthook.yaml",
    ".lefthook.yml", ".lefthook.yaml", ".gitmodules", ".gitconfig", ".mcp.json", ".mise.toml", "mise.toml",
    ".tool-versions", "rust-toolchain", "rust-toolchain.toml", "config.worktree", ".pnp.cjs", ".pnp.js",
    ".pnp.loader.mjs", ".yarnrc.yml", ".yarnrc", "mypy.ini", ".mypy.ini", ".pylintrc", "pylintrc", "setup.cfg",
    "tox.ini", "rust-analyzer.toml", ".rust-analyzer.toml"};
const std::vector<std::string> kEarlierFolders = {
    ".claude", ".codex", ".qwen", ".gemini", ".cursor", ".vscode", ".idea", ".husky", ".githooks",
    ".devcontainer", ".zed", ".windsurf", ".kiro", ".continue", ".amazonq", ".cargo", ".mvn", "gradle",
    "node_modules", ".venv", "venv", "buildSrc", "build-logic", ".yarn", ".pnp"};
const std::vector<std::string> kAdded = {
    "Makefile", "makefile", "GNUmakefile", "CMakeLists.txt", "meson.build", "justfile", "Rakefile", "Gemfile",
    "Dockerfile", ".github/workflows/ci.yml", ".github/workflows", ".gitlab-ci.yml", "conftest.py",
    "sitecustomize.py", ".npmrc", ".bashrc", ".profile", ".gdbinit", ".lldbinit", ".clangd", ".direnv/python/bin/x"};

class RunFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::canonical(tmp.path());
    fs::create_directories(root / "w/sub");
    auto made = PermissionGate::make(PermissionMode::defaultMode, {{"Bash(tee:*)", "Edit(*)", "Write(**)"}, {}, {}}, {},
                                     (root / "w").string(), (root / "h").string());
    ASSERT_TRUE(made.has_value());
    gate = *made;
  }
  test::TempDir tmp;
  fs::path root;
  PermissionGate gate;
};

TEST_F(RunFiles, EveryNameAsksInAnyFolderThroughFileToolsAndShellWrites) {
  const PermissionDecision plant{Kind::ask,
                                 "writes a file other tools run code from (hooks, editor or agent settings, build "
                                 "scripts); always asks",
                                 PermissionDecision::Source::plant};
  std::vector<std::string> all = kEarlierFiles;
  for (const auto& folder : kEarlierFolders) all.push_back(folder + "/x");
  all.insert(all.end(), kAdded.begin(), kAdded.end());
  for (const auto& name : all) {
    for (const std::string& path : {name, "sub/" + name}) {
      SCOPED_TRACE(path);
      EXPECT_TRUE(gate.paths().plantPath(path));
      EXPECT_EQ(gate.evaluate("Edit", JSONObject{{"file_path", path}}, false, false), plant);
      EXPECT_EQ(gate.evaluate("Bash", JSONObject{{"command", "tee '" + path + "'"}}, false, false), plant);
    }
  }
  for (const char* upper : {"MAKEFILE", "cmakelists.TXT", ".GitHub/Workflows/a.yml", ".BASHRC"}) {
    EXPECT_TRUE(gate.paths().plantPath(upper)) << upper;
  }
  for (const char* plain : {"src/make.c", "Makefile.md", ".github/other.yml", "docs/profile", "bashrc", "workflows/a"}) {
    EXPECT_FALSE(gate.paths().plantPath(plain)) << plain;
    EXPECT_EQ(gate.evaluate("Bash", JSONObject{{"command", std::string("tee ") + plain}}, false, false).kind, Kind::allow)
        << plain;
  }
}

TEST(RunFileTable, GroupsNameTheirToolAndTheirEntries) {
  for (const auto& group : protected_files::runFileGroups()) {
    EXPECT_FALSE(group.tool.empty());
    EXPECT_FALSE(group.files.empty() && group.folders.empty() && group.paths.empty()) << group.tool;
    for (const auto& names : {group.files, group.folders}) {
      for (std::string_view name : names) EXPECT_EQ(name.find('/'), std::string_view::npos) << name;
    }
    for (std::string_view path : group.paths) {
      EXPECT_NE(path.find('/'), std::string_view::npos) << path;
      EXPECT_NE(path.front(), '/') << path;
      EXPECT_NE(path.back(), '/') << path;
    }
  }
}

// The files the workflow's gates trust (the project record, the seal and pack files, the initialization
// record, the bootstrap entry, the CI job, the issue templates, the label policy) ask before any write in
// every mode but bypassPermissions, through Write, Edit and a shell command, allow rules notwithstanding;
// in auto mode the ask is the gate's own, which no classifier answers.
TEST(WorkflowGateFiles, EveryToolAsksInEveryModeButBypass) {
  test::TempDir tmp;
  const fs::path root = fs::canonical(tmp.path());
  fs::create_directories(root / "w");
  const std::vector<std::string> guarded = {
      ".quv/workflow.json", ".agent-workflow/project.yaml", ".agent-workflow/lock.yaml",
      ".agent-workflow/registry/taxonomy.yaml", ".agent-workflow/schemas/issue-contract-v1.3.0.schema.json",
      ".agent-workflow/rules/issue-authoring-rules.json", ".agent-workflow", "PROJECT-INITIALIZATION.md",
      "BOOTSTRAP.md", ".gitlab/ci/workflow.yml", ".gitlab/issue_templates/bug.md", ".gitlab/issue_templates",
      ".gitlab/label-projection-project-policy.json", "projects/a/BOOTSTRAP.md", "projects/a/.quv/workflow.json",
      "projects/a/.agent-workflow/lock.yaml", "bootstrap.md", ".GitLab/CI/Workflow.yml", ".Agent-Workflow/Lock.yaml"};
  const std::vector<std::string> plain = {
      "workflow.json", ".quv/workflow.json.md", "docs/BOOTSTRAP.md.txt", ".gitlab/ci/other.yml", ".gitlab/ci.yml",
      ".gitlab/merge_request_templates/a.md", ".agent-workflow-notes", "issue_templates/a.md", "ci/workflow.yml"};
  const std::vector<std::pair<std::string, std::function<JSONObject(const std::string&)>>> calls = {
      {"Write", [](const std::string& p) { return JSONObject{{"file_path", p}, {"content", "x"}}; }},
      {"Edit",
       [](const std::string& p) { return JSONObject{{"file_path", p}, {"old_string", "a"}, {"new_string", "b"}}; }},
      {"Bash", [](const std::string& p) { return JSONObject{{"command", "tee '" + p + "' < /dev/null"}}; }},
      {"Bash", [](const std::string& p) { return JSONObject{{"command", "echo sealed > " + p}}; }},
      {"Bash", [](const std::string& p) { return JSONObject{{"command", "cp /dev/null ./" + p}}; }},
  };
  const PermissionRules rules{{"Bash(tee:*)", "Bash(echo:*)", "Bash(cp:*)", "Edit(**)", "Write(**)"}, {}, {}};
  for (PermissionMode mode : {PermissionMode::defaultMode, PermissionMode::acceptEdits, PermissionMode::autoMode,
                              PermissionMode::plan, PermissionMode::bypassPermissions}) {
    auto gate = PermissionGate::make(mode, rules, {}, (root / "w").string(), (root / "h").string());
    ASSERT_TRUE(gate.has_value());
    for (const auto& [tool, input] : calls) {
      for (const std::string& path : guarded) {
        SCOPED_TRACE(std::string(permission_mode::rawValue(mode)) + " " + tool + " " + path);
        const PermissionDecision decision = gate->evaluate(tool, input(path), false, false);
        if (mode == PermissionMode::bypassPermissions) {
          EXPECT_EQ(decision.kind, Kind::allow);
        } else if (mode == PermissionMode::plan) {
          EXPECT_EQ(decision.kind, Kind::deny);
        } else {
          EXPECT_EQ(decision.kind, Kind::ask);
          EXPECT_EQ(decision.source, PermissionDecision::Source::plant);
        }
      }
      for (const std::string& path : plain) {
        SCOPED_TRACE(std::string(permission_mode::rawValue(mode)) + " " + tool + " " + path);
        const PermissionDecision decision = gate->evaluate(tool, input(path), false, false);
        EXPECT_NE(decision.source, PermissionDecision::Source::plant) << decision.reason;
        EXPECT_NE(decision.source, PermissionDecision::Source::protectedPath) << decision.reason;
      }
    }
  }
}

}  // namespace
}  // namespace quv
