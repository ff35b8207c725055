// The first goal issue of a new project: a feature Issue whose work is to split the goal in README.md into
// work Issues. Its two documents (the Issue contract and the authoring document), and the call that writes
// them into a private temporary folder, hands their paths to the issue tool's publish and reads the answer.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/base/files.h"
#include "engine/foundation/tool.h"
#include "engine/json/json_value.h"
#include "engine/workflow/newproject/workflow_new_env.h"

namespace quv::workflow {

struct WorkflowNewGoalIssue {
  static constexpr std::string_view title = "[Feature] core: README의 프로젝트 목표를 첫 작업 Issue들로 나눈다";
  // The prefix of the authoring document's "problem", ending in one space.
  static constexpr std::string_view problemPrefix = "프로젝트를 만들었지만 목표가 아직 작업 단위로 나뉘지 않았다. 목표: ";
  // The name of the temporary folder, followed by a fresh upper-case UUID.
  static constexpr std::string_view folderPrefix = "quv-goal-issue-";
  // What the publish answer begins with when the Issue was published.
  static constexpr std::string_view passedLine = "workflow issue publish: passed";

  // Both documents as compact JSON with sorted keys, UTF-8 unescaped and "/" written "\/"; empty bytes for
  // one that cannot be encoded.
  struct Documents {
    std::string contract;
    std::string fields;
  };
  // `n` goes into the contract's issue_id as text, `agent` after "agent::" into its owner; the goal's words
  // (split at space, line feed, tab and carriage return only) go on one line into the problem.
  static Documents documents(std::string_view goal, std::string_view agent, std::int64_t n);
  // The goal's words joined by single spaces.
  static std::string oneLine(std::string_view goal);

  // The issue tool's publish: its input in, its output out.
  using Publish = std::function<ToolOutput(const JSONValue& input, std::stop_token stop)>;
  // Writes one document into the temporary folder: created exclusive, not through a link, mode 0600.
  using WriteFile = std::function<std::expected<void, files::FileError>(const std::filesystem::path& path,
                                                                          std::string_view data)>;
  static std::expected<void, files::FileError> writeExclusive(const std::filesystem::path& path,
                                                              std::string_view data);

  // Writes "contract.json" and "fields.json" into a new folder (0700) of the private temporary folder, calls
  // `publish` once with {mode "publish", confirm true, contract, fields, dir}, and removes the folder on every
  // return. Blocked with the error when the folder or a file cannot be made; failed with the first 600
  // characters of an error answer, or the last 400 of an answer without the passed line; else passed.
  static workflow_new::StepOutcome open(const std::filesystem::path& dir, std::string_view goal,
                                        std::string_view agent, std::int64_t n, const Publish& publish,
                                        std::stop_token stop = {}, const WriteFile& write = writeExclusive);
};

}  // namespace quv::workflow
