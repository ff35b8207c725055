// WorkflowBootstrap's seal: the two seal files of a workflow project, `.agent-workflow/project.yaml` (the
// binding to one distribution and its consumer surfaces) and `.agent-workflow/lock.yaml` (the pinned release,
// source revision and manifest digest, with a digest of the binding and one of itself). Both are strict JSON
// in a fixed layout; their digests are taken over the canonical text of the parsed document, never over
// bytes, so re-indenting or reordering a file keeps them. Nothing here touches the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/foundation/protected_files.h"
#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/json/jschema.h"
#include "engine/workflow/json/jv.h"

namespace quv::workflow::WorkflowBootstrap {

inline constexpr std::string_view bindingPath = protected_files::workflow::sealBinding;
inline constexpr std::string_view lockPath = protected_files::workflow::sealLock;
inline constexpr std::string_view initializationPath = protected_files::workflow::initializationRecord;
// The bootstrap procedure the pack must name as its bootstrap entry.
inline constexpr std::string_view entry = protected_files::workflow::bootstrapEntry;

inline constexpr std::string_view codeProjectID = "project_id_invalid";
inline constexpr std::string_view codeUnreadable = "unreadable";
inline constexpr std::string_view codeNotJSON = "not_json";
inline constexpr std::string_view codeSchema = "schema";
inline constexpr std::string_view codeBindingDigest = "binding_digest_mismatch";
inline constexpr std::string_view codeLockDigest = "lock_digest_mismatch";
inline constexpr std::string_view codeManifest = "manifest_digest_mismatch";
inline constexpr std::string_view codeRevision = "source_revision_mismatch";
inline constexpr std::string_view codeRelease = "release_version_mismatch";
inline constexpr std::string_view codeProjectIDs = "project_id_mismatch";
inline constexpr std::string_view codeInputs = "inputs_unavailable";

// What a seal pins, read from the pack's distribution manifest.
struct Inputs {
  std::string releaseVersion;
  std::string sourceRevision;
  std::string distributionDigest;        // "sha256:" + 64 hex digits
  std::vector<std::string> consumers;    // sorted by UTF-8 bytes
  std::string bootstrapEntry;            // "BOOTSTRAP.md"
  std::optional<JSchema> bindingSchema;  // project.yaml's schema; absent: every document passes it
  std::optional<JSchema> lockSchema;     // lock.yaml's
};

struct Seal {
  std::string projectID;
  std::string binding;  // the bytes of project.yaml
  std::string lock;     // the bytes of lock.yaml
  std::string bindingDigest;
  std::string lockDigest;

  friend bool operator==(const Seal&, const Seal&) = default;
};

// ^[a-z0-9][a-z0-9._-]*$
bool validProjectID(std::string_view text);

struct DerivedProjectID {
  std::string id;
  bool ok = false;
  friend bool operator==(const DerivedProjectID&, const DerivedProjectID&) = default;
};
// The last non-empty piece of a GitLab project path, lower-cased; `id` is given even when it is not valid.
DerivedProjectID projectID(std::string_view gitlabPath);

struct ResolvedProjectID {
  std::string id;  // empty when refused
  WorkflowCheckResult result;
};
// The `--project-id` value when one was given (even an empty one), else the id derived from the GitLab
// project path; "project-id" passed, or blocked with one "project_id_invalid" finding.
ResolvedProjectID resolveProjectID(const std::optional<std::string>& flag, std::string_view gitlabProject);

struct Built {
  std::optional<Seal> seal;
  std::vector<WorkflowCheckFinding> findings;  // empty exactly when there is a seal
};
// The seal of a project_id: both files rendered in their fixed layout, then checked as any found pair is.
Built build(const Inputs& inputs, std::string_view projectID);

// The findings of a pair of seal files against the inputs, empty when they agree: both files parsed and
// validated first (a file that is not a JSON object or breaks its schema stops the cross-checks), then the
// two digests, the first source's pinned values and the project_ids.
std::vector<WorkflowCheckFinding> check(const Inputs& inputs, std::string_view binding, std::string_view lock);

// A copy of the value, or nothing when a number inside it is not an integer.
std::optional<JV> plain(const JV& value);
// The object of the pairs, set in order.
JObject obj(std::vector<std::pair<std::string, JV>> members);
// "sha256:" + the hex SHA-256 of the canonical JSON text; nothing for a value holding a non-integer number.
std::optional<std::string> digest(const JV& value);

}  // namespace quv::workflow::WorkflowBootstrap
