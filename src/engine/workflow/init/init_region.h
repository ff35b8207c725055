// The managed region of a shared file (AGENTS.md): the lines between a start and an end marker that carry
// the pack's name. Init owns only that region; every byte outside it belongs to the project.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "engine/workflow/init/init_plan.h"

namespace quv::workflow::WorkflowInit {

struct RegionMarkers {
  std::string start;  // "<!-- quv-workflow:start " + name + " -->"
  std::string end;    // "<!-- quv-workflow:end " + name + " -->"
};
RegionMarkers regionMarkers(std::string_view name);

// The start marker line, the inner text (given a final line feed when it lacks one), the end marker line.
std::string regionBlock(std::string_view name, std::string_view inner);

struct Region {
  std::string inner;  // the bytes between the two marker lines
  bool found = false;
};
// The region of a file's bytes: none when no marker is there; "agents_region_malformed" unless there is
// exactly one start and one end marker, in that order, and no other line holding "<!-- quv-workflow:".
std::expected<Region, PlanError> findRegion(std::string_view name, std::string_view bytes);

}  // namespace quv::workflow::WorkflowInit
