// The choice of the user's shell that every launcher shares: SHELL, then the account's shell, each only
// when absolute and executable, else /bin/bash.
#include "engine/proc/login_shell.h"

#include <gtest/gtest.h>

namespace quv::login_shell {
namespace {

TEST(LoginShell, Choice) {
  const auto only = [](std::string allowed) { return [allowed](const std::string& p) { return p == allowed; }; };
  struct Case {
    Environment env;
    std::optional<std::string> account;
    std::string executable;
    std::string chosen;
  };
  const Case cases[] = {
      {{{"SHELL", "/usr/bin/fish"}}, "/bin/sh", "/usr/bin/fish", "/usr/bin/fish"},
      {{{"SHELL", "/usr/bin/fish"}}, "/bin/sh", "/bin/sh", "/bin/sh"},
      {{{"SHELL", ""}}, "/bin/zsh", "/bin/zsh", "/bin/zsh"},
      {{{"SHELL", "zsh"}}, std::nullopt, "zsh", "/bin/bash"},
      {{}, "bin/sh", "bin/sh", "/bin/bash"},
      {{}, std::nullopt, "/bin/sh", "/bin/bash"},
  };
  for (const Case& c : cases) EXPECT_EQ(shell(c.env, c.account, only(c.executable)), c.chosen) << c.chosen;
  // With the real file checks: a folder is not a shell.
  EXPECT_EQ(shell({{"SHELL", "/tmp"}}, "/bin/sh"), "/bin/sh");
  EXPECT_TRUE(isExecutableFile("/bin/sh"));
  EXPECT_FALSE(isExecutableFile("/tmp"));
  EXPECT_FALSE(isExecutableFile("/etc/passwd"));
  EXPECT_TRUE(accountShell().has_value());
}

}  // namespace
}  // namespace quv::login_shell
