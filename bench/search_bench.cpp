// Search tools on large real trees, each next to references on the same tree in the same run:
//  - Grep on one thread against single-threaded ripgrep (rg -j1) with the same pattern and file-size
//    limit, and against a bare ICU RegexMatcher over the same lines (ICU is Grep's regular expression
//    engine: for patterns without a literal it bounds what Grep can do);
//  - Grep with its worker pool against ripgrep on all cores, on the tree and on a tree of some 80,000 files
//    (nine hard-linked copies of the first tree unless a second argument names one), checking that the pool's
//    answer is the single-threaded answer byte for byte;
//  - Glob against find -name with a few patterns, on the tree and on sixteen hard-linked copies of it.
// Line counts may differ a little: Grep searches links to files, which ripgrep passes over unless told
// to follow every link. Usage: bench_search [tree [big-tree]]; QUV_SEARCH_BENCH=grep or =glob runs only
// that tool's part, and QUV_SEARCH_PATTERN=<pattern> only Grep's rows of that pattern.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unicode/regex.h>
#include <unicode/utext.h>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "best_seconds.h"
#include "engine/tools/glob_tool.h"
#include "engine/tools/grep_tool.h"
#include "paired_runs.h"

namespace {

namespace fs = std::filesystem;
using quv::bench::bestSeconds;
using quv::bench::pairedMedians;

bool hasProgram(const char* name) {
  return std::system(fmt::format("command -v {} >/dev/null 2>&1", name).c_str()) == 0;
}

void shell(const std::string& command) {
  const int rc = std::system(command.c_str());
  if (rc == -1 || (WIFEXITED(rc) && WEXITSTATUS(rc) > 1)) fmt::print(stderr, "command failed: {}\n", command);
}

// Lines of a command's output.
std::size_t outputLines(const std::string& command) {
  std::size_t lines = 0;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      for (std::size_t i = 0; i < got; ++i) lines += buffer[i] == '\n';
    }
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

// The files Grep looks at: regular files (links to files followed) of at most 1 MiB, hidden names and
// links to folders left out.
std::vector<std::string> searchableFiles(const std::string& tree) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(tree, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (name.starts_with('.')) {
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink(ec) && it->is_directory(ec)) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(ec) && it->file_size(ec) <= quv::GrepTool::maxFileBytes) out.push_back(it->path());
  }
  return out;
}

bool readFile(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  ::fstat(fd, &st);
  text.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  text.resize(done);
  return true;
}

// The least an ICU search of every line needs: read each file, one matcher over its UTF-8 text, a
// region per line. Answers the matching lines.
class BareICU {
 public:
  BareICU(const std::string& pattern, bool caseInsensitive) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    pattern_.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern),
                                              caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, where, status));
    matcher_.reset(pattern_->matcher(status));
  }
  ~BareICU() { utext_close(&text_); }

  std::size_t run(const std::vector<std::string>& files) {
    std::size_t lines = 0;
    for (const std::string& path : files) {
      if (!readFile(path, buffer_)) continue;
      if (std::memchr(buffer_.data(), 0, std::min<std::size_t>(buffer_.size(), 8192))) continue;
      UErrorCode status = U_ZERO_ERROR;
      utext_openUTF8(&text_, buffer_.data(), static_cast<int64_t>(buffer_.size()), &status);
      matcher_->reset(&text_);
      const char* data = buffer_.data();
      for (std::size_t start = 0; start < buffer_.size();) {
        const void* newline = std::memchr(data + start, '\n', buffer_.size() - start);
        const std::size_t end = newline ? static_cast<const char*>(newline) - data : buffer_.size();
        matcher_->region(static_cast<int64_t>(start), static_cast<int64_t>(end), status);
        if (matcher_->find(status)) ++lines;
        start = end + 1;
      }
    }
    return lines;
  }

 private:
  std::unique_ptr<icu::RegexPattern> pattern_;
  std::unique_ptr<icu::RegexMatcher> matcher_;
  UText text_ = UTEXT_INITIALIZER;
  std::string buffer_;
};

struct Pattern {
  const char* kind;
  const char* text;
  bool caseInsensitive;
  bool allCores;     // compared with ripgrep on all cores too
  bool icuBound;     // no literal to prefilter, or most lines match: compared with the bare ICU search
};

const Pattern kPatterns[] = {
    {"literal", "sockaddr_in6", false, true, false},
    {"literal -i", "sockaddr_in6", true, true, false},
    {"regex+literal", "uint32_t\\s+\\w+;", false, true, false},
    {"regex+literal", "\\b[A-Z]{3,}_MAX\\b", false, true, false},
    {"regex+literal", "\\w+_MAX\\b", false, true, false},
    {"no literal", "\\b[A-Z]{12,}\\b", false, true, true},
    {"no literal", "\\b\\d{5,}\\b", false, true, false},
    {"no literal", "[a-z]{14,}", false, true, false},
    {"no literal", "^\\s{8,}[A-Z]\\w*\\(", false, true, false},
    {"no literal -i", "\\b[a-f0-9]{16,}\\b", true, true, false},
    {"most lines", "\\w", false, false, true},
    {"most lines", "[a-z]", false, true, false},
};

std::string rgCommand(const Pattern& p, const std::string& tree, bool oneThread) {
  return fmt::format("rg {}-u --max-filesize 1M -n {}-e {} {} | wc -l", oneThread ? "-j1 " : "",
                     p.caseInsensitive ? "-i " : "", shellQuoted(p.text), shellQuoted(tree));
}

quv::JSONValue grepInput(const Pattern& p, const char* mode = "content") {
  return quv::JSONObject{{"pattern", p.text}, {"head_limit", 0}, {"i", p.caseInsensitive}, {"output_mode", mode}};
}

std::string searchOnce(quv::GrepTool& grep, const Pattern& p, const quv::ToolContext& context) {
  return grep.run(grepInput(p), context, {}).content;
}

// `copies` hard-linked copies of `tree` in a new temporary folder.
std::string copiedTree(const std::string& tree, int copies) {
  std::string base = (fs::temp_directory_path() / "quv-search-bench-XXXXXX").string();
  if (!::mkdtemp(base.data())) return {};
  for (int i = 0; i < copies; ++i) shell(fmt::format("cp -al {} {}/copy{}", shellQuoted(tree), base, i));
  return base;
}

void warm(const std::string& tree) {
  shell(fmt::format("find {} -type f -size -1025k -print0 2>/dev/null | xargs -0 cat >/dev/null 2>&1",
                    shellQuoted(tree)));
}

// Glob patterns that match few files (under Glob's cap of 1000 on the big tree too), so that both walk the
// whole tree, each with the find -name test that picks the same files.
struct GlobPattern {
  const char* glob;
  const char* findName;
};

const GlobPattern kGlobs[] = {
    {"**/*sock*.h", "*sock*.h"},
    {"**/*mutex*", "*mutex*"},
    {"**/*xml*.h", "*xml*.h"},
    {"**/*_v?.h", "*_v?.h"},
};

// Glob against find -name over the same tree (find's paths go to /dev/null; they are counted once after).
void globAgainstFind(const std::string& tree, int rounds) {
  quv::ToolContext context;
  context.cwd = tree;
  for (const GlobPattern& p : kGlobs) {
    quv::GlobTool glob;
    std::string answer;
    const std::string command = fmt::format("find {} -name '{}' >/dev/null", shellQuoted(tree), p.findName);
    const auto m = pairedMedians(
        rounds,
        [&] {
          quv::ToolOutput out = glob.run(quv::JSONObject{{"pattern", p.glob}}, context, {});
          answer = std::move(out.content);
        },
        [&] { shell(command); });
    const bool none = answer.empty() || answer.starts_with('(');  // "(no matches)"
    const std::size_t globbed = none ? 0 : 1 + std::count(answer.begin(), answer.end(), '\n');
    const std::size_t found = outputLines(fmt::format("find {} -name '{}'", shellQuoted(tree), p.findName));
    fmt::print("Glob {:<24} {:8.4f} s  ({} paths)\n", p.glob, m.ours, globbed);
    fmt::print("find -name {:<18} {:8.4f} s  ({} paths)\n", fmt::format("'{}'", p.findName), m.reference, found);
    fmt::print("ratio Glob / find:          {:.2f}\n\n", m.ratio);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string tree = argc > 1 ? argv[1] : "/usr/include";
  constexpr int kRounds = 5;
  const char* only = std::getenv("QUV_SEARCH_BENCH");
  const bool runGrep = !only || std::string_view(only) == "grep";
  const bool runGlob = !only || std::string_view(only) == "glob";
  const char* onlyPattern = std::getenv("QUV_SEARCH_PATTERN");
  const auto patternWanted = [&](const Pattern& p) { return !onlyPattern || std::string_view(onlyPattern) == p.text; };
  quv::ToolContext context;
  context.cwd = tree;
  warm(tree);

  const bool haveRipgrep = hasProgram("rg");
  if (!haveRipgrep) fmt::print("ripgrep (rg) is not installed: Grep runs without its reference\n");
  const std::vector<std::string> files = searchableFiles(tree);
  fmt::print("tree: {} ({} searchable files); medians of {} paired runs\n\n", tree, files.size(), kRounds);

  if (runGlob) globAgainstFind(tree, 9);
  quv::GrepTool oneThread(quv::GrepTool::defaultPatternTimeLimit, 1);
  for (const Pattern& p : kPatterns) {
    if (!runGrep) break;
    if (!patternWanted(p)) continue;
    std::size_t lines = 0;
    fmt::print("{:<14} {}{}\n", p.kind, p.text, p.caseInsensitive ? "  (case-insensitive)" : "");
    if (haveRipgrep) {
      const std::string command = rgCommand(p, tree, true);
      const auto m = pairedMedians(
          kRounds, [&] { lines = matchedLines(searchOnce(oneThread, p, context)); },
          [&] { shell(command + " >/dev/null"); });
      fmt::print("  Grep, one thread  {:8.4f} s  ({} lines)\n", m.ours, lines);
      fmt::print("  rg -j1            {:8.4f} s  ({} lines)\n", m.reference,
                 outputLines(command.substr(0, command.find(" | wc"))));
      fmt::print("  ratio Grep / rg -j1:        {:.2f}\n", m.ratio);
    }
    if (p.icuBound) {
      BareICU icu(p.text, p.caseInsensitive);
      std::size_t icuLines = 0;
      const auto m = pairedMedians(
          kRounds, [&] { benchmark::DoNotOptimize(searchOnce(oneThread, p, context)); },
          [&] { icuLines = icu.run(files); });
      fmt::print("  Grep, one thread  {:8.4f} s\n", m.ours);
      fmt::print("  bare ICU matcher  {:8.4f} s  ({} lines)\n", m.reference, icuLines);
      fmt::print("  ratio Grep / bare ICU:      {:.2f}\n", m.ratio);
      // The same search answering counts only: the matching path without the building of a large answer.
      const quv::JSONValue counting = grepInput(p, "count");
      const auto c = pairedMedians(
          kRounds, [&] { benchmark::DoNotOptimize(oneThread.run(counting, context, {})); },
          [&] { icuLines = icu.run(files); });
      fmt::print("  Grep, count mode  {:8.4f} s\n", c.ours);
      fmt::print("  ratio Grep count / bare ICU: {:.2f}\n", c.ratio);
    }
    // The pool on the same tree, against ripgrep on all cores: where most of the time goes to joining the
    // workers' answers into one (a pattern that matches most lines).
    quv::GrepTool pooled;
    if (haveRipgrep && p.allCores) {
      const std::string command = rgCommand(p, tree, false);
      const auto m = pairedMedians(
          kRounds, [&] { benchmark::DoNotOptimize(searchOnce(pooled, p, context)); },
          [&] { shell(command + " >/dev/null"); });
      fmt::print("  Grep, pool        {:8.4f} s\n", m.ours);
      fmt::print("  rg, all cores     {:8.4f} s\n", m.reference);
      fmt::print("  ratio Grep pool / rg:       {:.2f}\n", m.ratio);
    }
    // The pool's answer is the single-threaded one.
    const bool same = searchOnce(pooled, p, context) == searchOnce(oneThread, p, context);
    fmt::print("  pooled answer equals the single-threaded one: {}\n\n", same ? "yes" : "NO");
  }

  // Glob on sixteen copies of the tree.
  if (runGlob) {
    const std::string copies = copiedTree(tree, 16);
    if (!copies.empty()) {
      // Counting the files walks the copies once, so that both sides start with their folders in memory.
      fmt::print("sixteen copies: {} ({} files)\n\n", copies,
                 outputLines(fmt::format("find {} -type f", shellQuoted(copies))));
      globAgainstFind(copies, 9);
      fs::remove_all(copies);
    }
  }

  // The pool on a large tree, against ripgrep on all cores.
  const bool madeBigTree = argc <= 2;
  const std::string big = !runGrep ? std::string() : madeBigTree ? copiedTree(tree, 9) : std::string(argv[2]);
  if (!big.empty()) {
    quv::ToolContext bigContext;
    bigContext.cwd = big;
    warm(big);
    fmt::print("big tree: {} ({} searchable files)\n\n", big, searchableFiles(big).size());
    quv::GrepTool pooled;
    for (const Pattern& p : kPatterns) {
      if (!runGrep) break;
      if (!p.allCores || !patternWanted(p)) continue;
      fmt::print("{:<14} {}{}\n", p.kind, p.text, p.caseInsensitive ? "  (case-insensitive)" : "");
      std::size_t lines = 0;
      if (haveRipgrep) {
        const std::string command = rgCommand(p, big, false);
        const auto m = pairedMedians(
            kRounds, [&] { lines = matchedLines(searchOnce(pooled, p, bigContext)); },
            [&] { shell(command + " >/dev/null"); });
        fmt::print("  Grep, pool        {:8.4f} s  ({} lines)\n", m.ours, lines);
        fmt::print("  rg, all cores     {:8.4f} s\n", m.reference);
        fmt::print("  ratio Grep pool / rg:       {:.2f}\n", m.ratio);
      }
      const bool same = searchOnce(pooled, p, bigContext) == searchOnce(oneThread, p, bigContext);
      fmt::print("  pooled answer equals the single-threaded one: {}\n\n", same ? "yes" : "NO");
    }
    if (madeBigTree) fs::remove_all(big);
  }

  return 0;
}
