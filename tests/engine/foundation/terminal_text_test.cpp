#include "engine/foundation/terminal_text.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace quv::terminal_text {
namespace {

TEST(TerminalText, ScreenTable) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"\n\n\n", "\n\n\n"},
      {"plain text", "plain text"},
      // Redrawn progress: the later version wins where it reaches, the earlier tail stays visible.
      {"progress 10%\rprogress 100%", "progress 100%"},
      {"downloading 100%\rdone", "doneloading 100%"},
      {"abc\bd", "abd"},
      {"a\b\b\bb", "b"},
      {"\x1b[1;31mred\x1b[0m plain", "red plain"},
      {"\x1b]0;window title\x07" "after", "after"},
      {"\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", "link"},
      {"\x1b(Bcharset", "charset"},
      {"\x1b" "7saved\x1b" "8", "saved"},
      {"\x1bPdevice control\x1b\\shown", "shown"},
      {"ab\x1b[12;3", "ab"},
      {"cut\x1b", "cut"},
      {"before\xc2\x9b" "1mafter", "beforeafter"},
      {"shown\xc2\x9b" "123", "shown"},
      {"a\r\nb\r\n", "a\nb\n"},
      {"abc\r\nx", "abc\nx"},  // the new line starts at column 0 and overwrites nothing
      {"line\r\nnext\r", "line\nnext"},
      {"   \t \nx", "\nx"},
      {"a\tb\t\t", "a\tb"},
      {"trailing \xe3\x80\x80\xe2\x80\xa8", "trailing"},  // ideographic space and line separator
      {"bell\x07 and\x01 nul\x7f", "bell and nul"},
      // A base letter with its combining mark is one column.
      {"cafe\xcc\x81!\b?", "cafe\xcc\x81?"},
      {"\xed\x95\x9c\xea\xb8\x80\r\xea\xb0\x80", "\xea\xb0\x80\xea\xb8\x80"},
      {"\r\r\nz", "\nz"},
  };
  for (const auto& [raw, shown] : cases) EXPECT_EQ(plain(raw), shown) << raw;
}

TEST(TerminalText, BrokenUTF8ShowsReplacementCharacters) {
  EXPECT_EQ(plain("ok\xe2\x82"), "ok\xef\xbf\xbd");
}

TEST(TerminalText, LargeOutputStaysLinear) {
  std::string raw;
  for (int i = 0; i < 20000; ++i) raw += "\x1b[32mline " + std::to_string(i) + " 한글\x1b[0m\r\n";
  const std::string shown = plain(raw);
  EXPECT_EQ(shown.substr(0, 13), "line 0 한글");
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 20000);
}

}  // namespace
}  // namespace quv::terminal_text
