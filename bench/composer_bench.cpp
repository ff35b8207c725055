// The @-menu's work, each next to a reference on the same input in the same run:
//  - Index::match over 60,000 paths against a bare memmem scan of the same lower-cased paths (the least a
//    substring search needs) and against fzy -e on the same list (a process per query, so its figure
//    includes a start); targets: under 2 ms a query and within 5x the scan;
//  - list() of a folder whose index holds 240,000 files against git ls-files alone; target within 1.5x;
//  - the walk of a tree against find -type f; target within 2x;
//  - loading the input history (700 JSON string lines, the last 500 kept) against reading the same file and
//    parsing each line with simdjson's DOM parser; target within 3x;
//  - a history search over 500 entries that finds nothing (every entry looked at) against a bare memmem
//    scan of the same entries; targets: under 0.1 ms and within 2x.
// Usage: bench_composer [files-for-the-walk]
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "best_seconds.h"
#include "core/composer/at_file_index.h"
#include "core/composer/at_file_list.h"
#include "core/composer/input_history.h"
#include "engine/base/text.h"
#include "paired_runs.h"

#include <simdjson.h>

#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using quv::bench::bestSeconds;
using quv::bench::pairedMedians;

void shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) fmt::print(stderr, "command failed: {}\n", command);
}

std::string tempFolder(const char* name) {
  std::string base = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  if (!::mkdtemp(base.data())) std::abort();
  return base;
}

// Paths shaped like a source tree: folders three deep, a few extensions, some capitals.
std::vector<std::string> samplePaths(std::size_t count) {
  static const char* words[] = {"src", "lib", "Core", "net", "ui", "test", "docs", "tools", "Model", "view"};
  static const char* exts[] = {".c", ".h", ".cpp", ".md", ".swift", ".json"};
  std::vector<std::string> out;
  for (std::size_t i = 0; out.size() < count; ++i) {
    out.push_back(fmt::format("{}/{}/{}/{}_{}{}", words[i % 10], words[(i / 10) % 10], words[(i / 100) % 10],
                              words[(i / 7) % 10], i, exts[i % 6]));
  }
  return out;
}

void matchBench() {
  const quv::at_files::WithDirs listed = quv::at_files::withDirs(samplePaths(70000));
  const quv::at_files::Index index(listed.paths, listed.cut);
  std::vector<std::string> lower;
  for (const auto& p : index.paths()) lower.push_back(quv::text::lowercased(p));
  const std::string list = tempFolder("quv-composer-bench") + "/paths.txt";
  {
    std::FILE* f = std::fopen(list.c_str(), "w");
    for (const auto& p : index.paths()) std::fprintf(f, "%s\n", p.c_str());
    std::fclose(f);
  }
  for (const char* query : {"ma", "core/mod", "view_12", "zzz", "srcnetui"}) {
    std::size_t hits = 0;
    const double ours = bestSeconds(20, [&] { hits += index.match(query, 8).size(); });
    std::size_t found = 0;
    const std::size_t length = std::strlen(query);
    const double scan = bestSeconds(20, [&] {
      for (const auto& p : lower) found += ::memmem(p.data(), p.size(), query, length) != nullptr;
      // The count is used, so an optimising build keeps the scan (memmem is declared pure).
      asm volatile("" : "+r"(found));
    });
    const double fzy = bestSeconds(3, [&] { shell(fmt::format("fzy -e '{}' < {} > /dev/null", query, list)); });
    fmt::print("match {:>10}: {:7.3f} ms (target < 2 ms), memmem scan {:7.3f} ms, ratio {:5.2f} (target <= 5), "
               "fzy -e {:7.1f} ms\n",
               query, ours * 1e3, scan * 1e3, ours / scan, fzy * 1e3);
  }
  fs::remove_all(fs::path(list).parent_path());
}

void listBench() {
  const std::string repo = tempFolder("quv-composer-git");
  shell(fmt::format("cd {} && git init -q && echo x > blob && git hash-object -w blob > hash && rm blob", repo));
  {
    // 240,000 index entries of one blob, without the files: ls-files --cached reads the index only.
    std::string hash;
    std::FILE* h = std::fopen((repo + "/hash").c_str(), "r");
    char buffer[64] = {};
    if (h && std::fgets(buffer, sizeof buffer, h)) hash = std::string(buffer, 40);
    if (h) std::fclose(h);
    fs::remove(repo + "/hash");
    std::FILE* f = ::popen(fmt::format("cd {} && git update-index --index-info", repo).c_str(), "w");
    for (const auto& p : samplePaths(240000)) std::fprintf(f, "100644 %s\t%s\n", hash.c_str(), p.c_str());
    ::pclose(f);
  }
  std::size_t kept = 0;
  const auto timed = pairedMedians(
      5, [&] { kept = quv::at_files::list(repo).paths.size(); },
      [&] {
        shell(fmt::format("git -C {} ls-files -z --cached --others --exclude-standard > /dev/null", repo));
      });
  fmt::print("list of 240,000 files: {:7.1f} ms, git ls-files alone {:7.1f} ms, ratio {:5.2f} (target <= 1.5), "
             "{} kept\n",
             timed.ours * 1e3, timed.reference * 1e3, timed.ratio, kept);
  fs::remove_all(repo);
}

void walkBench(std::size_t files) {
  const std::string tree = tempFolder("quv-composer-walk");
  const auto paths = samplePaths(files);
  for (const auto& p : paths) {
    fs::create_directories(fs::path(tree) / fs::path(p).parent_path());
    const int fd = ::open((tree + "/" + p).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  std::size_t walked = 0;
  const auto timed = pairedMedians(
      5, [&] { walked = quv::at_files::walkFiles(tree, {}).size(); },
      [&] { shell(fmt::format("find {} -type f > /dev/null", tree)); });
  fmt::print("walk of {} files: {:7.1f} ms, find -type f {:7.1f} ms, ratio {:5.2f} (target <= 2)\n", walked,
             timed.ours * 1e3, timed.reference * 1e3, timed.ratio);
  fs::remove_all(tree);
}

// Prompts of the kinds people send: short and long, Korean and English, with quotes and line breaks.
std::vector<std::string> samplePrompts(std::size_t count) {
  static const char* shapes[] = {
      "run the tests in {} and fix what fails",
      "{} 파일의 \"오류\" 처리를 고쳐 주세요\n그리고 테스트도 추가해 주세요",
      "/model claude-{}",
      "explain why `{}` is slow; the profile shows most of the time in the parser and I want a plan first",
  };
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(fmt::format(fmt::runtime(shapes[i % 4]), i));
  return out;
}

void historyBench() {
  const std::string folder = tempFolder("quv-composer-history");
  const std::string file = folder + "/history";
  {
    quv::InputHistory writer(file);  // 700 appends: the file is compacted once, at the 500th
    for (const auto& prompt : samplePrompts(700)) writer.record(prompt);
  }
  std::size_t kept = 0;
  const double ours = bestSeconds(20, [&] { kept += quv::InputHistory(file).entries().size(); });
  simdjson::dom::parser parser;
  std::size_t parsed = 0;
  const double reference = bestSeconds(20, [&] {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();
    for (std::size_t start = 0; start < bytes.size();) {
      std::size_t end = bytes.find('\n', start);
      if (end == std::string::npos) end = bytes.size();
      std::string_view text;
      if (end > start && parser.parse(bytes.data() + start, end - start).get_string().get(text) == simdjson::SUCCESS)
        parsed += !text.empty();
      start = end + 1;
    }
  });
  fmt::print("history load of {} lines: {:7.3f} ms, simdjson lines {:7.3f} ms, ratio {:5.2f} (target <= 3)\n",
             quv::InputHistory(file).entries().size(), ours * 1e3, reference * 1e3, ours / reference);
  fs::remove_all(folder);

  const std::vector<std::string> entries = samplePrompts(500);
  std::size_t found = 0;
  const double search = bestSeconds(200, [&] {
    quv::HistorySearch s("draft");
    s.type(entries, "no such words");
    found += s.index.has_value();
  });
  const double scan = bestSeconds(200, [&] {
    for (const auto& e : entries) found += ::memmem(e.data(), e.size(), "no such words", 13) != nullptr;
    asm volatile("" : "+r"(found));
  });
  fmt::print("history search of 500 entries: {:7.4f} ms (target < 0.1 ms), memmem scan {:7.4f} ms, ratio {:5.2f} "
             "(target <= 2)\n",
             search * 1e3, scan * 1e3, search / scan);
  if (kept + parsed + found == 0) std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t walkFiles = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50000;
  matchBench();
  listBench();
  walkBench(walkFiles);
  historyBench();
  return 0;
}
