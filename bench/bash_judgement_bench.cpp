// The permission gate's judgement of one Bash command under deny Bash(rm:*) and ask Bash(git push:*): time and
// peak memory on a typical command and on commands at the size above which a command is not read (512 KiB of
// words, of nested parentheses, of substitutions, of a pipeline, of a here-document), beside `bash -n` parsing
// the same command in the same run, with the median of the pair-by-pair ratios.
// Usage: bench_bash_judgement
#include <fmt/core.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/files.h"
#include "engine/policy/permissions/permission_gate.h"
#include "paired_runs.h"
#include "peak_memory.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCap = 512 * 1024;

struct Shape {
  std::string_view name;
  std::string_view mode;  // the measuring child's argument
  std::string command;
};

// `unit` repeated to `size` bytes, then `tail`.
std::string repeated(std::string_view unit, std::size_t size, std::string_view tail = "") {
  std::string out;
  out.reserve(size + tail.size());
  while (out.size() + unit.size() + tail.size() <= size) out += unit;
  out += tail;
  return out;
}

std::vector<Shape> shapes() {
  std::string words = "ls";
  for (int k = 0; words.size() + 8 < kCap; ++k) words += " a" + std::to_string(k);
  std::string heredoc = "cat > notes.txt <<'EOF'\n" + repeated("it's a line of notes, don't mind it\n", kCap - 40) + "EOF";
  return {
      {"typical", "--typical",
       "git add -A && git commit -q -m \"fix: don't crash\" && git log --oneline -3 | cat # it's done"},
      {"words at the cap", "--words", words},
      {"here-document at the cap", "--heredoc", heredoc},
      {"(((( at the cap", "--parens", repeated("((((", kCap)},
      {"$( at the cap", "--substitutions", repeated("$(", kCap, "rm x")},
      {"pipeline at the cap", "--pipeline", repeated("echo 'x' | ", kCap, "cat")},
      {"above the cap", "--above", repeated("echo a; ", kCap + 8)},
  };
}

quv::PermissionGate makeGate(const fs::path& root) {
  quv::PermissionRules rules;
  rules.ask = {"Bash(git push:*)"};
  rules.deny = {"Bash(rm:*)"};
  return *quv::PermissionGate::make(quv::PermissionMode::bypassPermissions, rules, {}, (root / "work").string(),
                                    (root / "home").string());
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path root = quv::files::privateTempFolder() / "bench_bash_judgement";
  const std::vector<Shape> all = shapes();
  if (argc > 1 && std::string_view(argv[1]).starts_with("--")) {
    // A measuring child: judge one shape once, print the peak resident memory.
    const std::string_view mode = argv[1];
    if (mode != "--idle") {
      const quv::PermissionGate gate = makeGate(root);
      for (const Shape& shape : all) {
        if (shape.mode == mode) (void)gate.evaluate("Bash", quv::JSONObject{{"command", shape.command}}, false, false);
      }
    }
    fmt::print("{}\n", peakResidentBytes());
    return 0;
  }
  fs::remove_all(root);
  fs::create_directories(root / "work");
  fs::create_directories(root / "home");
  const quv::PermissionGate gate = makeGate(root);
  fmt::print("the gate's Bash judgement under deny Bash(rm:*) and ask Bash(git push:*), beside bash -n\n");
  for (const Shape& shape : all) {
    const fs::path script = root / "command.sh";
    std::ofstream(script) << shape.command << "\n";
    const quv::JSONValue input = quv::JSONObject{{"command", shape.command}};
    const int repeats = shape.command.size() < 4096 ? 200 : 1;
    std::string decision;
    const auto judge = [&] {
      for (int k = 0; k < repeats; ++k) {
        const quv::PermissionDecision d = gate.evaluate("Bash", input, false, false);
        decision = d.reason;
      }
    };
    const std::string parse = "for i in $(seq " + std::to_string(repeats) + "); do bash -n '" + script.string() +
                              "' 2>/dev/null; done";
    const auto bashParse = [&] { (void)std::system(parse.c_str()); };
    const auto m = quv::bench::pairedMedians(5, judge, bashParse);
    const double peak = peakBytesOf({std::string(shape.mode)});
    fmt::print("  {:<26} {:>7} B  {:9.3f} ms  bash -n {:9.3f} ms  ratio {:7.2f}  peak {:8.1f} MB  ({})\n", shape.name,
               shape.command.size(), m.ours * 1000 / repeats, m.reference * 1000 / repeats, m.ratio,
               peak / (1024.0 * 1024.0), decision.substr(0, 60));
  }
  fs::remove_all(root);
  return 0;
}
