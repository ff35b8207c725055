// Documents the workflow writes or reads that the shipped pack's schemas and templates must fit: the first
// goal issue's contract, seal files in their fixed layout, initialization records in each state init writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/json/jv.h"

namespace quv::workflow::test {

// The first goal issue's contract (schema 1.2.0) for issue number n and agent ID, as compact JSON.
std::string goalContract(int n, std::string_view agent);
// The authoring document of the same issue.
std::string goalFields(std::string_view goal);

// A copy of `value` with the member or element at `path` ("a/b/0") replaced by `replacement`, added when
// missing, or taken out when `replacement` is absent.
JV edited(const JV& value, std::string_view path, std::optional<JV> replacement);

struct SealValues {
  std::string projectID;
  std::string distributionDigest;
  std::string releaseVersion;
  std::string sourceRevision;
  std::vector<std::string> consumers;
  std::string bindingDigest;
  std::string lockDigest;
};
// project.yaml and lock.yaml, byte for byte in the layout the bootstrap writes.
std::string bindingFile(const SealValues& values);
std::string lockFile(const SealValues& values);

struct RecordValues {
  std::string mode = "copy-into-existing-target";
  std::string authorization;
  std::string execution = "not-run";
  bool sealed = false;  // both seal files present
  std::string state = "planned";
};
// An initialization record as compact JSON, members in the record's own order.
std::string initRecord(const RecordValues& values);

}  // namespace quv::workflow::test
