// Listing the local bus: readRegistrations over 50 registration files of 20 sessions each, beside two references on the
// same folder in the same run: the least any listing must do (readdir, read every file whole and parse it with
// simdjson's DOM parser, no records built, nothing checked), and the same with the engine's generic JSONValue::parse in
// place of the DOM parse.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <simdjson.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/json/json_value.h"
#include "engine/localbus/local_bus.h"
#include "paired_runs.h"

namespace {

using namespace quv;

// With 20 sessions per file, one listing covers 1,000 sessions.
constexpr int kFiles = 50;
constexpr int kSessions = 20;

BusRegistration registration(int n, WallTime now) {
  const std::string stamp = local_bus::stamp(now);
  // The address is left empty because it is derived from the endpoint id, which is only generated
  // here.
  BusRegistration r{1, local_bus::newEndpointId(), "quv-mac", 1000 + n, "", local_bus::newToken(), stamp, {}};
  r.address = "/home/someone/.quv/run/" + r.endpoint.substr(0, 16) + ".sock";
  for (int s = 0; s < kSessions; ++s) {
    r.sessions.push_back(
        BusSession{"quv-mac",
                   "9F3C2A10-77B1-4E0B-A0C3-" + std::to_string(100000000000 + s),
                   "builder",
                   "Reviewer",
                   "/home/someone/projects/workbench",
                   "interactive",
                   {"inbox", "push"},
                   "device-" + std::to_string(n),
                   JSONValue(JSONObject{{"suite", "quv-e2e-1"},
                                        {"kem_public", "q2b8Xk4yM0e6oYp5n7Wl1dVJ0sZrT9uHcGfA3iKjLmN="},
                                        {"sign_public", "Zt1Yw3Vx5Uv7Ts9Rq1Po3Nm5Lk7Ji9Hg1Fe3Dc5Ba7="}}),
                   stamp,
                   stamp});
  }
  return r;
}

// The references: the same files listed, read and parsed, nothing more.
template <typename Parse>
std::size_t readdirReadParse(const std::string& run, Parse&& parse) {
  // Returns how many files parsed, which gives the caller a result to keep alive. The parser is a
  // parameter, so both references share the same listing and reading cost.
  std::size_t parsed = 0;
  DIR* dir = ::opendir(run.c_str());
  // Declared outside the loop so that its capacity carries over from file to file.
  std::string text;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const int fd = ::open((run + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    text.clear();
    char buffer[65536];
    // Reads until end of file or an error; a file over 64 KiB simply takes more passes.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    if (parse(text)) ++parsed;
  }
  ::closedir(dir);
  return parsed;
}

void BM_ReadRegistrations(benchmark::State& state) {
  // Not const, since mkdtemp writes the final name into the string's own buffer.
  std::string folder = (std::filesystem::temp_directory_path() / "quv-bench-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("mkdtemp");
    return;
  }
  const std::string run = folder + "/run";
  (void)local_bus::ensurePrivateDir(run);
  // The same moment stamps the files and is passed to every read, so the records' age does not
  // change while the benchmark runs.
  const WallTime now = Clock::system().now();
  // Write results are ignored here; the count at the end catches missing files.
  for (int n = 0; n < kFiles; ++n) (void)local_bus::writeRegistration(run, registration(n, now));
  simdjson::dom::parser parser;
  auto domParse = [&](const std::string& text) {
    simdjson::dom::element root;
    return parser.parse(text).get(root) == simdjson::SUCCESS;
  };
  auto valueParse = [](const std::string& text) { return JSONValue::parse(text).has_value(); };
  auto ours = [&] { benchmark::DoNotOptimize(local_bus::readRegistrations(run, now)); };
  // Overwritten in each iteration, so the counters show the last one.
  bench::PairedMedians medians, generic;
  for (auto _ : state) {
    medians = bench::pairedMedians(31, ours, [&] { benchmark::DoNotOptimize(readdirReadParse(run, domParse)); });
    state.SetIterationTime(medians.ours);
  }
  // Measured once, after the loop, and thus outside the reported time. Our side runs again to be
  // paired with this reference, so ratio_to_jsonvalue need not equal the quotient of the two
  // printed times.
  generic = bench::pairedMedians(31, ours, [&] { benchmark::DoNotOptimize(readdirReadParse(run, valueParse)); });
  state.counters["ours_ms"] = medians.ours * 1e3;
  state.counters["readdir_read_simdjson_ms"] = medians.reference * 1e3;
  state.counters["ratio"] = medians.ratio;
  state.counters["readdir_read_jsonvalue_ms"] = generic.reference * 1e3;
  state.counters["ratio_to_jsonvalue"] = generic.ratio;
  // Fewer registrations than files would mean the timings covered less work. This must precede the
  // removal of the folder.
  if (local_bus::readRegistrations(run, now).size() != std::size_t(kFiles)) state.SkipWithError("files missing");
  std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_ReadRegistrations)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
