/*
 * Holds the constant tables of file and folder names to protect, and the name comparison that goes
 * with them. Small arrays list names by tool; kGroups binds them into groups, each with one flag
 * that says whether the shell sandbox keeps its entries read-only. The two lists for git folders
 * and worktrees stand apart from the groups, because their entries are relative to such a folder.
 * The accessors hand out views of these arrays, which are constant and need no setup.
 */
#include "engine/foundation/protected_files.h"

#include <algorithm>
#include <array>

namespace quv::protected_files {
namespace {

using Names = std::span<const std::string_view>;

// Entries with a slash are paths below the git folder, not single names: "info/attributes" is the
// file attributes in info.
constexpr std::array<std::string_view, 6> kGitFolderFiles{
    "config", "config.worktree", "commondir", "info/attributes", "objects/info/alternates", "gitdir"};
// The entries of the list above that do not lie in a subfolder.
constexpr std::array<std::string_view, 4> kGitWorktreeFiles{"config", "config.worktree", "commondir", "gitdir"};

// The files of a git folder, met outside one (a work tree can hold a stray copy that a tool takes for one).
constexpr std::array<std::string_view, 6> kGitFiles{"HEAD", "commondir", "gitdir", "packed-refs", "config.worktree",
                                                    ".gitmodules"};
// Separate from kGitFiles because the flag belongs to a whole group: the sandbox keeps this one
// read-only, but not kGitFiles.
constexpr std::array<std::string_view, 1> kGitConfigFiles{".gitconfig"};
constexpr std::array<std::string_view, 6> kAgentFiles{"AGENTS.md", "QUV.md", "CLAUDE.md", "GEMINI.md", "QWEN.md",
                                                      ".mcp.json"};
constexpr std::array<std::string_view, 9> kAgentFolders{".claude", ".codex",    ".qwen",     ".gemini", ".cursor",
                                                        ".windsurf", ".kiro", ".continue", ".amazonq"};
constexpr std::array<std::string_view, 4> kEditorFolders{".vscode", ".idea", ".zed", ".devcontainer"};
constexpr std::array<std::string_view, 1> kEditorFiles{".clangd"};
constexpr std::array<std::string_view, 2> kHookFolders{".husky", ".githooks"};
// Each spelling has its own entry, as names are compared whole and not as patterns.
constexpr std::array<std::string_view, 5> kHookFiles{".pre-commit-config.yaml", "lefthook.yml", "lefthook.yaml",
                                                     ".lefthook.yml", ".lefthook.yaml"};
constexpr std::array<std::string_view, 1> kDirenvFiles{".envrc"};
constexpr std::array<std::string_view, 6> kRustFiles{"build.rs",          "Cargo.toml",         "rust-toolchain",
                                                     "rust-toolchain.toml", "rust-analyzer.toml", ".rust-analyzer.toml"};
constexpr std::array<std::string_view, 1> kRustFolders{".cargo"};
constexpr std::array<std::string_view, 8> kJvmFiles{"build.gradle",        "build.gradle.kts", "settings.gradle",
                                                    "settings.gradle.kts", "gradle.properties", "gradlew",
                                                    "gradlew.bat",         "pom.xml"};
constexpr std::array<std::string_view, 4> kJvmFolders{".mvn", "gradle", "buildSrc", "build-logic"};
constexpr std::array<std::string_view, 9> kNodeFiles{"package.json", "tsconfig.json",    "jsconfig.json", ".pnp.cjs",
                                                     ".pnp.js",      ".pnp.loader.mjs", ".yarnrc.yml",   ".yarnrc",
                                                     ".npmrc"};
// Everything below a folder entry counts, so one name stands for all installed packages. The
// group's flag is false, as an install has to fill these folders.
constexpr std::array<std::string_view, 3> kNodeFolders{"node_modules", ".yarn", ".pnp"};
constexpr std::array<std::string_view, 10> kPythonFiles{"setup.py",  "pyproject.toml", "mypy.ini",  ".mypy.ini",
                                                        ".pylintrc", "pylintrc",       "setup.cfg", "tox.ini",
                                                        "conftest.py", "sitecustomize.py"};
constexpr std::array<std::string_view, 2> kPythonFolders{".venv", "venv"};
constexpr std::array<std::string_view, 1> kGoFiles{"go.work"};
constexpr std::array<std::string_view, 3> kVersionFiles{".mise.toml", "mise.toml", ".tool-versions"};
constexpr std::array<std::string_view, 7> kBuildFiles{"Makefile",  "GNUmakefile", "CMakeLists.txt", "meson.build",
                                                      "justfile",  "Rakefile",    "Dockerfile"};
constexpr std::array<std::string_view, 1> kRubyFiles{"Gemfile"};
constexpr std::array<std::string_view, 1> kCIFiles{".gitlab-ci.yml"};
// Two names joined by a slash fit neither files nor folders, which hold single names, so this goes
// in paths.
constexpr std::array<std::string_view, 1> kCIPaths{".github/workflows"};
constexpr std::array<std::string_view, 2> kShellFiles{".bashrc", ".profile"};
constexpr std::array<std::string_view, 2> kDebuggerFiles{".gdbinit", ".lldbinit"};
// Apart from .envrc because of the flag: layouts write in this folder, while .envrc is kept
// read-only.
constexpr std::array<std::string_view, 1> kDirenvFolders{".direnv"};
constexpr std::array<std::string_view, 2> kWorkflowFiles{workflow::initializationRecord, workflow::bootstrapEntry};
// workflow::sealBinding and workflow::sealLock need no entries of their own, since both lie below
// this folder.
constexpr std::array<std::string_view, 1> kWorkflowFolders{workflow::packFolder};
constexpr std::array<std::string_view, 4> kWorkflowPaths{workflow::record, workflow::ciJob, workflow::issueTemplates,
                                                         workflow::labelPolicy};

// Fields go in the order tool, files, folders, paths, sandboxKeeps. The spans point into the
// arrays above, which therefore must have static lifetime. The size is written out: one more row
// needs 20, or the table does not compile, while a size above the number of rows would silently
// add empty groups.
constexpr std::array<RunFileGroup, 19> kGroups{{
    {"git", kGitFiles, {}, {}, false},
    {"git (a project's own configuration)", kGitConfigFiles, {}, {}, true},
    {"coding agents", kAgentFiles, kAgentFolders, {}, true},
    {"editors and language servers", kEditorFiles, kEditorFolders, {}, true},
    {"git hook managers (husky, lefthook, pre-commit)", kHookFiles, kHookFolders, {}, true},
    {"direnv", kDirenvFiles, {}, {}, true},
    {"direnv (the folder its layouts fill)", {}, kDirenvFolders, {}, false},
    {"CI runners", kCIFiles, {}, kCIPaths, true},
    {"shells started in the project", kShellFiles, {}, {}, true},
    {"gdb and lldb", kDebuggerFiles, {}, {}, true},
    {"cargo and rust-analyzer", kRustFiles, kRustFolders, {}, false},
    {"gradle and maven", kJvmFiles, kJvmFolders, {}, false},
    {"npm, yarn and tsc", kNodeFiles, kNodeFolders, {}, false},
    {"python, pip, pytest, mypy, pylint and tox", kPythonFiles, kPythonFolders, {}, false},
    {"go", kGoFiles, {}, {}, false},
    {"mise and asdf", kVersionFiles, {}, {}, false},
    {"make, cmake, meson, just, rake and docker", kBuildFiles, {}, {}, false},
    {"bundler", kRubyFiles, {}, {}, false},
    // Kept writable for the shell: git's checkouts and merges rewrite them in a workflow project.
    {"the workflow's gates and its CI job", kWorkflowFiles, kWorkflowFolders, kWorkflowPaths, false},
}};

}  // namespace

std::span<const std::string_view> gitFolderFiles() { return kGitFolderFiles; }
std::span<const std::string_view> gitWorktreeFiles() { return kGitWorktreeFiles; }
std::span<const RunFileGroup> runFileGroups() { return kGroups; }

bool sameName(std::string_view tableName, std::string_view name) {
  // Only A to Z change, whatever the locale; other bytes, such as those of UTF-8 letters, must be
  // equal as they are. "Makefile" and "MAKEFILE" are the same name, "É" and "é" are not.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // The sizes are compared first, because std::equal reads as many characters of name as tableName
  // has.
  return tableName.size() == name.size() &&
         std::equal(tableName.begin(), tableName.end(), name.begin(),
                    [&](char a, char b) { return lower(a) == lower(b); });
}

}  // namespace quv::protected_files
