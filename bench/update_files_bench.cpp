// The SHA-256 of a downloaded release archive: UpdateFiles::sha256 over a 1 GiB file beside the sha256sum
// tool on the same file, in turns, with the median of the pair-by-pair ratios. Usage:
// bench_update_files [size in MiB, default 1024] [folder for the file, default the private temporary folder]
#include <fmt/core.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "paired_runs.h"
#include "core/update/check/update_files.h"
#include "engine/base/files.h"

namespace {

std::string sha256sum(const std::filesystem::path& file) {
  std::string out;
  if (FILE* pipe = ::popen(("sha256sum '" + file.string() + "'").c_str(), "r")) {
    char buffer[256];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    ::pclose(pipe);
  }
  return out.substr(0, 64);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mebibytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const std::filesystem::path folder = argc > 2 ? std::filesystem::path(argv[2]) : quv::files::privateTempFolder();
  const auto file = folder / "quv-linux_bench_x86_64.tar.gz";
  {
    std::ofstream out(file, std::ios::binary);
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block((1 << 20) / sizeof(std::uint64_t));
    for (std::size_t i = 0; i < mebibytes; ++i) {
      for (auto& word : block) word = random();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
  }
  std::string ours, reference;
  // One untimed pass each puts the file in the page cache for both sides.
  ours = quv::UpdateFiles::sha256(file).value_or("");
  reference = sha256sum(file);
  const auto m = quv::bench::pairedMedians(
      5, [&] { ours = quv::UpdateFiles::sha256(file).value_or(""); }, [&] { reference = sha256sum(file); });
  std::filesystem::remove(file);

  const double gib = static_cast<double>(mebibytes) / 1024.0;
  fmt::print("sha256 of {} MiB\n", mebibytes);
  fmt::print("  UpdateFiles::sha256  {:8.3f} s  {:6.2f} GiB/s\n", m.ours, gib / m.ours);
  fmt::print("  sha256sum            {:8.3f} s  {:6.2f} GiB/s\n", m.reference, gib / m.reference);
  fmt::print("  ratio ours / sha256sum: {:.2f} (target: at most 1.2)\n", m.ratio);
  fmt::print("  same digest: {}\n", ours == reference && ours.size() == 64 ? "yes" : "NO");
  return ours == reference ? 0 : 1;
}
