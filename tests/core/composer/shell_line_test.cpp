#include "core/composer/shell_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quv::shell_line {
namespace {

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
