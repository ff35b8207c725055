#include "core/composer/shell_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quv::shell_line {
namespace {

TEST(ShellLine, LinesAndCommands) {
  struct Case {
    std::string line;
    std::optional<std::string> command;
  };
  const std::vector<Case> cases = {
      {"!ls -la", "ls -la"},
      {"!   ", ""},
      {"!", ""},
      {"! \n git status \n", "git status"},
      {"!1", std::nullopt},
      {"!9 lives", std::nullopt},
      {"!1\u0308", "1\u0308"},  // a digit with a combining mark is another character: a shell line
      {" !ls", std::nullopt},
      {"ls", std::nullopt},
      {"", std::nullopt},
      {"！ls", std::nullopt},  // a full-width exclamation mark is no "!"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(command(c.line), c.command) << c.line;
    EXPECT_EQ(isShell(c.line), c.command.has_value()) << c.line;
  }
}

TEST(ShellLineReport, MessageAndParseRoundTrip) {
  EXPECT_EQ(
      message("pwd", "/tmp"),
      "I ran the following shell command:\n```sh\npwd\n```\n\nThis produced the following result:\n```\n/tmp\n```");
  for (const auto& [command, output] : std::vector<std::pair<std::string, std::string>>{
           {"pwd", "/tmp"}, {"ls\n -la", ""}, {"", "a\n\nb\n"}, {"echo '```'", "```\n```"}}) {
    EXPECT_EQ(parse(message(command, output)), (Report{command, output})) << command;
  }
}

TEST(ShellLineReport, TextsThatAreNoReport) {
  const std::string head(reportHead), middle(reportMiddle), tail(reportTail);
  const std::vector<std::string> texts = {
      "ls",
      head + "ls" + tail,                                         // no middle
      head + "ls" + middle + "out",                               // no tail
      " " + message("ls", "x"),                                   // something before the head
      head + "ls" + middle.substr(0, middle.size() - 1) + "```",  // the middle would reach into the tail
  };
  for (const std::string& text : texts) EXPECT_EQ(parse(text), std::nullopt) << text;
  // The middle and the tail overlap: "\n```\n" ends the middle and begins the tail.
  EXPECT_EQ(parse(head + "ls" + middle.substr(0, middle.size() - 1)), std::nullopt);
}

}  // namespace
}  // namespace quv::shell_line
