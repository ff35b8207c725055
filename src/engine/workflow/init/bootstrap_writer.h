// Writing a seal: a first seal that never overwrites anything, or a rebootstrap that replaces both files only
// while they still hold exactly the bytes the gate read. The bytes are proven in temporary files first
// (written, read back and checked) and then installed; any failure after the folder was first changed puts it
// back as it was, naming in the message what could not be restored. After the first checks every file is
// reached through a descriptor of `.agent-workflow` opened without following a link, so a link swapped in
// later is never followed. A first seal is both files or neither as the gate reads it, even when the process
// is killed between the two (bootstrap_pending.h); a write first takes back such a cut-short seal.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/workflow/init/bootstrap_seal.h"

namespace quv::workflow::WorkflowBootstrap {

struct WriteFailure {
  std::string description;  // what the user reads
  friend bool operator==(const WriteFailure&, const WriteFailure&) = default;
};

// The two ways a proven temporary file is put in place, both on names inside the folder open at `folder`.
// Tests pass their own to fail a step; callers keep the defaults.
struct FileOps {
  // Moves a file onto an existing target in one step: true on success.
  std::function<bool(int folder, const std::string& from, const std::string& to)> rename;
  // Gives a file the name of a target that must not exist yet, never replacing one: 0, EEXIST when the
  // target is there, or another error number.
  std::function<int(int folder, const std::string& from, const std::string& to)> install;

  FileOps();
};

// Puts `seal` (built from `inputs`) on disk under `dir`. With `replace` false every target must be absent;
// with it true each target must still hold its previous bytes (nothing: it must still be absent).
std::expected<void, WriteFailure> write(const std::filesystem::path& dir, const Seal& seal, const Inputs& inputs,
                                        const std::optional<std::string>& prevBinding,
                                        const std::optional<std::string>& prevLock, bool replace,
                                        const FileOps& ops = {});

// A first seal.
std::expected<void, WriteFailure> create(const std::filesystem::path& dir, const Seal& seal, const Inputs& inputs,
                                         const FileOps& ops = {});
// A rebootstrap over the bytes the gate read (its Status's bindingBytes and lockBytes).
std::expected<void, WriteFailure> replace(const std::filesystem::path& dir, const Seal& seal, const Inputs& inputs,
                                          const std::optional<std::string>& prevBinding,
                                          const std::optional<std::string>& prevLock, const FileOps& ops = {});

}  // namespace quv::workflow::WorkflowBootstrap
