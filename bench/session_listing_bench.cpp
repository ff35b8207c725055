// Listing 10,000 and 40,000 sessions with a warm meta cache (every meta file decoded before), next to a
// bare readdir-and-lstat loop over the same sessions folder that builds each meta file's path, in paired
// runs (and, for comparison, the same loop looking from the open folder with fstatat, as the listing
// does); and once by a new store, whose cache starts from the listing index the listings before it wrote
// (the page cache stays warm: the first-frame bench measures a first launch with the files dropped from it).
// The listing shares the cached metas; a caller that copies them into a std::vector<SessionMeta> pays for the
// copies, shown on a row of its own.
// The reference uses nothing of ours: it is what any listing must do to see that no meta file changed.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "best_seconds.h"
#include "engine/session/session_store.h"
#include "paired_runs.h"
#include "sample_transcript.h"

namespace {

using quv::SessionStore;
using quv::bench::bestSeconds;
using quv::bench::pairedMedians;

std::size_t statLoop(const std::filesystem::path& sessions) {
  std::size_t found = 0;
  DIR* d = ::opendir(sessions.c_str());
  if (!d) return 0;
  std::string path;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    path = sessions.string();
    path += '/';
    path += e->d_name;
    path += "/meta.json";
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) ++found;
  }
  ::closedir(d);
  return found;
}

// The same loop looking from the open folder, as the listing does.
std::size_t statAtLoop(const std::filesystem::path& sessions) {
  std::size_t found = 0;
  DIR* d = ::opendir(sessions.c_str());
  if (!d) return 0;
  std::string path;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    path = e->d_name;
    path += "/meta.json";
    struct stat st {};
    if (::fstatat(::dirfd(d), path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) ++found;
  }
  ::closedir(d);
  return found;
}

void makeSessions(const std::filesystem::path& root, int count) {
  std::filesystem::create_directories(root / "sessions");
  const auto now = std::chrono::system_clock::now();
  for (int i = 0; i < count; ++i) {
    quv::SessionMeta m;
    m.id = fmt::format("{:08x}-0000-4000-8000-{:012x}", i, i);
    m.cwd = "/home/me/src/project";
    m.title = fmt::format("Session number {}", i);
    m.createdAt = now - std::chrono::hours(i);
    m.updatedAt = m.createdAt;
    m.model = "model";
    m.permissionMode = "default";
    m.sessionAllowedTools = {"Bash(make:*)", "Read"};
    const std::filesystem::path dir = root / "sessions" / m.id;
    std::filesystem::create_directory(dir);
    quv::bench::writeFile(dir / "meta.json", m.toJSON().jsonString());
  }
}

}  // namespace

int main() {
  std::string base = (std::filesystem::temp_directory_path() / "quv-listing-bench-XXXXXX").string();
  if (!::mkdtemp(base.data())) return 1;
  const std::filesystem::path root = base;
  fmt::print("reference: opendir, readdir and lstat of <id>/meta.json for every entry\n\n");
  for (const int count : {10000, 40000}) {
    const std::filesystem::path folder = root / std::to_string(count);
    makeSessions(folder, count);
    SessionStore store(folder);
    std::size_t listed = store.list().size(), stated = 0;
    const auto warm = pairedMedians(
        11, [&] { listed = store.list().size(); }, [&] { stated = statLoop(folder / "sessions"); });
    const auto relative = pairedMedians(
        11, [&] { listed = store.list().size(); }, [&] { stated = statAtLoop(folder / "sessions"); });
    const auto copied = pairedMedians(
        11, [&] { listed = std::vector<quv::SessionMeta>(store.list()).size(); },
        [&] { stated = statLoop(folder / "sessions"); });
    const double cold = bestSeconds(3, [&] { listed = SessionStore(folder).list().size(); });
    fmt::print("{} sessions: {} listed, {} meta files seen by the loop; medians of 11 paired runs\n", count, listed,
               stated);
    fmt::print("list, warm cache         {:8.4f} s\n", warm.ours);
    fmt::print("readdir + lstat loop     {:8.4f} s\n", warm.reference);
    fmt::print("list, new store (index)  {:8.4f} s\n", cold);
    fmt::print("ratio warm list / loop:  {:.2f}\n", warm.ratio);
    fmt::print("ratio warm list / the loop looking from the open folder ({:.4f} s):  {:.2f}\n", relative.reference,
               relative.ratio);
    fmt::print("ratio new store list / loop:  {:.2f}\n", cold / warm.reference);
    fmt::print("ratio warm list copied into a std::vector<SessionMeta> / loop ({:.4f} s):  {:.2f}\n\n", copied.ours,
               copied.ratio);
    std::fflush(stdout);
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
