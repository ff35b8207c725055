// The files other tools run code from are one table (protected_files), read by the gate and the sandbox:
// every name the gate protected before still asks, the names added for make, cmake, meson, just, rake,
// bundler, docker, CI runners, pytest, python start-up, npm, shells, debuggers, clangd and direnv ask too,
// in any folder of the project and any letter case, through a file tool or a shell command.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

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

TEST(RunFileTable, GroupsNameTheirToolAndLowerCaseNames) {
  for (const auto& group : protected_files::runFileGroups()) {
    EXPECT_FALSE(group.tool.empty());
    EXPECT_FALSE(group.files.empty() && group.folders.empty() && group.paths.empty()) << group.tool;
    for (const auto& names : {group.files, group.folders, group.paths}) {
      for (std::string_view name : names) {
        EXPECT_TRUE(std::none_of(name.begin(), name.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)); }))
            << name;
      }
    }
  }
}

}  // namespace
}  // namespace quv
