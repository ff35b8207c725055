// Session store speed on large inputs, each next to a plain reference on the same files in the same run:
//  - reading transcripts of 100, 10 and 1 MB against reading the same file and parsing each of its lines with
//    simdjson's DOM parser, with the peak memory of each (measured in a fresh process) against the
//    file's size;
//  - reading a hostile transcript of a million lines (tiny events, lines of unknown kinds, payloads
//    nested deep or spread wide), and one of a million one-block messages, against the same simdjson
//    reference;
//  - listing 10,000 sessions (with a warm and a cold meta cache) against a bare readdir-and-stat loop
//    over the same meta files.
// QUV_SESSION_BENCH=<word> runs only the parts whose name holds the word ("transcript", "MB", "small", "payloads",
// "messages", "sessions"); with QUV_SESSION_BENCH_KEEP set the transcripts are left in the temporary folder, for a profiler.
// Each read is also set beside the file read a megabyte at a time into one buffer used again (as the reader reads
// it) and each line parsed with simdjson's DOM parser. QUV_SESSION_MEMORY=kept has the process keep the memory it
// frees (no trimming, no mapping of large blocks), so a read reuses the pages of the one before on both sides.
#include "best_seconds.h"
#include "peak_memory.h"
#include "paired_runs.h"
#include "sample_transcript.h"
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <simdjson.h>

#include "engine/session/session_store.h"

namespace {

using quv::SessionEvent;
using quv::SessionStore;

using quv::bench::bestSeconds;
using quv::bench::makeTranscript;
using quv::bench::pairedMedians;
using quv::bench::writeFile;

std::string plainRead(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  ::fstat(fd, &st);
  std::string out(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t got = ::read(fd, out.data() + done, out.size() - done);
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return out;
}

// Transcripts that cost the reader per line rather than per byte: a million short lines of small events
// and lines of a kind this version does not know; or lines whose payloads are nested deep or spread wide
// (each payload is kept as its text).
std::string makeHostileTranscript(std::size_t lines, bool payloads, bool messagesOnly = false) {
  const auto now = std::chrono::system_clock::now();
  std::string out = *SessionStore::encodeLine(SessionEvent::header(1, now));
  std::string deep, wide = "{";
  for (int i = 0; i < 100; ++i) deep += "[";
  deep += "1";
  for (int i = 0; i < 100; ++i) deep += "]";
  for (int i = 0; i < 200; ++i) wide += fmt::format("{}\"k{:03}\":{}", i ? "," : "", i, i);  // in key order
  wide += "}";
  const std::string stamp = "\"timestamp\":\"2025-01-02T03:04:05Z\",\"uuid\":\"6F1A7B9C-3D2E-4F50-8A6B-7C8D9E0F1A2B\"";
  for (std::size_t i = 1; i < lines; ++i) {
    if (payloads) {
      out += "{\"payload\":" + (i % 2 ? deep : wide) + "," + stamp + ",\"type\":\"goal\"}\n";
      continue;
    }
    switch (messagesOnly ? 1 : i % 4) {
      case 0:
        out += "{" + stamp + ",\"type\":\"future_kind\",\"x\":" + std::to_string(i) + "}\n";
        break;
      case 1:
        out += *SessionStore::encodeLine(SessionEvent::message({quv::Role::user, {quv::TextBlock{"ok, go on"}}}, now));
        break;
      case 2:
        out += *SessionStore::encodeLine(
            SessionEvent::message({quv::Role::user, {quv::ToolResultBlock{"toolu_1", "done", false}}}, now));
        break;
      default:
        out += *SessionStore::encodeLine(SessionEvent::permission("Bash", "allow", "rule", std::nullopt, now));
    }
  }
  return out;
}

// Reads a file and parses each of its lines with simdjson's DOM parser: the least a reader must do.
std::size_t simdjsonLines(const std::filesystem::path& path, simdjson::dom::parser& parser) {
  const std::string bytes = plainRead(path);
  std::size_t parsed = 0;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    if (end > start) {
      simdjson::dom::element root;
      if (parser.parse(bytes.data() + start, end - start).get(root) == simdjson::SUCCESS) ++parsed;
    }
    start = end + 1;
  }
  return parsed;
}

// The same, reading the file a megabyte at a time into `buffer`, used again for every chunk and every read.
std::size_t simdjsonChunkedLines(const std::filesystem::path& path, simdjson::dom::parser& parser,
                                 std::string& buffer) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t parsed = 0, held = 0;  // `held`: the bytes of an unfinished line at the front of `buffer`
  for (bool atEnd = false; !atEnd;) {
    buffer.resize(std::max(buffer.size(), held + kChunk + simdjson::SIMDJSON_PADDING));
    const ssize_t got = ::read(fd, buffer.data() + held, kChunk);
    atEnd = got <= 0;
    const std::size_t end = held + (got > 0 ? static_cast<std::size_t>(got) : 0);
    std::size_t start = 0;
    while (start < end) {
      const void* feed = std::memchr(buffer.data() + start, '\n', end - start);
      if (!feed && !atEnd) break;
      const std::size_t stop = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - buffer.data()) : end;
      simdjson::dom::element root;
      if (stop > start && parser.parse(buffer.data() + start, stop - start, false).get(root) == simdjson::SUCCESS) {
        ++parsed;
      }
      start = stop + 1;
    }
    held = start < end ? end - start : 0;
    std::memmove(buffer.data(), buffer.data() + end - held, held);
  }
  ::close(fd);
  return parsed;
}

}  // namespace

int main(int argc, char** argv) {
  const char* memory = std::getenv("QUV_SESSION_MEMORY");
  const bool keptMemory = memory != nullptr && std::string_view(memory) == "kept";
  if (keptMemory) {
    ::mallopt(M_MMAP_MAX, 0);
    ::mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  }
  // The modes a child runs in to tell its peak memory.
  if (argc > 1 && std::string_view(argv[1]).starts_with("--")) {
    const std::string_view mode = argv[1];
    if (mode == "--read" && argc > 3) {
      if (!SessionStore(argv[2]).read(argv[3])) return 1;
    } else if (mode == "--simdjson" && argc > 2) {
      simdjson::dom::parser parser;
      if (simdjsonLines(argv[2], parser) == 0) return 1;
    }
    fmt::print("{}\n", peakResidentBytes());
    return 0;
  }

  std::string base = (std::filesystem::temp_directory_path() / "quv-session-bench-XXXXXX").string();
  if (!::mkdtemp(base.data())) return 1;
  const std::filesystem::path root = base;
  SessionStore store(root);
  constexpr int kRounds = 3;
  // The reads take turns with their reference more often: a pair's ratio swings on a busy machine.
  constexpr int kReadRounds = 7;

  // Transcripts of 100, 10 and 1 MB (most sessions are small: a read's fixed cost weighs there), one of a
  // million small lines, and one of 200,000 lines with large payloads. A small one is read several times a
  // round, so that a round takes about as long as one read of the large one.
  simdjson::dom::parser parser;
  struct Transcript {
    const char* name;
    std::function<std::string()> make;
    int readsPerRound = 1;
  };
  const Transcript transcripts[] = {
      {"transcript", [] { return makeTranscript(std::size_t{100} << 20); }},
      {"transcript of 10 MB", [] { return makeTranscript(std::size_t{10} << 20); }, 10},
      {"transcript of 1 MB", [] { return makeTranscript(std::size_t{1} << 20); }, 100},
      {"million small lines", [] { return makeHostileTranscript(1000000, false); }},
      {"large payloads", [] { return makeHostileTranscript(200000, true); }},
      {"million small messages", [] { return makeHostileTranscript(1000000, false, true); }},
  };
  const char* only = std::getenv("QUV_SESSION_BENCH");
  const auto wanted = [&](std::string_view name) { return !only || name.find(only) != std::string_view::npos; };
  for (const Transcript& t : transcripts) {
    if (!wanted(t.name)) continue;
    auto meta = store.create("/home/me/src/project", "model", "default", std::chrono::system_clock::now());
    const std::filesystem::path path = *store.transcriptPath(meta->id);
    double megabytes = 0;
    {
      const std::string transcript = t.make();
      writeFile(path, transcript);
      megabytes = static_cast<double>(transcript.size()) / (1 << 20);
    }
    std::size_t events = 0, lines = 0;
    const int reads = t.readsPerRound;
    auto m = pairedMedians(
        kReadRounds,
        [&] {
          for (int i = 0; i < reads; ++i) {
            auto read = store.read(meta->id);
            if (!read) std::abort();
            events = read->size();
          }
        },
        [&] {
          for (int i = 0; i < reads; ++i) lines = simdjsonLines(path, parser);
        });
    m.ours /= reads;
    m.reference /= reads;
    fmt::print("{}: {:.1f} MB, {} lines, {} events; medians of {} paired runs{}\n", t.name, megabytes, lines, events,
               kReadRounds, reads > 1 ? fmt::format(" of {} reads each", reads) : "");
    fmt::print("SessionStore::read               {:8.4f} s  {:8.1f} MB/s\n", m.ours, megabytes / m.ours);
    fmt::print("read + simdjson DOM per line     {:8.4f} s  {:8.1f} MB/s\n", m.reference, megabytes / m.reference);
    fmt::print("ratio read / simdjson:           {:.2f}{}\n", m.ratio, reads > 1 ? " (goal: at most 1.3)" : "");
    std::string buffer;
    auto chunked = pairedMedians(
        kReadRounds,
        [&] {
          for (int i = 0; i < reads; ++i) {
            if (!store.read(meta->id)) std::abort();
          }
        },
        [&] {
          for (int i = 0; i < reads; ++i) lines = simdjsonChunkedLines(path, parser, buffer);
        });
    chunked.reference /= reads;
    fmt::print("read by 1 MB chunks into one buffer + simdjson DOM per line  {:8.4f} s  ratio read / it: {:.2f}\n",
               chunked.reference, chunked.ratio);
    fmt::print("memory freed: {}\n", keptMemory ? "kept by the process for the next read (QUV_SESSION_MEMORY=kept)"
                                                 : "as the allocator does by default");
    const double fileBytes = megabytes * (1 << 20);
    fmt::print("peak memory, read                {:8.2f} x the file\n",
               peakBytesOf({"--read", root.string(), meta->id}) / fileBytes);
    fmt::print("peak memory, simdjson            {:8.2f} x the file\n\n",
               peakBytesOf({"--simdjson", path.string()}) / fileBytes);
  }

  const bool keep = std::getenv("QUV_SESSION_BENCH_KEEP") != nullptr;
  if (keep) fmt::print("transcripts kept in {}\n", root.string());
  const auto finish = [&] {
    std::error_code ec;
    if (!keep) std::filesystem::remove_all(root, ec);
    return 0;
  };
  if (!wanted("sessions")) return finish();

  // 10,000 sessions.
  constexpr int kSessions = 10000;
  SessionStore many(root / "many");
  std::filesystem::create_directories(root / "many" / "sessions");
  for (int i = 0; i < kSessions; ++i) {
    quv::SessionMeta m;
    m.id = fmt::format("{:08x}-0000-4000-8000-{:012x}", i, i);
    m.cwd = "/home/me/src/project";
    m.title = fmt::format("Session number {}", i);
    m.createdAt = std::chrono::system_clock::now() - std::chrono::hours(i);
    m.updatedAt = m.createdAt;
    m.model = "model";
    m.permissionMode = "default";
    m.sessionAllowedTools = {"Bash(make:*)", "Read"};
    std::filesystem::path dir = root / "many" / "sessions" / m.id;
    std::filesystem::create_directory(dir);
    writeFile(dir / "meta.json", m.toJSON().jsonString());
  }
  std::size_t listed = 0;
  const double statLoop = bestSeconds(kRounds, [&] {
    std::size_t found = 0;
    DIR* d = ::opendir((root / "many" / "sessions").c_str());
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;
      struct stat st {};
      std::string path = (root / "many" / "sessions" / e->d_name / "meta.json").string();
      if (::lstat(path.c_str(), &st) == 0) ++found;
    }
    ::closedir(d);
    benchmark::DoNotOptimize(found);
  });
  const double cold = bestSeconds(kRounds, [&] {
    SessionStore fresh(root / "many");
    listed = fresh.list().size();
  });
  many.list();
  const double warm = bestSeconds(kRounds, [&] { listed = many.list().size(); });
  fmt::print("sessions listed: {}\n", listed);
  fmt::print("readdir + stat loop      {:8.4f} s\n", statLoop);
  fmt::print("list, warm cache         {:8.4f} s\n", warm);
  fmt::print("list, cold cache         {:8.4f} s\n", cold);
  fmt::print("ratio warm list / stat loop:  {:.1f}\n", warm / statLoop);
  fmt::print("ratio cold list / stat loop:  {:.1f}\n", cold / statLoop);
  return finish();
}
