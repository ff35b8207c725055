// The guarded file access of init's planning and writing: a repository path is refused when it could leave
// the repository or pass through a symbolic link; a new file never replaces one that appeared, and a changed
// file is replaced only while it still holds exactly the planned bytes. Writes walk the path folder by folder
// through descriptors opened without following links, so a link planted after the checks is never followed,
// and put the bytes in place only whole (a temporary file in the same folder, then one rename).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <sys/types.h>

#include "engine/base/files.h"
#include "engine/workflow/init/bootstrap_writer.h"
#include "engine/workflow/init/init_plan.h"

namespace quv::workflow::WorkflowInit {

// A write's error: a refusal, or a system error passed on.
using WriteError = std::variant<PlanError, files::FileError>;
// The refusal's message, or the system error's text.
std::string describe(const WriteError& error);

// The path's pieces between "/" characters, empty ones kept.
std::vector<std::string_view> pathPieces(std::string_view path);

// The refusal of a path whose piece `walked` (the path up to that piece) is a symbolic link.
PlanError symlinkRefusal(std::string_view walked);

// Refuses, with "bad_path", "symlink_in_path", "not_a_regular_file" or "not_a_directory", a path that may
// not be written under `dir`.
std::expected<void, PlanError> checkPath(const std::filesystem::path& dir, std::string_view path);

struct ReadFile {
  std::optional<std::string> bytes;  // none: the file does not exist
  mode_t mode = 0;                   // its permission bits; 0 when absent
};
// The checked path's content and mode ("unreadable" when it cannot be read).
std::expected<ReadFile, PlanError> readFile(const std::filesystem::path& dir, std::string_view path);

// A new file with exactly `mode`, its missing folders made 0755; "changed" when a file is there by then.
// `ops` puts the temporary file in place (tests fail a step through it).
std::expected<void, WriteError> create(const std::filesystem::path& dir, std::string_view path, std::string_view bytes,
                                       mode_t mode, const WorkflowBootstrap::FileOps& ops = {});
// The file's content replaced by `bytes` only while it still holds exactly `expected` (none: it must not
// exist, and is then created).
std::expected<void, WriteError> replace(const std::filesystem::path& dir, std::string_view path,
                                        const std::optional<std::string>& expected, std::string_view bytes, mode_t mode,
                                        const WorkflowBootstrap::FileOps& ops = {});

struct Written {
  std::vector<std::string> written;  // the paths written, in order
  std::optional<std::string> error;  // the path that failed, ": " and why
};
// The plan's writing items in order, stopping at the first failure; what was written stays written. `ops`
// puts each temporary file in place.
Written write(const Plan& plan, const WorkflowBootstrap::FileOps& ops = {});

}  // namespace quv::workflow::WorkflowInit
