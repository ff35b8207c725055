// The new-project sheet's form as a value: its fields and defaults, the first problem that keeps it from
// being sent, the request it becomes, and the texts that sum up a run's report.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/newproject/workflow_new.h"

namespace quv {

struct WorkflowNewForm {
  // Where the project goes.
  enum class Place { personal, group, newGroup };
  static constexpr std::array<Place, 3> places{Place::personal, Place::group, Place::newGroup};

  std::string name;  // also the project's path
  bool subdir = true;  // make the project in a new sub-folder
  std::string host;    // empty: the account's default host
  Place place = Place::personal;
  std::string group;     // an existing group's path, for Place::group
  std::string newGroup;  // the name of the group to make, for Place::newGroup
  std::string parent;    // the new group's parent; empty for a top-level group
  std::string agent;     // an optional four-character agent ID
  std::string goal;

  // "personal", "group", "newGroup"; reading accepts exactly these.
  static std::string_view placeText(Place place);
  static std::optional<Place> placeFromText(std::string_view text);
  // "개인 프로젝트", "기존 그룹", "새 그룹".
  static std::string_view placeLabel(Place place);

  // The first problem as a Korean text, or nothing when the form can be sent.
  std::optional<std::string_view> problem(const workflow::workflow_new::Options& options) const;
  // The request of a preview (`plan`) or of the confirmed run.
  workflow::workflow_new::Request request(const workflow::workflow_new::Options& options, bool plan) const;

  // The preview lines, a line per check result and what to do next.
  static std::vector<std::string> lines(const workflow::workflow_new::Report& report);
  // One sentence on how a preview or a run ended.
  static std::string summary(const workflow::workflow_new::Report& report, bool plan);

  friend bool operator==(const WorkflowNewForm&, const WorkflowNewForm&) = default;
};

}  // namespace quv
