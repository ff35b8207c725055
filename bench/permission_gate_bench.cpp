// The permission gate's judgement of 10,000 mixed shell commands (literal ones, wrapped ones, expansions,
// redirections, git with global options, cd) under a set of allow, ask and deny rules, beside `bash -n`
// parsing the same commands in the same run, in turns, with the median of the pair-by-pair ratios.
// Usage: bench_permission_gate [commands, default 10000]
#include <fmt/core.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/base/files.h"
#include "engine/policy/permissions/permission_gate.h"
#include "paired_runs.h"

namespace {

namespace fs = std::filesystem;

// Builds a repeatable list of commands from these shapes and gives it to both sides: as JSON
// inputs to the gate, and as a script, one command per line, to bash. Each timed call covers the
// whole list, so the two times compare directly. The folders and the git repository are set up
// before the gate is made with their paths, and they stay until the last pair has run, because
// bash reads the script again in each round.
const std::vector<std::string> kShapes = {
    "git status --short",
    "git -C sub log --oneline -n 5",
    "git --no-pager diff HEAD~1 -- src/{}.c",
    "git -c color.ui=never push origin main",
    "ls -la src/{} && cat src/{}.c | head -n 20",
    "find . -name '*.{}' -print",
    "rm -rf build/{}",
    "sudo -u nobody rm -f /tmp/{}",
    "env FOO={} nice -n 5 timeout 10 make -j4",
    "bash -c 'echo {} && rm -f x'",
    "echo \"$HOME/{}\" > out/{}.txt",
    "cd src && grep -rn '{}' . 2>/dev/null | wc -l",
    "npm --prefix web run build:{}",
    "docker --context prod compose up -d {}",
    "python3 -c 'import os; print({})'",
    "for f in src/*.c; do wc -l \"$f\"; done",
    "$EDITOR src/{}.c",
    "cat /proc/1/environ | tr '\\0' '\\n' | grep {}",
    "cd -P .. && ls {}",
    "tee -a logs/{}.log < input.txt",
};

std::vector<std::string> commands(std::size_t count) {
  // The fixed seed gives the same commands on each run, so results can be compared between runs.
  std::mt19937 random(7);
  std::vector<std::string> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string shape = kShapes[random() % kShapes.size()];
    const std::string name = "n" + std::to_string(random() % 1000);
    // Every placeholder in a shape gets the same name, so with n42 the list and cat commands both
    // use src/n42. The name holds no braces, so the loop ends.
    for (std::size_t at; (at = shape.find("{}")) != std::string::npos;) shape.replace(at, 2, name);
    out.push_back(std::move(shape));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // An argument that is not a number gives 0 and thus an empty list.
  const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
  const fs::path root = quv::files::privateTempFolder() / "bench_permission_gate";
  // Clears what an interrupted run may have left, so the repository starts fresh.
  fs::remove_all(root);
  fs::create_directories(root / "work/src");
  fs::create_directories(root / "work/sub");
  fs::create_directories(root / "home");
  if (std::system(("git init -q '" + (root / "work").string() + "'").c_str()) != 0) {
    fmt::print(stderr, "git init failed\n");
    return 1;
  }
  const std::vector<std::string> list = commands(count);
  const fs::path script = root / "commands.sh";
  {
    // The inner scope closes the stream, which flushes the script to disk before bash reads it.
    std::ofstream out(script);
    for (const auto& command : list) out << command << "\n";
  }

  quv::PermissionRules rules;
  rules.allow = {"Bash(git status:*)", "Bash(make:*)", "Bash(npm run:*)", "Bash(docker compose:*)"};
  rules.ask = {"Bash(docker compose up:*)", "Bash(curl:*)"};
  rules.deny = {"Bash(rm:*)", "Bash(git push:*)", "Bash(sudo:*)"};
  auto gate = quv::PermissionGate::make(quv::PermissionMode::defaultMode, rules, {}, (root / "work").string(),
                                        (root / "home").string());
  if (!gate) return 1;
  // Built ahead so that making the JSON is not part of the gate's time.
  std::vector<quv::JSONValue> inputs;
  inputs.reserve(list.size());
  for (const auto& command : list) inputs.emplace_back(quv::JSONObject{{"command", command}});

  std::size_t denied = 0, asked = 0, allowed = 0;
  const auto judge = [&] {
    // Reset on each pass, so the printed counts are those of one pass and not a sum over all
    // rounds.
    denied = asked = allowed = 0;
    for (const auto& input : inputs) {
      switch (gate->evaluate("Bash", input, false, false).kind) {
        case quv::PermissionDecision::Kind::deny: ++denied; break;
        case quv::PermissionDecision::Kind::ask: ++asked; break;
        case quv::PermissionDecision::Kind::allow: ++allowed; break;
      }
    }
  };
  // With -n bash parses without executing, so the script's rm and git push lines never run. Its
  // time includes starting the shell.
  const std::string parse = "bash -n '" + script.string() + "'";
  const auto bashParse = [&] {
    if (std::system(parse.c_str()) != 0) fmt::print(stderr, "bash -n failed\n");
  };
  // One untimed pass of each side takes the first-use costs out of the measured rounds.
  judge();
  bashParse();
  // An odd number of rounds makes each median a measured value; the gate goes first in five of the
  // nine.
  const auto m = quv::bench::pairedMedians(9, judge, bashParse);
  fs::remove_all(root);
  fmt::print("permission gate on {} mixed shell commands\n", list.size());
  fmt::print("  PermissionGate::evaluate  {:8.4f} s  ({} denied, {} asked, {} allowed)\n", m.ours, denied, asked,
             allowed);
  fmt::print("  bash -n                   {:8.4f} s\n", m.reference);
  fmt::print("  ratio gate / bash -n: {:.2f}\n", m.ratio);
  return 0;
}
