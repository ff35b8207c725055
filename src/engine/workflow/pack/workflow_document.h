// What reading and searching a pack's documents give: a document read whole, as contents, as one section or
// as a range of lines; and the matching lines of a search with the section each lies in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/workflow/pack/workflow_records.h"

namespace quv::workflow {

struct WorkflowLine {
  std::int64_t n = 0;
  std::string text;
  friend bool operator==(const WorkflowLine&, const WorkflowLine&) = default;
};

struct WorkflowDocument {
  WorkflowEntry entry;
  std::optional<std::string> headerVersion;  // the "Version" header field, Markdown only
  std::int64_t size = 0;
  std::int64_t totalLines = 0;
  std::vector<WorkflowSection> toc;  // Markdown only
  std::optional<WorkflowSection> section;
  std::int64_t from = 0;  // 0 and 0 when no lines are returned
  std::int64_t to = 0;
  std::vector<WorkflowLine> lines;
  friend bool operator==(const WorkflowDocument&, const WorkflowDocument&) = default;
};

struct WorkflowHit {
  std::string kind;
  std::string id;
  std::string path;
  std::int64_t line = 0;
  std::optional<std::string> section;
  std::optional<std::string> sectionTitle;
  std::string text;  // the line as the document has it
  friend bool operator==(const WorkflowHit&, const WorkflowHit&) = default;
};

struct WorkflowSearchResult {
  std::vector<WorkflowHit> hits;  // catalogue order, then line order
  std::int64_t total = 0;         // every matching line, kept or not
  friend bool operator==(const WorkflowSearchResult&, const WorkflowSearchResult&) = default;
};

}  // namespace quv::workflow
