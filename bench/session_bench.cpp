// Session store speed on large inputs, each next to a plain reference on the same files in the same run:
// reading a 100 MB transcript against a plain read(2) of its bytes, and listing 10,000 sessions (with a
// warm and a cold meta cache) against a bare readdir-and-stat loop over the same meta files.
#include "best_seconds.h"
#include "sample_transcript.h"
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "engine/session/session_store.h"

namespace {

using quv::SessionEvent;
using quv::SessionStore;

using quv::bench::bestSeconds;
using quv::bench::makeTranscript;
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


}  // namespace

int main() {
  std::string base = (std::filesystem::temp_directory_path() / "quv-session-bench-XXXXXX").string();
  if (!::mkdtemp(base.data())) return 1;
  const std::filesystem::path root = base;
  SessionStore store(root);
  constexpr int kRounds = 3;

  // One 100 MB transcript.
  auto meta = store.create("/home/me/src/project", "model", "default", std::chrono::system_clock::now());
  const std::string transcript = makeTranscript(100u << 20);
  writeFile(*store.transcriptPath(meta->id), transcript);
  const double megabytes = static_cast<double>(transcript.size()) / (1 << 20);
  std::size_t events = 0;
  const double plain = bestSeconds(kRounds, [&] { benchmark::DoNotOptimize(plainRead(*store.transcriptPath(meta->id))); });
  const double ours = bestSeconds(kRounds, [&] {
    auto read = store.read(meta->id);
    if (!read) std::abort();
    events = read->size();
  });
  fmt::print("transcript: {:.1f} MB, {} events\n", megabytes, events);
  fmt::print("plain read(2)            {:8.3f} s  {:8.1f} MB/s\n", plain, megabytes / plain);
  fmt::print("SessionStore::read       {:8.3f} s  {:8.1f} MB/s\n", ours, megabytes / ours);
  fmt::print("ratio read / plain read:    {:.1f}\n\n", ours / plain);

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

  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
