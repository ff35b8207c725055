// AuthoringRules: the project's rules for the texts of an issue's fields (which fields each issue type must
// fill, stock phrases a field must not hold, fields that must not repeat another, the artifact repository
// and roles of a research issue), decoded strictly from their JSON file, and the judgement of a fields
// document against them.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/contract/issue_check_sources.h"
#include "engine/workflow/json/jv.h"

namespace quv::workflow {

struct AuthoringRules {
  static constexpr std::string_view format = "quv-issue-authoring-rules/1";

  struct Required {
    std::string type;
    std::vector<std::string> fields;
    friend bool operator==(const Required&, const Required&) = default;
  };
  struct Forbidden {
    std::string field;
    std::vector<std::string> literals;
    friend bool operator==(const Forbidden&, const Forbidden&) = default;
  };
  struct CrossField {
    std::string field;
    std::vector<std::string> dependsOn;
    friend bool operator==(const CrossField&, const CrossField&) = default;
  };
  struct Failure {
    std::string message;
    const std::string& describe() const { return message; }
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  std::vector<Required> issueRequired;
  std::vector<Forbidden> forbiddenPatterns;
  std::vector<CrossField> crossFieldDuplicates;
  std::string symbolicRepository;
  std::vector<std::string> artifactRoles;

  // The rules file at sources.authoringRules, read afresh; member names match whatever their letter case.
  static std::expected<AuthoringRules, Failure> load(const IssueCheckSources& sources);

  // The finding codes of a document's "issue_type" value and "fields" object, in rule order; none when the
  // document satisfies the rules.
  std::vector<std::string> validate(const JV& issueType, const JObject& fields) const;
  // The fields of the first entry for the type, or nullptr.
  const std::vector<std::string>* required(std::string_view type) const;
  // For a "sufficiency_forbidden_pattern:" code, which phrase the field holds and what to do; else "".
  std::string forbiddenDetail(const JObject& fields, std::string_view code) const;

  friend bool operator==(const AuthoringRules&, const AuthoringRules&) = default;
};

}  // namespace quv::workflow
