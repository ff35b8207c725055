// WorkflowInit's plan of repository file changes: one item per file with what would happen and the exact
// bytes, shown before anything is written and written only as it was shown.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "engine/workflow/init/init_git.h"
#include "engine/workflow/json/jv.h"
#include "engine/workflow/pack/workflow_record.h"

namespace quv::workflow::WorkflowInit {

enum class Action { create, same, skip, append, update };
// "create", "same", "skip", "append", "update".
std::string_view actionText(Action action);
// create, append and update change the file.
bool writes(Action action);

struct Item {
  std::string path;  // repository-relative, "/"-separated
  Action action = Action::same;
  bool region = false;  // the item is the managed region of a shared file
  std::optional<std::string> before;  // the old side shown for skip, update and the .gitignore append
  std::optional<std::string> after;   // the whole new content for create, append and update
  std::optional<std::string> want;    // what the pack would have written, for skip
  std::string note;                   // one line for the preview
  mode_t mode = 0;                    // the permission bits to write with
  std::optional<std::string> whole;   // the file's content when planned; none when it did not exist
  friend bool operator==(const Item&, const Item&) = default;
};

struct Plan {
  std::filesystem::path dir;
  std::vector<Item> items;  // in planning order
  std::string agentID;
  bool agentAdded = false;  // the agent ID is new in the project record
  WorkflowRecord record;    // the project record as it will be written
  // Whether any item writes.
  bool changes() const;
};

// One pack file to install.
struct File {
  std::string path;
  std::string content;
  bool region = false;  // the content is the managed region of a shared file
  friend bool operator==(const File&, const File&) = default;
};

struct Input {
  std::filesystem::path dir;
  std::vector<File> files;
  WorkflowRecord::Pack pack;
  Connection conn;
  std::string agentID;
  std::chrono::system_clock::time_point now;
  const Git* git = nullptr;
  bool noCopy = false;  // never write the pack's own files
  std::optional<JObject> initialization;
  std::stop_token stop;
};

// A refusal of planning or writing, turned into a finding with the file's path.
struct PlanError {
  std::string code;
  std::string message;
  friend bool operator==(const PlanError&, const PlanError&) = default;
};

}  // namespace quv::workflow::WorkflowInit
