// Settings cache speed beside its floor in the same run: a cache hit (the four layer files stamped, one
// lookup) against four bare stat(2) calls on the same files. The goal: within 1.5x.
#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "core/settings/settings_cache.h"
#include "paired_runs.h"

namespace {

namespace fs = std::filesystem;
using quv::bench::pairedMedians;

constexpr int kLoads = 200'000;

}  // namespace

int main() {
  std::string base = (fs::temp_directory_path() / "quv-settings-bench-XXXXXX").string();
  if (!::mkdtemp(base.data())) return 1;
  const fs::path root = base;
  const fs::path project = root / "project";
  fs::create_directories(project / ".quv");
  const std::array<fs::path, 4> files{root / "settings.json", project / ".quv" / "config.json",
                                      project / ".quv" / "config.local.json", root / "managed-settings.json"};
  for (const fs::path& file : files) std::ofstream(file) << R"({"model": "m", "ui": {"thinking": "expanded"}})";

  // A clock an hour ahead, so the files just written are old enough to keep.
  const auto clock = std::make_shared<quv::ManualClock>(
      quv::ManualClock::Sleeps::pass,
      std::chrono::time_point_cast<quv::Duration>(std::chrono::system_clock::now() + std::chrono::hours(1)));
  quv::SettingsCache cache({}, clock);
  const quv::SettingsStack stack{files[0], project, files[3]};
  cache.load(stack);

  const auto hits = pairedMedians(
      7,
      [&] {
        for (int i = 0; i < kLoads; ++i) benchmark::DoNotOptimize(cache.load(stack));
      },
      [&] {
        struct stat st {};
        for (int i = 0; i < kLoads; ++i) {
          for (const fs::path& file : files) benchmark::DoNotOptimize(::stat(file.c_str(), &st));
        }
      });
  fmt::print("settings cache: {} loads of four present files, {} read(s)\n", kLoads, cache.reads());
  fmt::print("SettingsCache::load (hit)        {:8.3f} s\n", hits.ours);
  fmt::print("4 x stat(2)                      {:8.3f} s\n", hits.reference);
  fmt::print("ratio hit / stats:               {:.2f} (goal: at most 1.5)\n", hits.ratio);
  std::error_code ec;
  fs::remove_all(root, ec);
  return cache.reads() == 1 ? 0 : 1;
}
