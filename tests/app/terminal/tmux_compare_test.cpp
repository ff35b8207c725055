// The same bytes cat'ed at 80x24 in our pseudo-terminal and in a tmux pane give the same visible text and
// the same scroll-back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "app/terminal/pty_process.h"
#include "app/terminal/terminal_screen.h"
#include "support/app/event_loop.h"
#include "support/temp_dir.h"

namespace quv::app {
namespace {

using namespace std::chrono_literals;

// Lines end in a bare line feed, since the bytes reach both terminals through cat and a
// pseudo-terminal, whose output processing adds the carriage return.
std::string corpus() {
  std::string out;
  for (int i = 0; i < 8; ++i) out += "\x1b[3" + std::to_string(i) + "m16 colour " + std::to_string(i) + "\x1b[0m\n";
  // Seven entries, 0 to 222, 52 columns in all, so this row doesn't wrap.
  for (int i = 0; i < 256; i += 37) out += "\x1b[38;5;" + std::to_string(i) + "m256:" + std::to_string(i) + "\x1b[0m ";
  out += "\n\x1b[38;2;255;128;0;48;2;0;0;80mtrue colour\x1b[0m\n";
  out += "\xed\x95\x9c\xea\xb8\x80 \xed\x85\x8c\xec\x8a\xa4\xed\x8a\xb8 \xe6\xbc\xa2\xe5\xad\x97 \xe3\x81\x8b\xe3\x81\xaa\n";
  out += "e\xcc\x81 a\xcc\x88\xcc\x81 n\xcc\x83o\n";
  // A long wrapped line, wide characters across the margin.
  for (int i = 0; i < 50; ++i) out += "\xea\xb0\x80";
  // Fifty characters of two columns make 100: 40 fill the first row, 10 go on to the next.
  out += "\n";
  // Leaving the alternate screen brings back the main one and its cursor, so this text must show
  // up in neither result.
  out += "\x1b[?1049h\x1b[H\x1b[2Jalternate screen text\x1b[?1049l";
  out += "back on main\n";
  for (int i = 0; i < 30; ++i) out += "line " + std::to_string(i) + "\n";
  // Cursor moves, erase, insert and delete line, a scroll region at the top (lines scrolled out of a region
  // lower down are dropped here and kept by tmux).
  out += "\x1b[5;10Habcdef\x1b[3D\x1b[K\x1b[2;1Hsecond\x1b[1;70Hcorner\x1b[10;1H\x1b[2L\x1b[12;1H\x1b[1M";
  out += "\x1b[1;12r\x1b[12;1H";
  // The cursor starts on the region's bottom row, so each line feed scrolls rows 1 to 12 and
  // pushes the top one into the scroll-back.
  for (int i = 0; i < 5; ++i) out += "region " + std::to_string(i) + "\n";
  out += "\x1b[r\x1b[20;1Hbottom\x1b[J\x1b[21;1Hafter erase\n";
  return out;
}

// Evens out padding: trailing spaces and the empty lines at the end go, empty lines in between
// stay. "a  \n\nb\n\n" becomes "a\n\nb\n".
std::string trimmedLines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// Returns the command's standard output, or an empty string when the pipe can't be opened; the
// exit status is not looked at.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

TEST(TerminalAgainstTmux, SameTextAndScrollback) {
  test::TempDir dir;
  std::filesystem::path file = dir.write("corpus", corpus());

  // Ours.
  TerminalScreen screen(24, 80);
  PtyProcess process;
  process.onOutput = [&](std::string_view bytes) { screen.feed(bytes); };
  PtySpec spec;
  spec.program = "/bin/cat";
  spec.arguments = {file.string()};
  spec.environment = {"TERM=xterm-256color", "LANG=C.UTF-8"};
  ASSERT_TRUE(process.start(spec));
  ASSERT_TRUE(test::pumpUntil([&] { return process.ended(); }, 60s));
  std::string ours;
  // Scroll-back first, then the visible rows: oldest to newest, the order in which capture-pane
  // prints them.
  for (std::size_t i = 0; i < screen.scrollback().size(); ++i) ours += screen.scrollback().text(i) + "\n";
  for (int r = 0; r < screen.rows(); ++r) ours += screen.rowText(r) + "\n";

  // tmux, on a private server.
  std::string socket = (dir.path() / "tmux.sock").string();
  // Without a status line the pane has all 24 rows, and the long history keeps every line of the
  // corpus.
  dir.write("tmux.conf", "set -g status off\nset -g history-limit 10000\n");
  std::string tmux = "env -u TMUX LANG=C.UTF-8 tmux -S '" + socket + "' -f '" + (dir.path() / "tmux.conf").string() + "' ";
  std::filesystem::path marker = dir.path() / "done";
  // The marker appears only once cat has finished; the sleep then keeps the pane alive for the
  // capture.
  run(tmux + "new-session -d -x 80 -y 24 \"cat '" + file.string() + "'; touch '" + marker.string() +
      "'; exec sleep 600\"");
  ASSERT_TRUE(test::pumpUntil([&] { return std::filesystem::exists(marker); }, 60s));
  std::string theirs = run(tmux + "capture-pane -p -S - -E -");
  run(tmux + "kill-server");

  EXPECT_EQ(trimmedLines(ours), trimmedLines(theirs));
}

}  // namespace
}  // namespace quv::app
