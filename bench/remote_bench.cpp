// The remote link's hot paths, each beside a reference on the same input in the same run (counter "ratio",
// ours over the reference):
// - cleaning 100 MB of coloured compiler output with RemoteEvents::plain beside Debian's ansi2txt
//   (colorized-logs) on the same file; both read the file and write the result to /dev/null;
// - building "delta" frames of streamed text beside the generic JSON writer making the same object;
// - a session's register history (reading its 50 MB transcript and picking the newest records) beside
//   reading the transcript alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <malloc.h>
#include <unistd.h>

#include "core/remote/remote_events.h"
#include "core/remote/remote_frame.h"
#include "engine/base/ids.h"
#include "engine/session/session_store.h"
#include "sample_transcript.h"
#include "side_by_side.h"

namespace {

namespace fs = std::filesystem;

fs::path scratch() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("quv-remote-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// Compiler and build-tool output as a terminal shows it: coloured diagnostics, carets, progress lines
// redrawn with carriage returns, a title set by an operating-system command now and then.
std::string colouredBuildLog(std::size_t bytes) {
  std::mt19937 rng(11);
  std::string out;
  out.reserve(bytes + 4096);
  for (int line = 0; out.size() < bytes; ++line) {
    const std::string file = "/home/me/src/project/module" + std::to_string(rng() % 40) + "/file.cpp";
    switch (line % 6) {
      case 0:
        out += "\x1b[1m" + file + ":" + std::to_string(rng() % 900) + ":" + std::to_string(rng() % 80) +
               ": \x1b[0m\x1b[0;1;31merror: \x1b[0m\x1b[1muse of undeclared identifier 'value" +
               std::to_string(rng() % 100) + "'\x1b[0m\n";
        break;
      case 1: out += "    return value + compute(first, second) * factor; // a line of the source\n"; break;
      case 2: out += "\x1b[0;1;32m           ^~~~~\x1b[0m\n"; break;
      case 3:
        out += "\x1b[1m" + file + ":12:3: \x1b[0m\x1b[0;1;35mwarning: \x1b[0m\x1b[1munused variable 'x' "
               "[-Wunused-variable]\x1b[0m\r\n";
        break;
      case 4: out += "[" + std::to_string(line % 100) + "/412] \x1b[32mBuilding CXX object src/core/remote.cpp.o\x1b[0m\r\x1b[K"; break;
      default: out += "\x1b]0;make: " + std::to_string(line) + "\x07" + "compiled " + file + "\n"; break;
    }
  }
  return out;
}

// Reads the file into `into`, whose memory is kept from one iteration to the next (ansi2txt, too, reads
// into a buffer it reuses).
void readFile(const fs::path& path, std::string& into) {
  into.resize(fs::file_size(path));
  FILE* in = std::fopen(path.c_str(), "rb");
  into.resize(std::fread(into.data(), 1, into.size(), in));
  std::fclose(in);
}

void plainBesideAnsi2txt(benchmark::State& state) {
  const fs::path input = scratch() / "build.log";
  if (!fs::exists(input)) quv::bench::writeFile(input, colouredBuildLog(std::size_t{100} << 20));
  if (std::system("command -v ansi2txt >/dev/null") != 0) {
    state.SkipWithError("ansi2txt (Debian colorized-logs) is not installed");
    return;
  }
  const std::string command = "ansi2txt < '" + input.string() + "' > /dev/null";
  std::string text;
  readFile(input, text);
  const auto totals = quv::bench::sideBySide(
      state,
      [&] {
        readFile(input, text);
        const std::string plain = quv::RemoteEvents::plain(text);
        FILE* sink = std::fopen("/dev/null", "wb");
        std::fwrite(plain.data(), 1, plain.size(), sink);
        std::fclose(sink);
        return plain.size();
      },
      [&] { return std::system(command.c_str()); });
  quv::bench::reportBytes(state, totals, fs::file_size(input), "ansi2txt");
}

void deltaFrames(benchmark::State& state) {
  std::string prose;
  while (prose.size() < 64 << 10) prose += "Streaming the answer: \"quoted\" path/to/file.cpp:12 — 한글 text.\n";
  const std::size_t chunk = static_cast<std::size_t>(state.range(0));
  constexpr int frames = 2000;
  const std::string sid = quv::ids::uuidLower();
  const auto now = std::chrono::system_clock::now();
  const auto totals = quv::bench::sideBySide(
      state,
      [&] {
        std::size_t bytes = 0;
        for (int i = 0; i < frames; ++i) {
          const std::string_view text = std::string_view(prose).substr((i * 7) % 4096, chunk);
          bytes += quv::RemoteFrame::encode("delta", sid, quv::RemoteFrame::deltaBody("text", text), now).size();
        }
        return bytes;
      },
      [&] {
        std::size_t bytes = 0;
        for (int i = 0; i < frames; ++i) {
          const std::string_view text = std::string_view(prose).substr((i * 7) % 4096, chunk);
          quv::JSONValue frame = quv::JSONObject{{"body", quv::JSONObject{{"kind", "text"}, {"text", text}}},
                                                 {"id", quv::ids::randomHex(12)},
                                                 {"sid", sid},
                                                 {"ts", quv::RemoteFrame::stamp(now)},
                                                 {"type", "delta"},
                                                 {"v", 1}};
          bytes += frame.jsonString().size();
        }
        return bytes;
      });
  quv::bench::reportBytes(state, totals, frames * chunk, "json_writer");
}

void historyBesideRead(benchmark::State& state) {
  const quv::SessionStore store(scratch() / "store");
  static std::string id;
  if (id.empty()) {
    auto meta = store.create("/home/me/src/project", "model", "default", std::chrono::system_clock::now());
    id = meta->id;
    quv::bench::writeFile(*store.transcriptPath(id), quv::bench::makeTranscript(std::size_t{50} << 20));
  }
  const auto totals = quv::bench::sideBySide(
      state,
      [&] {
        auto records = store.read(id);
        return quv::RemoteEvents::history(*records).size();
      },
      [&] { return store.read(id)->size(); });
  quv::bench::reportBytes(state, totals, fs::file_size(*store.transcriptPath(id)), "read");
}

BENCHMARK(plainBesideAnsi2txt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(deltaFrames)->Arg(64)->Arg(2048)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(historyBesideRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // Large buffers freed by one iteration are reused by the next instead of being given back to the kernel
  // and faulted in again: the benchmarks time the work, not the page faults.
  ::mallopt(M_MMAP_THRESHOLD, 1 << 30);
  ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(scratch(), ignored);
  return 0;
}
