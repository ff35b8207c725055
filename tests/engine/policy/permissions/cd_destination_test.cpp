// A cd is judged by where bash takes it: options first, then one operand; with none (cd --, cd -L, cd -P,
// cd -e, cd -@ and their clusters) it goes to $HOME, with "-" to $OLDPWD, and both leave the working
// folder. The commands judged read-only run in bash inside bubblewrap and stay in the folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/policy/permissions/permission_gate.h"
#include "engine/proc/key_free_env.h"
#include "support/bwrap_bash.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

TEST(CdDestination, OptionsThenOneOperand) {
  const auto operand = [](std::vector<std::string> words) { return PermissionGate::cdOperand(words); };
  EXPECT_EQ(operand({"cd", "src"}), "src");
  EXPECT_EQ(operand({"cd", "-P", "src"}), "src");
  EXPECT_EQ(operand({"cd", "-LPe@", "--", "-x"}), "-x");
  for (std::vector<std::string> home : {std::vector<std::string>{"cd"}, {"cd", "--"}, {"cd", "-L"}, {"cd", "-P"},
                                        {"cd", "-e"}, {"cd", "-@"}, {"cd", "-Pe"}, {"cd", "-L", "-P", "--"}}) {
    EXPECT_EQ(operand(home), std::nullopt) << home.size();
  }
  EXPECT_EQ(operand({"cd", "-"}), std::nullopt);
  EXPECT_EQ(operand({"cd", "-x"}), std::nullopt);  // an invalid option: cd fails
  EXPECT_EQ(operand({"cd", "a", "b"}), std::nullopt);
  EXPECT_EQ(operand({"cd", ""}), std::nullopt);
}

TEST(CdDestination, CommandsDoNotInheritACdPath) {
  const Environment env = key_free_env::forCommands({{"CDPATH", "/"}, {"PATH", "/usr/bin"}});
  EXPECT_EQ(env.count("CDPATH"), 0u);
}

TEST(CdDestination, TheGateJudgesWhereBashGoes) {
  test::TempDir tmp;
  const fs::path root = fs::canonical(tmp.path());
  fs::create_directories(root / "work/src");
  fs::create_directories(root / "home");
  auto gate = PermissionGate::make(PermissionMode::defaultMode, {}, {}, (root / "work").string(), (root / "home").string());
  ASSERT_TRUE(gate.has_value());
  const std::vector<std::pair<std::string, bool>> cases = {
      {"cd -- && pwd", false}, {"cd -L && pwd", false}, {"cd -P && pwd", false}, {"cd -e && pwd", false},
      {"cd -@ && pwd", false}, {"cd -LP && pwd", false}, {"cd -Pe && pwd", false}, {"cd - && pwd", false},
      {"cd && pwd", false},    {"cd ~ && pwd", false},  {"cd '' && pwd", false}, {"cd -x && pwd", false},
      {"cd -P src && pwd", false},  // as before: a cd of more than two words is not looked into
      {"cd src && pwd", true},       {"cd ./src && pwd", true},  {"cd src/.. && pwd", true},
      {"cd 'src' ; pwd", true},
  };
  test::BwrapOptions options;
  options.scratch = root;
  options.cwd = root / "work";
  options.env = {"PATH=/usr/bin:/bin", "HOME=" + (root / "home").string(), "OLDPWD=" + (root / "home").string()};
  const bool bwrap = test::bwrapWorks();
  for (const auto& [command, readOnly] : cases) {
    SCOPED_TRACE(command);
    EXPECT_EQ(gate->isReadOnlyBash(JSONObject{{"command", command}}), readOnly);
    if (!bwrap) continue;
    // Where bash really goes: inside the working folder exactly when the gate said read-only.
    const auto ran = test::bwrapBash(command, options);
    const bool inside = ran.output.rfind((root / "work").string(), 0) == 0;
    if (readOnly) EXPECT_TRUE(inside) << ran.output;
    if (!readOnly && ran.status == 0 && command.rfind("cd -P src", 0) != 0 && command.rfind("cd ''", 0) != 0) {
      EXPECT_FALSE(inside) << ran.output;
    }
  }
}

}  // namespace
}  // namespace quv
