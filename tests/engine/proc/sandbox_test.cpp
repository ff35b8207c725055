#include "engine/proc/sandbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace quv {
namespace {

using ::testing::ElementsAre;

std::vector<std::string> slice(const std::vector<std::string>& args, std::size_t from, std::size_t count) {
  return {args.begin() + static_cast<long>(from), args.begin() + static_cast<long>(from + count)};
}

// Index of the first occurrence of the three arguments `how path path`, or npos.
std::size_t findBind(const std::vector<std::string>& args, std::string_view how, const std::string& path) {
  for (std::size_t i = 0; i + 2 < args.size(); ++i) {
    if (args[i] == how && args[i + 1] == path && args[i + 2] == path) return i;
  }
  return std::string::npos;
}

TEST(SandboxTest, PathForms) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.path() / "real");
  std::filesystem::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  std::string real = std::filesystem::canonical(dir.path() / "real").string();
  std::string link = dir.path().string() + "/link";

  EXPECT_THAT(sandbox::paths("/"), ElementsAre("/"));
  EXPECT_THAT(sandbox::paths("///"), ElementsAre("/"));
  EXPECT_THAT(sandbox::paths(real + "/"), ElementsAre(real));
  EXPECT_THAT(sandbox::paths(link + "//"), ElementsAre(link, real));
  EXPECT_THAT(sandbox::paths("/nonexistent/x/"), ElementsAre("/nonexistent/x"));

  EXPECT_THAT(sandbox::quvPaths("/"), ElementsAre("/.quv"));
  std::filesystem::create_directory(dir.path() / "real/.quv");
  EXPECT_THAT(sandbox::quvPaths(link), ElementsAre(link + "/.quv", real + "/.quv"));
}

TEST(SandboxTest, ProfileBindsByPolicy) {
  test::TempDir work;
  test::TempDir tmp;
  std::string w = std::filesystem::canonical(work.path()).string();
  std::string t = std::filesystem::canonical(tmp.path()).string();
  std::filesystem::create_directories(work.path() / ".git/hooks");
  work.write(".git/config", "");
  work.write(".quv/config.json", "{}");

  auto readOnly = sandbox::profile(w, t + "/", SandboxPolicy::readOnly).args;
  EXPECT_THAT(slice(readOnly, 0, 7), ElementsAre("--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc"));
  EXPECT_NE(findBind(readOnly, "--bind", t), std::string::npos);
  EXPECT_EQ(findBind(readOnly, "--bind", w), std::string::npos);
  EXPECT_NE(findBind(readOnly, "--ro-bind", w + "/.git"), std::string::npos);
  EXPECT_THAT(slice(readOnly, readOnly.size() - 6, 6),
              ElementsAre("--setenv", "TMPDIR", t, "--unshare-pid", "--die-with-parent", "--new-session"));

  auto writable = sandbox::profile(w, t, SandboxPolicy::workspaceWrite).args;
  auto workBind = findBind(writable, "--bind", w);
  auto gitBind = findBind(writable, "--bind", w + "/.git");
  ASSERT_NE(workBind, std::string::npos);
  ASSERT_NE(gitBind, std::string::npos);
  for (const char* name : {"/.quv", "/.git/hooks", "/.git/config"}) {
    auto at = findBind(writable, "--ro-bind", w + name);
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_GT(at, workBind) << name;  // later mounts win
  }
  EXPECT_GT(findBind(writable, "--ro-bind", w + "/.git/hooks"), gitBind);
  // A missing commondir is held by a placeholder that names the git folder itself, as no file does.
  const auto placeholders = sandbox::profile(w, t, SandboxPolicy::workspaceWrite).placeholders;
  EXPECT_NE(std::find(placeholders.begin(), placeholders.end(), SandboxPlaceholder{w + "/.git/commondir", false, "."}),
            placeholders.end());
  EXPECT_GT(findBind(writable, "--ro-bind", w + "/.git/commondir"), gitBind);
  EXPECT_EQ(findBind(readOnly, "--ro-bind", w + "/.git/commondir"), std::string::npos);
  EXPECT_TRUE(sandbox::profile(w, t, SandboxPolicy::readOnly).placeholders.empty());
  // Plan mode's profile has no network; the writing one keeps it.
  EXPECT_NE(std::find(readOnly.begin(), readOnly.end(), "--unshare-net"), readOnly.end());
  EXPECT_EQ(std::find(writable.begin(), writable.end(), "--unshare-net"), writable.end());
}

TEST(SandboxTest, MissingProtectedFoldersGetAnEmptyReadOnlyMountWhenWritable) {
  test::TempDir work;
  std::string w = std::filesystem::canonical(work.path()).string();
  std::filesystem::create_directory(work.path() / ".git");
  auto args = sandbox::profile(w, "/nonexistent-tmp", SandboxPolicy::workspaceWrite).args;
  for (const char* name : {"/.quv", "/.git/hooks"}) {
    auto it = std::find(args.begin(), args.end(), w + name);
    ASSERT_NE(it, args.end()) << name;
    EXPECT_EQ(*(it - 1), "--tmpfs");
    EXPECT_EQ(*(it + 1), "--remount-ro");
  }
  auto readOnly = sandbox::profile(w, "/nonexistent-tmp", SandboxPolicy::readOnly).args;
  EXPECT_EQ(std::find(readOnly.begin(), readOnly.end(), "--tmpfs"), readOnly.end());
}

TEST(SandboxTest, ArgumentList) {
  SandboxProfile profile{{"--ro-bind", "/", "/"}};
  EXPECT_THAT(sandbox::argv("/bin/bash", "echo a b; ls", nullptr), ElementsAre("/bin/bash", "-c", "echo a b; ls"));
  EXPECT_THAT(sandbox::argv("/bin/bash", "echo \"q\"", &profile),
              ElementsAre("/usr/bin/bwrap", "--ro-bind", "/", "/", "--", "/bin/bash", "-c", "echo \"q\""));
}

TEST(SandboxTest, PolicyAndStatusTexts) {
  EXPECT_EQ(sandbox::policyForMode("plan"), SandboxPolicy::readOnly);
  EXPECT_EQ(sandbox::policyForMode("bypassPermissions"), SandboxPolicy::off);
  for (const char* mode : {"default", "acceptEdits", "auto"}) {
    EXPECT_EQ(sandbox::policyForMode(mode), SandboxPolicy::workspaceWrite) << mode;
  }
  EXPECT_EQ(sandbox::statusWord(SandboxPolicy::readOnly), "read-only");
  EXPECT_EQ(sandbox::statusWord(SandboxPolicy::workspaceWrite), "workspace-write");

  sandbox::Detection yes{true, ""};
  sandbox::Detection no{false, std::string(sandbox::notFoundReason)};
  EXPECT_EQ(sandbox::statusText("bypassPermissions", no), "off (bypassPermissions)");
  EXPECT_EQ(sandbox::statusText("plan", yes), "read-only");
  EXPECT_EQ(sandbox::statusText("default", yes), "workspace-write");
  EXPECT_EQ(sandbox::statusText("plan", no),
            "read-only \u2014 unavailable: bwrap not found (commands run without OS isolation)");
  EXPECT_EQ(sandbox::unavailableNotice(no), "(sandbox unavailable: bwrap not found \u2014 ran without OS isolation)");
}

TEST(SandboxTest, ViolationNote) {
  const std::string note = "\n[sandbox: possible policy violation in output]";
  for (const char* hit : {"touch: x: Operation not permitted", "OPERATION NOT PERMITTED", "Read-only file system",
                          "read only file system", "bwrap: Can't bind mount", "mv: cannot move '.git': Device or resource busy"}) {
    EXPECT_EQ(sandbox::noteViolation(hit), hit + note) << hit;
  }
  for (const char* miss : {"", "all fine", "permitted operation"}) {
    EXPECT_EQ(sandbox::noteViolation(miss), miss) << miss;
  }
}

}  // namespace
}  // namespace quv
