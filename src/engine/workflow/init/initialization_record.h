// WorkflowInitialization: the target-project initialization record, the account of one initialization of a
// repository (where it started, what was installed, who allowed it, how the files came in, whether the
// project is sealed), its vocabulary, its JSON object and the exact compact text the validators read.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/json/jv.h"

namespace quv::workflow::WorkflowInitialization {

inline constexpr std::string_view modeCopy = "copy-into-existing-target";
inline constexpr std::string_view modeDerived = "template-derived-project";
inline constexpr std::string_view statePlanned = "planned";
inline constexpr std::string_view stateMaterialized = "materialized";
inline constexpr std::string_view stateComplete = "bootstrap-complete";
inline constexpr std::string_view stateBlocked = "blocked";
inline constexpr std::string_view stateFailed = "failed";
inline constexpr std::string_view stateInvalid = "validation_failed";
inline constexpr std::string_view validationFailed = stateInvalid;
inline constexpr std::string_view passed = "passed";
inline constexpr std::string_view templatePath = ".gitlab/issue_templates/project-initialization.md";
inline constexpr std::string_view schemaPath = ".agent-workflow/schemas/target-project-initialization.schema.json";
inline constexpr std::string_view notRun = "not-run";
inline constexpr std::string_view executionComplete = "complete";
inline constexpr std::string_view strategyCopy = "copy-template-tree";
inline constexpr std::string_view strategyMaterialized = "already-materialized";

// What the rules accept, in order.
inline constexpr std::array<std::string_view, 2> modes = {modeCopy, modeDerived};
inline constexpr std::array<std::string_view, 2> platforms = {"github", "gitlab"};
inline constexpr std::array<std::string_view, 3> executionVariants = {"T1", "T2", "T3"};
inline constexpr std::array<std::string_view, 2> bootstrapExecutions = {notRun, executionComplete};

struct Target {
  std::string repositoryIdentity;  // the repository that was initialised
  std::string initialRevision;     // where it stood before
  friend bool operator==(const Target&, const Target&) = default;
};

struct Template {
  std::string templateID;  // the template release installed
  std::string revision;    // its source revision
  std::string qualificationState;
  friend bool operator==(const Template&, const Template&) = default;
};

struct Selection {
  std::string platform;
  std::string executionVariant;
  std::vector<std::string> consumers;
  bool runtime = false;
  bool development = false;
  bool tools = false;
  friend bool operator==(const Selection&, const Selection&) = default;
};

struct Copy {
  bool performed = false;  // the template tree was copied into the target
  std::string strategy;
  bool templateGitMetadataCopied = false;
  bool destructiveDelete = false;
  bool unexpectedOverwrite = false;
  friend bool operator==(const Copy&, const Copy&) = default;
};

struct Bootstrap {
  std::string execution;
  bool projectBindingPresent = false;  // .agent-workflow/project.yaml exists
  bool resolvedLockPresent = false;    // .agent-workflow/lock.yaml exists
  friend bool operator==(const Bootstrap&, const Bootstrap&) = default;
};

struct Record {
  std::string recordType = "target-project-initialization";
  std::string version = "1.0.0";
  std::string mode;
  Target target;
  Template template_;  // "template"
  Selection selection;
  std::string authorization;
  std::string rollbackRevision;
  Copy copy;
  Bootstrap bootstrap;
  std::string operationalQualification;
  std::string release;
  std::string deployment;
  std::string state;

  // Every field at its default.
  Record() = default;
  // A drafted record: the rollback revision is the target's initial revision, the copy block follows the
  // mode, nothing is sealed, the steps outside initialization are "not-run" and the state is "planned".
  Record(std::string mode, Target target, Template template_, Selection selection, std::string authorization);

  // The ordered object, every member written.
  JObject json() const;
  // Any value without white space; "<", ">" and "&" in string values (never in keys) as \u003c, \u003e, \u0026.
  static std::string compact(const JV& value);
  // compact of json(); no line feed at the end.
  std::string marshal() const;
  // Reads any object without judging it and fills in no default: what is missing or of another type is
  // empty or false. Always gives a record.
  static std::optional<Record> from(const JObject& object);

  friend bool operator==(const Record&, const Record&) = default;
};

// The outcome of validating a record's bytes: "passed" with no error, or "validation_failed" with the error's text.
struct Verdict {
  std::string state;
  std::string error;
  friend bool operator==(const Verdict&, const Verdict&) = default;
};

// A broken rule: its code, or a code with a path after its colon; the text is the description alone.
struct Code {
  std::string description;
  const std::string& describe() const { return description; }
  friend bool operator==(const Code&, const Code&) = default;
};

}  // namespace quv::workflow::WorkflowInitialization
