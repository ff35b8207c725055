#include "engine/foundation/protected_files.h"

#include <array>

namespace quv::protected_files {
namespace {

using Names = std::span<const std::string_view>;

constexpr std::array<std::string_view, 6> kGitFolderFiles{
    "config", "config.worktree", "commondir", "info/attributes", "objects/info/alternates", "gitdir"};
constexpr std::array<std::string_view, 3> kGitWorktreeFiles{"config.worktree", "commondir", "gitdir"};

// The files of a git folder, met outside one (a work tree can hold a stray copy that a tool takes for one).
constexpr std::array<std::string_view, 6> kGitFiles{"head", "commondir", "gitdir", "packed-refs", "config.worktree",
                                                    ".gitmodules"};
constexpr std::array<std::string_view, 1> kGitConfigFiles{".gitconfig"};
constexpr std::array<std::string_view, 6> kAgentFiles{"agents.md", "quv.md", "claude.md", "gemini.md", "qwen.md",
                                                      ".mcp.json"};
constexpr std::array<std::string_view, 9> kAgentFolders{".claude", ".codex",    ".qwen",     ".gemini", ".cursor",
                                                        ".windsurf", ".kiro", ".continue", ".amazonq"};
constexpr std::array<std::string_view, 4> kEditorFolders{".vscode", ".idea", ".zed", ".devcontainer"};
constexpr std::array<std::string_view, 1> kEditorFiles{".clangd"};
constexpr std::array<std::string_view, 2> kHookFolders{".husky", ".githooks"};
constexpr std::array<std::string_view, 5> kHookFiles{".pre-commit-config.yaml", "lefthook.yml", "lefthook.yaml",
                                                     ".lefthook.yml", ".lefthook.yaml"};
constexpr std::array<std::string_view, 1> kDirenvFiles{".envrc"};
constexpr std::array<std::string_view, 6> kRustFiles{"build.rs",          "cargo.toml",         "rust-toolchain",
                                                     "rust-toolchain.toml", "rust-analyzer.toml", ".rust-analyzer.toml"};
constexpr std::array<std::string_view, 1> kRustFolders{".cargo"};
constexpr std::array<std::string_view, 8> kJvmFiles{"build.gradle",        "build.gradle.kts", "settings.gradle",
                                                    "settings.gradle.kts", "gradle.properties", "gradlew",
                                                    "gradlew.bat",         "pom.xml"};
constexpr std::array<std::string_view, 4> kJvmFolders{".mvn", "gradle", "buildsrc", "build-logic"};
constexpr std::array<std::string_view, 9> kNodeFiles{"package.json", "tsconfig.json",    "jsconfig.json", ".pnp.cjs",
                                                     ".pnp.js",      ".pnp.loader.mjs", ".yarnrc.yml",   ".yarnrc",
                                                     ".npmrc"};
constexpr std::array<std::string_view, 3> kNodeFolders{"node_modules", ".yarn", ".pnp"};
constexpr std::array<std::string_view, 10> kPythonFiles{"setup.py",  "pyproject.toml", "mypy.ini",  ".mypy.ini",
                                                        ".pylintrc", "pylintrc",       "setup.cfg", "tox.ini",
                                                        "conftest.py", "sitecustomize.py"};
constexpr std::array<std::string_view, 2> kPythonFolders{".venv", "venv"};
constexpr std::array<std::string_view, 1> kGoFiles{"go.work"};
constexpr std::array<std::string_view, 3> kVersionFiles{".mise.toml", "mise.toml", ".tool-versions"};
constexpr std::array<std::string_view, 7> kBuildFiles{"makefile",  "gnumakefile", "cmakelists.txt", "meson.build",
                                                      "justfile",  "rakefile",    "dockerfile"};
constexpr std::array<std::string_view, 1> kRubyFiles{"gemfile"};
constexpr std::array<std::string_view, 1> kCIFiles{".gitlab-ci.yml"};
constexpr std::array<std::string_view, 1> kCIPaths{".github/workflows"};
constexpr std::array<std::string_view, 2> kShellFiles{".bashrc", ".profile"};
constexpr std::array<std::string_view, 2> kDebuggerFiles{".gdbinit", ".lldbinit"};
constexpr std::array<std::string_view, 1> kDirenvFolders{".direnv"};

constexpr std::array<RunFileGroup, 18> kGroups{{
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
}};

}  // namespace

std::span<const std::string_view> gitFolderFiles() { return kGitFolderFiles; }
std::span<const std::string_view> gitWorktreeFiles() { return kGitWorktreeFiles; }
std::span<const RunFileGroup> runFileGroups() { return kGroups; }

}  // namespace quv::protected_files
