// The index records of a workflow pack: the catalogue's documents, the corrections made to the pack's original
// texts and the known problems in them, with their JSON form; and one numbered section of a Markdown document.
// Optional fields are absent unless given; equality is field by field.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/json/jv.h"

namespace quv::workflow {

struct WorkflowEntry {
  std::string kind;
  std::string id;
  std::optional<std::string> version;
  std::string path;
  std::optional<std::string> title;
  std::optional<std::vector<std::string>> aliases;
  std::int64_t size = 0;
  std::optional<bool> corrected;
  std::optional<bool> added;
  std::optional<bool> versionCorrected;       // "version_corrected"
  std::optional<std::string> originalVersion;  // "original_version"

  friend bool operator==(const WorkflowEntry&, const WorkflowEntry&) = default;
};

struct WorkflowCorrection {
  std::string id;
  std::string decision;
  std::string reason;
  std::string target;
  std::string op;
  std::optional<bool> quvAuthored;  // "quv_authored"

  friend bool operator==(const WorkflowCorrection&, const WorkflowCorrection&) = default;
};

struct WorkflowKnownIssue {
  std::string kind;
  std::string path;
  std::optional<std::int64_t> line;
  std::string ref;
  std::optional<std::string> detail;

  friend bool operator==(const WorkflowKnownIssue&, const WorkflowKnownIssue&) = default;
};

struct WorkflowSection {
  std::string number;  // "3" or "3.2"
  int level = 2;
  std::string title;
  int line = 1;
  int end = 1;

  friend bool operator==(const WorkflowSection&, const WorkflowSection&) = default;
};

// Decoding from one JSON object: the first fault as JVFields words it ("not an object" for any other value).
// Encoding: the keys in field order, optional fields only when present.
namespace WorkflowRecords {

std::expected<WorkflowEntry, std::string> entry(const JV& value);
std::expected<WorkflowCorrection, std::string> correction(const JV& value);
std::expected<WorkflowKnownIssue, std::string> knownIssue(const JV& value);

JV json(const WorkflowEntry& entry);
JV json(const WorkflowCorrection& correction);
JV json(const WorkflowKnownIssue& issue);

// The pack's three index files: the catalogue and the known issues are arrays of records, the correction file
// an object whose "corrections" holds one. The first fault, JSON or record, as text.
std::expected<std::vector<WorkflowEntry>, std::string> catalog(std::string_view bytes);
std::expected<std::vector<WorkflowKnownIssue>, std::string> knownIssues(std::string_view bytes);
std::expected<std::vector<WorkflowCorrection>, std::string> corrections(std::string_view bytes);

}  // namespace WorkflowRecords

}  // namespace quv::workflow
