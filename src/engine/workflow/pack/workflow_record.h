// WorkflowRecord: the project record ".quv/workflow.json" that ties a repository to the installed workflow
// pack, its GitLab project, the pack files installed, the registered agent IDs and every re-seal. It is
// written in one canonical layout (fixed member order, maps by UTF-8 bytes, false flags and empty optional
// members left out, two spaces, one final line feed) and read strictly: unknown members, malformed digests,
// paths, IDs and users are refused with one exact sentence naming the first fault.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/files.h"
#include "engine/foundation/protected_files.h"
#include "engine/workflow/json/jv.h"
#include "engine/workflow/pack/workflow_error.h"

namespace quv::workflow {

struct WorkflowRecord {
  struct Pack {
    std::string name;
    std::string version;
    std::string packDigest;
    std::string correctionsDigest;
    std::string distributionDigest;
    std::string sourceRevision;
    friend bool operator==(const Pack&, const Pack&) = default;
  };
  struct File {
    std::string digest;
    bool region = false;   // the entry stands for a marked region inside the file
    bool skipped = false;  // the installation skipped writing the file
    friend bool operator==(const File&, const File&) = default;
  };
  struct Agent {
    std::string gitlabUser;
    std::string added;  // when it was registered
    friend bool operator==(const Agent&, const Agent&) = default;
  };
  struct Rebootstrap {
    std::string at;
    std::string reason;
    std::string projectID;
    std::string lockBefore;  // may be empty
    std::string lockAfter;
    friend bool operator==(const Rebootstrap&, const Rebootstrap&) = default;
  };
  enum class OwnerError { notRegistered, otherUser };

  static constexpr std::string_view path = protected_files::workflow::record;
  static constexpr std::string_view format = "quv-workflow-project/1";
  static constexpr std::string_view agentCheck = "agent-registry";
  // The largest record read(dir:) reads.
  static constexpr std::size_t maxBytes = 16u << 20;

  Pack pack;
  std::string gitlabProject;
  // std::string orders by unsigned bytes, a prefix first: the order the file is written in.
  std::map<std::string, File> files;
  std::map<std::string, Agent> agents;
  std::vector<Rebootstrap> rebootstraps;  // oldest first
  std::optional<JObject> initialization;

  // The file's bytes, ending in one line feed.
  std::string marshal() const;
  // The record of a file's bytes, or a WorkflowError::message naming the first fault.
  static std::expected<WorkflowRecord, WorkflowError> parse(std::string_view bytes);

  // How read(dir:) reads a file: a regular file up to a size, symbolic links already resolved.
  using Reader = std::function<std::expected<std::string, files::FileError>(const std::filesystem::path&,
                                                                           std::size_t maxBytes)>;
  // The record of the repository folder `dir`: none when nothing exists at its path (links followed).
  // Links are resolved and the file is read as a regular file of at most maxBytes; a folder, FIFO, device,
  // larger or unreadable file gives ".quv/workflow.json를 읽지 못했다". Parse errors pass through.
  static std::expected<std::optional<WorkflowRecord>, WorkflowError> read(const std::filesystem::path& dir);
  static std::expected<std::optional<WorkflowRecord>, WorkflowError> read(const std::filesystem::path& dir,
                                                                          const Reader& reader);

  // At least two segments of letters, digits, "_", "." and "-" joined by single slashes, no "..".
  static bool isProjectPath(std::string_view text);
  // A GitLab user name: letters, digits, "_", "." and "-", at least one.
  static bool isUser(std::string_view text);
  // "sha256:" and 64 lower-case hexadecimal digits.
  static bool isDigest(std::string_view text);

  // The registered agent IDs in ascending byte order.
  std::vector<std::string> agentIDs() const;
  // None when `agentID` is registered to `user` (exact text), else why not.
  std::optional<OwnerError> checkOwner(std::string_view agentID, std::string_view user) const;

  // Member by member; the initialization objects by key order and JV equality.
  friend bool operator==(const WorkflowRecord&, const WorkflowRecord&) = default;
};

}  // namespace quv::workflow
