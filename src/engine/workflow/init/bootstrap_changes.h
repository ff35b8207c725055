// What a rebootstrap would change: the seal files on disk compared field by field with a new seal, each
// value from disk shown only when it has one of the seal's own forms; and the lock digest a rebootstrap
// records.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/workflow/init/bootstrap_seal.h"
#include "engine/workflow/json/jv.h"

namespace quv::workflow::WorkflowBootstrap {

struct Change {
  std::string field;   // "project.yaml project_id", "lock.yaml sources/0/release_version", …
  std::string before;  // the value on disk, filtered
  std::string after;   // the value in the new seal
  friend bool operator==(const Change&, const Change&) = default;
};

// The nine compared fields of both files, project.yaml first, that show differently; empty when none does.
std::vector<Change> diff(const std::optional<std::string>& prevBinding, const std::optional<std::string>& prevLock,
                         const Seal& seal);

// The "lock_digest" of lock.yaml's bytes when it is a string of the digest form; else the empty text.
std::string lockDigest(const std::optional<std::string>& lock);

// A value as the preview shows it: a string as itself, an array as "[" + its elements joined by ", " + "]"
// (strings as themselves, others as Python writes them), nothing or null as "(없음)", anything else as
// Python writes it.
std::string show(const JV* value);

}  // namespace quv::workflow::WorkflowBootstrap
