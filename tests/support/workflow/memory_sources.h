// Check sources over files held in memory, for the tests of the issue checks.
#pragma once

#include <map>
#include <string>

#include "engine/workflow/contract/issue_check_sources.h"

namespace quv::workflow::testing {

inline IssueCheckSources memorySources(std::map<std::string, std::string, std::less<>> files) {
  IssueCheckSources sources;
  sources.read = [files = std::move(files)](std::string_view path) -> std::optional<std::string> {
    const auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
  sources.schemas = IssueCheckSources::packSchemas();
  sources.taxonomy = "registry/taxonomy.yaml";
  sources.authoringRules = "rules/authoring.json";
  return sources;
}

}  // namespace quv::workflow::testing
