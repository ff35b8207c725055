// Search tools on a large real tree (default /usr/include, or the first argument), each next to a
// reference program on the same tree in the same run: Grep against single-threaded ripgrep with the
// same pattern and file-size limit, Glob against find. Line counts may differ a little: Grep searches
// links to files, which ripgrep passes over unless told to follow every link.
#include "best_seconds.h"
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "engine/tools/glob_tool.h"
#include "engine/tools/grep_tool.h"

namespace {

using quv::bench::bestSeconds;

bool hasProgram(const char* name) { return std::system(fmt::format("command -v {} >/dev/null 2>&1", name).c_str()) == 0; }

void shell(const std::string& command) {
  const int rc = std::system(command.c_str());
  if (rc == -1 || (WIFEXITED(rc) && WEXITSTATUS(rc) > 1)) fmt::print(stderr, "command failed: {}\n", command);
}

// Lines of a command's output.
std::size_t outputLines(const std::string& command) {
  std::size_t lines = 0;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    for (int c; (c = std::fgetc(pipe)) != EOF;) lines += c == '\n';
    ::pclose(pipe);
  }
  return lines;
}

// Matching lines in a content-mode answer: each is indented by two spaces.
std::size_t matchedLines(const std::string& content) {
  std::size_t lines = content.starts_with("  ") ? 1 : 0;
  for (std::size_t at = content.find("\n  "); at != std::string::npos; at = content.find("\n  ", at + 1)) ++lines;
  return lines;
}

std::string shellQuoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string tree = argc > 1 ? argv[1] : "/usr/include";
  constexpr int kRounds = 3;
  quv::ToolContext context;
  context.cwd = tree;

  // Warm the page cache so both sides read from memory.
  shell(fmt::format("cat $(find {} -type f -size -1025k 2>/dev/null) >/dev/null 2>&1", shellQuoted(tree)));

  fmt::print("tree: {}\n", tree);
  const bool haveRipgrep = hasProgram("rg");
  if (!haveRipgrep) fmt::print("ripgrep (rg) is not installed: Grep runs without its reference\n");
  // A literal, two patterns with a literal part, and one without any (left to the regular expression
  // engine on every line).
  for (const char* pattern : {"sockaddr_in6", "uint32_t\\s+\\w+;", "\\b[A-Z]{3,}_MAX\\b", "\\b[A-Z]{12,}\\b"}) {
    quv::GrepTool grep;
    std::size_t lines = 0;
    const double ours = bestSeconds(kRounds, [&] {
      const quv::ToolOutput out =
          grep.run(quv::JSONObject{{"pattern", pattern}, {"head_limit", 0}}, context, {});
      lines = matchedLines(out.content);
      benchmark::DoNotOptimize(out);
    });
    fmt::print("Grep {:<24} {:8.4f} s  ({} lines)\n", pattern, ours, lines);
    if (haveRipgrep) {
      const std::string command =
          fmt::format("rg -j1 -u --max-filesize 1M -n -e {} {}", shellQuoted(pattern), shellQuoted(tree));
      const double rg = bestSeconds(kRounds, [&] { shell(command + " >/dev/null"); });
      fmt::print("rg   {:<24} {:8.4f} s  ({} lines)\n", pattern, rg, outputLines(command + " 2>/dev/null"));
      fmt::print("ratio Grep / rg -j1:        {:.2f}\n", ours / rg);
    }
  }

  // A pattern that matches few files, so both walk the whole tree.
  for (const char* pattern : {"**/*sock*.h"}) {
    quv::GlobTool glob;
    std::size_t bytes = 0;
    const double ours = bestSeconds(kRounds, [&] {
      const quv::ToolOutput out = glob.run(quv::JSONObject{{"pattern", pattern}}, context, {});
      bytes = out.content.size();
      benchmark::DoNotOptimize(out);
    });
    const double find = bestSeconds(kRounds, [&] {
      shell(fmt::format("find {} -name '*sock*.h' >/dev/null", shellQuoted(tree)));
    });
    fmt::print("Glob {:<24} {:8.4f} s  ({} bytes of output)\n", pattern, ours, bytes);
    fmt::print("find -name '*sock*.h'         {:8.4f} s\n", find);
    fmt::print("ratio Glob / find:          {:.2f}\n", ours / find);
  }
  return 0;
}
