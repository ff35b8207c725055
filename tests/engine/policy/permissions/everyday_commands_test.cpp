// The refusing rules cost the commands an agent writes every day nothing: under deny Bash(rm:*) and ask
// Bash(git push:*) each of them gets, in every mode, the decision it gets without any rule. Commit messages and
// comments with apostrophes, here-documents, loops, arithmetic, find and xargs, builds and the grammar's
// departures from bash that the reader mends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/policy/permissions/permission_gate.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kEveryday = {
    // Commit messages and comments with apostrophes.
    "git commit -m \"fix: don't crash on empty input\"",
    "git commit -m 'it'\\''s done'",
    "git commit -q -F- <<'EOF'\nfix: don't crash\n\nThe parser's fault; it's fixed.\nEOF",
    "git commit -F - <<EOF\nfix: don't crash ($(date +%F))\nEOF",
    "cat > notes.md <<'EOF'\n# Notes\nDon't forget the tests.\nEOF",
    "# build it, don't test it yet\nmake",
    "ls -la # it's here",
    "grep -rn \"don't\" src # the apostrophes",
    // Loops and arithmetic on numbers.
    "for f in *.c; do echo \"$f\"; done",
    "while read -r line; do echo \"$line\"; done < list.txt",
    "echo $((1 + 2))",
    "x=$((3 * 4)); echo \"$x\"",
    "(( n = 5 * 2 )); echo $n",
    "for ((i = 0; i < 3; i++)); do echo $i; done",
    "[[ 3 -eq 3 ]] && echo same",
    "count=0; for f in src/*; do count=$((count + 1)); done; echo $count",
    // find and xargs.
    "find . -name '*.c' -exec grep -l main {} +",
    "find . -name '*.h' -print0 | xargs -0 grep -n TODO",
    "ls src | xargs grep -l foo",
    "git ls-files '*.cpp' | xargs wc -l",
    // Builds and scripts on disk.
    "mkdir -p build && cd build && cmake .. && make",
    "cmake .. && make -j4",
    "npm test",
    "npm run build",
    "./build.sh",
    "git status && git diff --stat",
    "git log --oneline -5",
    "sed -n '1,5p' README.md",
    // The grammar's departures from bash, mended.
    "cat <<EOF\n  EOF\nnot the end\nEOF",
    "cat <<E\"O\"F\nx\nEOF",
    "cat <<-EOF\n\t$(date)\n\tEOF",
    "cat <<EOF\n`date`\nEOF",
    "time for i in 1 2; do echo $i; done",
    "coproc { sleep 1; }",
    "echo ok && printf '%s\\n' a > out.txt && cat out.txt",
    "cat <<A <<B\na\nA\nb\nB",
    "shopt -s extglob\nls @(a|b).c",
    "for x in a b; { echo \"$x\"; }",
    "echo hi | cat - 2>/dev/null",
    "! ! true",
    "echo a\n\\\necho b",
};

class EverydayCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::canonical(tmp.path());
    fs::create_directories(root / "work");
    fs::create_directories(root / "home");
  }

  PermissionGate gate(PermissionMode mode, bool withRules) const {
    PermissionRules rules;
    if (withRules) {
      rules.deny = {"Bash(rm:*)"};
      rules.ask = {"Bash(git push:*)"};
    }
    auto made = PermissionGate::make(mode, rules, {}, (root / "work").string(), (root / "home").string());
    EXPECT_TRUE(made.has_value());
    return *made;
  }

  test::TempDir tmp;
  fs::path root;
};

TEST_F(EverydayCommands, TheTwoRulesChangeNoAnswer) {
  for (const PermissionMode mode : permission_mode::allCases) {
    const PermissionGate plain = gate(mode, false);
    const PermissionGate ruled = gate(mode, true);
    for (const std::string& command : kEveryday) {
      SCOPED_TRACE(command + " in " + std::string(permission_mode::rawValue(mode)));
      const JSONValue input = JSONObject{{"command", command}};
      const PermissionDecision without = plain.evaluate("Bash", input, false, false);
      const PermissionDecision with = ruled.evaluate("Bash", input, false, false);
      EXPECT_EQ(with.kind, without.kind) << with.reason;
      EXPECT_EQ(with.reason, without.reason);
      EXPECT_EQ(with.source, without.source);
    }
  }
}

}  // namespace
}  // namespace quv
