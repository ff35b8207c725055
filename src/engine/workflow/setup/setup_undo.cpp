/*
 * Stores one undo record under `.git/quv` and keeps the one it replaces. The write first makes
 * sure `.git` is a real folder, then looks for a record of the same name, renames it to a stamped
 * name if there is one, and creates the new record last.
 */
#include "engine/workflow/setup/setup_undo.h"

#include <fcntl.h>

#include <cerrno>

#include "engine/base/files.h"
#include "engine/base/isotime.h"
#include "engine/workflow/init/bootstrap_files.h"
#include "engine/workflow/init/init_files.h"

namespace quv::workflow::SetupUndo {
namespace {

namespace fs = std::filesystem;

// Leaves noGitFolder false, so a caller can tell a failed write from a folder that has no usable
// `.git`.
std::unexpected<Failure> fail(std::string description) { return std::unexpected(Failure{false, std::move(description)}); }

// Moves the record at `name` in `.git/quv` aside; a name taken already gets a counter.
std::expected<void, Failure> keepOlder(const fs::path& dir, std::string_view name, WallTime now,
                                       const WorkflowBootstrap::FileOps& ops) {
  // Each folder is opened from the descriptor of the one above it, and the rename then works
  // inside that opened folder instead of resolving the whole path again.
  const files::UniqueFd top(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const files::UniqueFd git = top ? WorkflowBootstrap::openFolderAt(top.get(), ".git") : files::UniqueFd();
  const files::UniqueFd folder = git ? WorkflowBootstrap::openFolderAt(git.get(), "quv") : files::UniqueFd();
  if (!folder) return fail(".git/quv를 열지 못했다");
  std::string_view stem = name;
  if (stem.ends_with(".json")) stem.remove_suffix(5);
  const std::string base = std::string(stem) + "." + stamp(now);
  // For "undo.json" the names tried are "undo.20260102T030405Z.json", then
  // "undo.20260102T030405Z-2.json", up to "-99". Only EEXIST moves on to the next name; another
  // error ends the search.
  for (int n = 1; n < 100; ++n) {
    const std::string kept = base + (n == 1 ? "" : "-" + std::to_string(n)) + ".json";
    const int error = ops.install(folder.get(), std::string(name), kept);
    if (error == 0) return {};
    if (error != EEXIST) return fail("이전 기록을 " + kept + "로 옮기지 못했다: " + files::errorText(error));
  }
  return fail("이전 기록을 옮길 이름이 없다");
}

}  // namespace

std::string stamp(WallTime now) {
  std::string out;
  for (char c : isotime::formatSeconds(now)) {
    if (c != '-' && c != ':') out += c;
  }
  return out;
}

std::expected<void, Failure> write(const fs::path& dir, std::string_view name, std::string_view text, WallTime now,
                                   const WorkflowBootstrap::FileOps& ops) {
  const auto git = WorkflowBootstrap::lstat(dir / ".git");
  // A link named `.git` is seen as a link here, not as the folder it points to, and so is refused.
  if (!git || *git != fs::file_type::directory) return std::unexpected(Failure{true, ""});
  const std::string path = ".git/quv/" + std::string(name);
  auto existing = WorkflowInit::readFile(dir, path);
  if (!existing) return fail(path + ": " + existing.error().message);
  if (existing->bytes) {
    // The old record must leave the name before the new one is created there; if it cannot be
    // moved, nothing new is written.
    if (auto kept = keepOlder(dir, name, now, ops); !kept) return kept;
  }
  // If this fails, the older record stays under its stamped name and is not moved back.
  auto done = WorkflowInit::create(dir, path, text, 0644, ops);
  if (!done) return fail(path + ": " + WorkflowInit::describe(done.error()));
  return {};
}

}  // namespace quv::workflow::SetupUndo
