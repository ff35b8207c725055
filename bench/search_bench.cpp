// Search tools on large real trees, each next to references on the same tree in the same run:
//  - Grep on one thread against single-threaded ripgrep (rg -j1) with the same pattern and file-size
//    limit (PCRE2, -P, for back references and look-arounds), for a table of patterns, and against a bare
//    ICU RegexMatcher over the same lines where most lines match or ICU must confirm them;
//  - Grep with its worker pool against ripgrep on all cores, on the tree and (when asked) on a tree of some
//    80,000 files (nine hard-linked copies of the first tree unless a second argument names one), checking
//    that the pool's answer is the single-threaded answer byte for byte;
//  - Glob against find -name with a few patterns, on the tree and on sixteen hard-linked copies of it;
//  - Grep on one thread against rg -j1 for a seeded sample of the differential test's generated patterns
//    (ripgrep with PCRE2), printing each ratio and the worst of the table and of the sample.
// Line counts may differ a little: Grep searches links to files, which ripgrep passes over unless told
// to follow every link, and the engines read some constructs differently ([[:upper:]] is ASCII to
// ripgrep). Usage: bench_search [tree [big-tree]]; QUV_SEARCH_BENCH=grep or =glob runs only that tool's
// part, QUV_SEARCH_PATTERN=<pattern> only Grep's rows of that pattern, QUV_SEARCH_SAMPLE=<n> the size of
// the generated sample (20), and QUV_SEARCH_BIG_TREE=1 the pool's part on nine copies of the tree.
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
#include "engine/base/regex.h"
#include "engine/tools/glob_tool.h"
#include "engine/tools/grep_tool.h"
#include "paired_runs.h"
#include "support/icu_pattern_sample.h"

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
  bool icuBound;     // most lines match, or ICU must confirm: compared with the bare ICU search
  bool backtracks;   // a back reference or a look-around: ripgrep runs it with PCRE2 (-P), and the bound is 2x
};

// The table: literals, classes, alternations, inline flags, word boundaries, set operations and the
// constructs only a backtracking engine has. The patterns once far over ripgrep's time come first.
const Pattern kPatterns[] = {
    {"inline -i", "(?i)\\w+_max\\b", false, true, false, false},
    {"alternation", "\\w+_MAX|foo", false, true, false, false},
    {"inline -i", "\\w+(?i)_max\\b", false, true, false, false},
    {"class, digit", "[a-z]+\\d", false, true, false, false},
    {"inline -i", "(?i)foo", false, true, false, false},
    {"word bound", "\\w+\\b", false, false, true, false},
    {"set op", "[a-z&&[^x]]+y", false, true, false, false},
    {"backref", "\\b(\\w+)\\s+\\1\\b", false, true, false, true},
    {"backref", "(\\w)\\1\\1", false, true, false, true},
    {"backref", "([a-z]+)_\\1", false, true, false, true},
    {"look-ahead", "\\bint(?=\\s+\\w+\\[)", false, true, false, true},
    {"look-behind", "(?<=struct )sockaddr\\w*", false, true, false, true},
    {"literal", "sockaddr_in6", false, true, false, false},
    {"literal -i", "sockaddr_in6", true, true, false, false},
    {"regex+literal", "uint32_t\\s+\\w+;", false, true, false, false},
    {"regex+literal", "\\b[A-Z]{3,}_MAX\\b", false, true, false, false},
    {"regex+literal", "\\w+_MAX\\b", false, true, false, false},
    {"no literal", "\\b[A-Z]{12,}\\b", false, true, true, false},
    {"no literal", "\\b\\d{5,}\\b", false, true, false, false},
    {"no literal", "[a-z]{14,}", false, true, false, false},
    {"no literal", "^\\s{8,}[A-Z]\\w*\\(", false, true, false, false},
    {"no literal -i", "\\b[a-f0-9]{16,}\\b", true, true, false, false},
    {"most lines", "\\w", false, false, true, false},
    {"most lines", "[a-z]", false, true, false, false},
    {"alternation", "EINVAL|ENOMEM|EAGAIN", false, true, false, false},
    {"alternation -i", "mutex|spinlock|semaphore", true, true, false, false},
    {"anchors", "^#\\s*define\\s+\\w+_H\\b", false, true, false, false},
    {"anchors", "\\)\\s*;$", false, true, false, false},
    {"property", "\\p{Lu}{6,}", false, true, false, false},
    {"unicode", "[^\\x{0}-\\x{7F}]", false, true, false, false},
    {"fold", "(?i)stra(ss|\\x{DF})e", false, true, false, false},
    {"dot", "for \\(.*;.*;.*\\)", false, true, false, false},
    {"lazy", "/\\*.*?\\*/", false, true, false, false},
    {"repeat", "(?:ab|cd){2,}", false, true, false, false},
    {"posix", "[[:upper:]][[:digit:]]{3}", false, true, false, false},
};

std::string rgCommand(std::string_view text, bool caseInsensitive, bool backtracks, const std::string& tree,
                      bool oneThread) {
  return fmt::format("rg {}-u --max-filesize 1M -n {}{}-e {} {} | wc -l", oneThread ? "-j1 " : "",
                     caseInsensitive ? "-i " : "", backtracks ? "-P " : "", shellQuoted(text), shellQuoted(tree));
}

std::string rgCommand(const Pattern& p, const std::string& tree, bool oneThread) {
  return rgCommand(p.text, p.caseInsensitive, p.backtracks, tree, oneThread);
}

quv::JSONValue grepInput(std::string_view text, bool caseInsensitive, const char* mode = "content") {
  return quv::JSONObject{{"pattern", std::string(text)}, {"head_limit", 0}, {"i", caseInsensitive}, {"output_mode", mode}};
}

quv::JSONValue grepInput(const Pattern& p, const char* mode = "content") {
  return grepInput(p.text, p.caseInsensitive, mode);
}

std::string searchOnce(quv::GrepTool& grep, const Pattern& p, const quv::ToolContext& context) {
  return grep.run(grepInput(p), context, {}).content;
}

// The worst ratio of the rows that count: those without a back reference or a look-around, and those with.
struct Worst {
  double plain = 0, backtracking = 0;
  std::string plainPattern, backtrackingPattern;
  void note(const Pattern& p, double ratio, std::string_view what) {
    double& worst = p.backtracks ? backtracking : plain;
    if (ratio <= worst) return;
    worst = ratio;
    (p.backtracks ? backtrackingPattern : plainPattern) = fmt::format("{} ({})", p.text, what);
  }
  void print(std::string_view tree) const {
    fmt::print("worst ratio on {}: {:.2f} without back references or look-arounds ({}), {:.2f} with them ({})\n\n",
               tree, plain, plainPattern, backtracking, backtrackingPattern);
  }
};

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

// One row against ripgrep: paired medians of Grep (one thread or the pool) and rg (-j1 or all cores) on
// the same tree, with both line counts and the ratio.
struct Row {
  double ratio = 0;
};

Row againstRipgrep(quv::GrepTool& grep, std::string_view text, bool caseInsensitive, bool backtracks,
                   const quv::ToolContext& context, const std::string& tree, bool oneThread, int rounds) {
  const std::string command = rgCommand(text, caseInsensitive, backtracks, tree, oneThread);
  const quv::JSONValue input = grepInput(text, caseInsensitive);
  std::size_t lines = 0;
  const auto m = pairedMedians(
      rounds, [&] { lines = matchedLines(grep.run(input, context, {}).content); },
      [&] { shell(command + " >/dev/null"); });
  const std::size_t rgLines = outputLines(command.substr(0, command.find(" | wc")) + " 2>/dev/null");
  fmt::print("  Grep, {}  {:8.4f} s  ({} lines)\n", oneThread ? "one thread" : "pool      ", m.ours, lines);
  fmt::print("  rg{}{:8.4f} s  ({} lines)\n", oneThread ? " -j1            " : ", all cores     ", m.reference,
             rgLines);
  fmt::print("  ratio Grep{} / rg{}: {:.2f}\n", oneThread ? "" : " pool", oneThread ? " -j1" : "", m.ratio);
  return Row{m.ratio};
}

Row againstRipgrep(quv::GrepTool& grep, const Pattern& p, const quv::ToolContext& context, const std::string& tree,
                   bool oneThread, int rounds) {
  return againstRipgrep(grep, p.text, p.caseInsensitive, p.backtracks, context, tree, oneThread, rounds);
}

// Grep against the least an ICU search of every line needs, answering lines and counts.
void againstBareICU(quv::GrepTool& grep, const Pattern& p, const quv::ToolContext& context,
                    const std::vector<std::string>& files, int rounds) {
  BareICU icu(p.text, p.caseInsensitive);
  std::size_t icuLines = 0;
  const auto m = pairedMedians(
      rounds, [&] { benchmark::DoNotOptimize(searchOnce(grep, p, context)); }, [&] { icuLines = icu.run(files); });
  fmt::print("  Grep, one thread  {:8.4f} s\n", m.ours);
  fmt::print("  bare ICU matcher  {:8.4f} s  ({} lines)\n", m.reference, icuLines);
  fmt::print("  ratio Grep / bare ICU:      {:.2f}\n", m.ratio);
  // The same search answering counts only: the matching path without the building of a large answer.
  const quv::JSONValue counting = grepInput(p, "count");
  const auto c = pairedMedians(
      rounds, [&] { benchmark::DoNotOptimize(grep.run(counting, context, {})); }, [&] { icuLines = icu.run(files); });
  fmt::print("  Grep, count mode  {:8.4f} s\n", c.ours);
  fmt::print("  ratio Grep count / bare ICU: {:.2f}\n", c.ratio);
}

// Whether a pattern holds a back reference or a look-around.
bool needsBacktracking(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\\' && ((text[i + 1] >= '1' && text[i + 1] <= '9') || text[i + 1] == 'k')) return true;
    if (text[i] == '\\') ++i;
  }
  return text.find("(?=") != std::string_view::npos || text.find("(?!") != std::string_view::npos ||
         text.find("(?<=") != std::string_view::npos || text.find("(?<!") != std::string_view::npos;
}

// A seeded sample of the differential test's generated patterns, each against rg -j1 with PCRE2 (the
// nearest of its engines to ICU's syntax); patterns ripgrep refuses are passed over. The counts may differ
// where the two engines read a construct differently.
void sampleAgainstRipgrep(quv::GrepTool& grep, const quv::ToolContext& context, const std::string& tree, int rounds) {
  const char* sizeText = std::getenv("QUV_SEARCH_SAMPLE");
  const int size = sizeText ? std::atoi(sizeText) : 20;
  quv::test::IcuPatternSample sample(203);
  fmt::print("a sample of {} generated patterns (seed 203), against rg -j1 -P\n\n", size);
  double worst = 0;
  std::string worstPattern;
  for (int taken = 0, tried = 0; taken < size && tried < 50 * size; ++tried) {
    const std::string text = sample.pattern(1 + tried % 5);
    if (!quv::Regex::compile(text)) continue;
    const std::string probe = fmt::format("rg -P -q -e {} /dev/null >/dev/null 2>&1", shellQuoted(text));
    const int status = std::system(probe.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) continue;
    ++taken;
    fmt::print("generated      {}\n", text);
    const Row row = againstRipgrep(grep, text, false, true, context, tree, true, rounds);
    const bool backtracks = needsBacktracking(text);
    if (!backtracks && row.ratio > worst) {
      worst = row.ratio;
      worstPattern = text;
    }
    fmt::print("\n");
  }
  fmt::print("worst ratio of the sample without back references or look-arounds: {:.2f} ({})\n\n", worst,
             worstPattern);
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
  Worst worst, worstPool;
  for (const Pattern& p : kPatterns) {
    if (!runGrep) break;
    if (!patternWanted(p)) continue;
    fmt::print("{:<14} {}{}\n", p.kind, p.text, p.caseInsensitive ? "  (case-insensitive)" : "");
    if (haveRipgrep) {
      const Row row = againstRipgrep(oneThread, p, context, tree, true, kRounds);
      worst.note(p, row.ratio, "one thread");
    }
    if (p.icuBound) againstBareICU(oneThread, p, context, files, kRounds);
    // The pool on the same tree, against ripgrep on all cores: where most of the time goes to joining the
    // workers' answers into one (a pattern that matches most lines).
    quv::GrepTool pooled;
    if (haveRipgrep && p.allCores) {
      const Row row = againstRipgrep(pooled, p, context, tree, false, kRounds);
      worstPool.note(p, row.ratio, "pool");
    }
    // The pool's answer is the single-threaded one.
    const bool same = searchOnce(pooled, p, context) == searchOnce(oneThread, p, context);
    fmt::print("  pooled answer equals the single-threaded one: {}\n\n", same ? "yes" : "NO");
  }
  if (runGrep && haveRipgrep && !onlyPattern) {
    fmt::print("one thread against rg -j1: ");
    worst.print(tree);
    fmt::print("pool against rg: ");
    worstPool.print(tree);
    sampleAgainstRipgrep(oneThread, context, tree, kRounds);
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

  // The pool on a large tree, against ripgrep on all cores: a tree named as the second argument, or nine
  // copies of the first when QUV_SEARCH_BIG_TREE is set.
  const bool madeBigTree = argc <= 2;
  const bool wantBigTree = argc > 2 || std::getenv("QUV_SEARCH_BIG_TREE") != nullptr;
  const std::string big = !runGrep || !wantBigTree ? std::string()
                          : madeBigTree           ? copiedTree(tree, 9)
                                                  : std::string(argv[2]);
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
      if (haveRipgrep) againstRipgrep(pooled, p, bigContext, big, false, kRounds);
      const bool same = searchOnce(pooled, p, bigContext) == searchOnce(oneThread, p, bigContext);
      fmt::print("  pooled answer equals the single-threaded one: {}\n\n", same ? "yes" : "NO");
    }
    if (madeBigTree) fs::remove_all(big);
  }

  return 0;
}
