// Where the issue checks read their rule files (IssueCheckSources: the reader and the paths of schemas,
// taxonomy and authoring rules) and what one check run judges (IssueCheckInput), with the checks' validator
// names. The same checks run over the built-in pack, a project's own files or test data.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quv::workflow {

class WorkflowPackContent;

struct IssueCheckSources {
  // A project-relative path with forward slashes to the file's bytes, nothing when there is no such file.
  // Called from any thread.
  using Reader = std::function<std::optional<std::string>(std::string_view path)>;
  using Schemas = std::map<std::string, std::string>;  // contract schema version -> schema path

  Reader read;
  Schemas schemas;
  std::string taxonomy;
  std::string authoringRules;

  // "1.2.0" and "1.3.0" with their schema files in the pack; made once.
  static const Schemas& packSchemas();
  // Over a pack's documents with corrections applied, looked up exactly as given; the pack must outlive
  // the sources.
  static IssueCheckSources over(const WorkflowPackContent& pack);
  // Over the built-in pack's documents with corrections applied, looked up exactly as given; nothing when
  // the program has no built-in pack or it failed to open.
  static std::optional<IssueCheckSources> embedded();
};

struct IssueCheckInput {
  // Why a fields document that was given could not be read.
  struct FieldsError {
    std::string errorClass;  // "OSError", …
    std::string message;
    friend bool operator==(const FieldsError&, const FieldsError&) = default;
  };

  std::optional<std::string> contract;       // the contract JSON, or a whole issue body holding its block
  std::optional<std::string> contractError;  // instead of `contract`: why it could not be read
  bool hasFields = false;                    // whether a fields document was given at all
  std::optional<std::string> fields;         // the authoring fields document
  std::optional<FieldsError> fieldsError;
  std::optional<std::string> sessionAgent;  // the current session's agent ID

  friend bool operator==(const IssueCheckInput&, const IssueCheckInput&) = default;
};

namespace IssueCheck {

inline constexpr std::string_view schemaValidator = "issue-schema";
inline constexpr std::string_view contractValidator = "issue-contract";
inline constexpr std::string_view authoringValidator = "issue-authoring";

}  // namespace IssueCheck
}  // namespace quv::workflow
