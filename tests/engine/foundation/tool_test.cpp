/*
 * Checks the small value types and helpers that tools are built on: path resolution and defaults
 * in ToolContext, ToolOutput, approval requests and decisions, sandbox policy texts, and
 * WriteTarget. Most tests compare plain values, but path resolution depends on HOME and the user
 * database, and WriteTarget reads real files in a temporary folder.
 */
#include "engine/foundation/tool.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/foundation/approval.h"
#include "engine/foundation/sandbox_policy.h"
#include "engine/foundation/write_target.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

// Sets HOME for one test and puts the old value back.
class ScopedHome {
 public:
  explicit ScopedHome(const char* value) {
    // The value is copied into a string because setenv may invalidate the pointer that getenv
    // returned.
    if (const char* old = std::getenv("HOME")) old_ = old;
    ::setenv("HOME", value, 1);
  }
  ~ScopedHome() {
    // A HOME that was unset before is unset again, since an empty HOME is a different state from a
    // missing one.
    if (old_)
      ::setenv("HOME", old_->c_str(), 1);
    else
      ::unsetenv("HOME");
  }

 private:
  std::optional<std::string> old_;
};

TEST(ToolContext, ResolvesPathsAgainstTheWorkingFolder) {
  ScopedHome home("/home/tester");
  ToolContext context;
  context.cwd = "/work/p";
  // A tilde is expanded at the start of the path and nowhere else, and an unknown user's "~name"
  // stays an ordinary name under cwd. Surplus ".." steps stop at the root, and a trailing slash is
  // dropped: "./a/./b/../c/" gives /work/p/a/c.
  const std::pair<const char*, const char*> cases[] = {
      {"src/main.c", "/work/p/src/main.c"},
      {"../x", "/work/x"},
      {"/etc/hosts", "/etc/hosts"},
      {"", "/work/p"},
      {".", "/work/p"},
      {"./a/./b/../c/", "/work/p/a/c"},
      {"../../../..", "/"},
      {"/a//b/../../..", "/"},
      {"~/notes", "/home/tester/notes"},
      {"~", "/home/tester"},
      {"x/~/y", "/work/p/x/~/y"},
      {"~no-such-user-here/z", "/work/p/~no-such-user-here/z"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(context.resolve(input), expected) << input;

  // "~name" is that user's home folder.
  struct passwd* root = ::getpwuid(0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(context.resolve(std::string("~") + root->pw_name + "/f"), std::filesystem::path(root->pw_dir) / "f");
}

TEST(ToolContext, DefaultsNeverDenyAndAttachNothing) {
  ToolContext context;
  EXPECT_FALSE(context.readDenied("/etc/shadow"));
  EXPECT_EQ(context.attachedImage(1), std::nullopt);
  EXPECT_EQ(context.webFetchPrivate, WebFetchPrivatePolicy::none);
  EXPECT_EQ(context.writeTarget, std::nullopt);
}

TEST(ToolOutput, ErrorOutputsCarryTheFlagAndNoImages) {
  ToolOutput failed = ToolOutput::error("no such file");
  EXPECT_TRUE(failed.isError);
  EXPECT_TRUE(failed.images.empty());
  EXPECT_EQ(failed.content, "no such file");
  // Equality includes the error flag, so the same text without it is another output.
  EXPECT_NE(failed, (ToolOutput{"no such file", false, {}}));
  EXPECT_NE((ToolOutput{"x", false, {PreparedImage{"image/png", "AA", 1, 1}}}),
            (ToolOutput{"x", false, {PreparedImage{"image/png", "AA", 1, 2}}}));
}

TEST(Approvals, RuleScopesAndEquality) {
  EXPECT_EQ(ruleScopeFromText("project"), RuleScope::project);
  EXPECT_EQ(ruleScopeFromText("user"), RuleScope::user);
  EXPECT_EQ(ruleScopeFromText("Project"), std::nullopt);
  for (RuleScope scope : allRuleScopes) EXPECT_EQ(ruleScopeFromText(ruleScopeText(scope)), scope);

  ToolApprovalRequest a{"t1", "Bash", JSONObject{{"command", "make"}}, "asks", "Bash(make:*)", "Bash(make:*)"};
  ToolApprovalRequest b = a;
  EXPECT_EQ(a, b);
  // The two requests now differ in the optional persistRule alone, which is enough to make them
  // unequal.
  b.persistRule.reset();
  EXPECT_NE(a, b);

  EXPECT_NE(ApprovalDecision::allowForSession("Bash(make:*)"), ApprovalDecision::allowForSession(std::nullopt));
  EXPECT_NE(ApprovalDecision::allowAlways(RuleScope::project), ApprovalDecision::allowAlways(RuleScope::user));
  EXPECT_EQ(ApprovalDecision::deny("no"), ApprovalDecision::deny("no"));
  // A denial with an empty reason must still not compare equal to a permission.
  EXPECT_NE(ApprovalDecision::allowOnce(), ApprovalDecision::deny(""));
}

TEST(SandboxPolicy, TextsReadBackExactly) {
  for (SandboxPolicy p : {SandboxPolicy::off, SandboxPolicy::readOnly, SandboxPolicy::workspaceWrite}) {
    EXPECT_EQ(sandboxPolicyFromText(sandboxPolicyText(p)), p);
  }
  EXPECT_EQ(sandboxPolicyText(SandboxPolicy::workspaceWrite), "workspaceWrite");
  // A text that is not an exact spelling gives nullopt, not some fallback policy.
  EXPECT_EQ(sandboxPolicyFromText("readonly"), std::nullopt);
}

TEST(WriteTarget, CountsHardLinksWithoutFollowingALastLink) {
  test::TempDir dir;
  std::filesystem::path file = dir.write("a.txt", "x");
  EXPECT_EQ(WriteTarget::of(file.string()), (WriteTarget{file.string(), 1}));
  std::filesystem::create_hard_link(file, dir.path() / "b.txt");
  EXPECT_EQ(WriteTarget::of(file.string()).links, 2u);
  std::filesystem::create_symlink(file, dir.path() / "link");
  // The file has two links by now, so a count of 1 proves that the symbolic link was not followed.
  EXPECT_EQ(WriteTarget::of((dir.path() / "link").string()).links, 1u);  // the link itself
  // A missing path is reported as zero links and does not throw.
  EXPECT_EQ(WriteTarget::of((dir.path() / "missing").string()).links, 0u);
}

}  // namespace
}  // namespace quv
