/*
 * Picks the turn limit of a subagent run and builds the texts around it. A run that hit its limit
 * goes through result, which puts the mark before the partial text; isCutOff later recognises such
 * a text by the same prefix.
 */
#include "engine/goals/subagent_turn_limit.h"

#include "engine/agent/agent.h"

namespace quv::goals::subagent_turn_limit {

std::int64_t resolve(std::int64_t definition, std::int64_t setting) {
  // Zero and negative values count as unset: resolve(0, 40) gives 40.
  if (definition > 0) return definition;
  if (setting > 0) return setting;
  return defaultMaxTurns;
}

std::string wrapUpNotice(std::int64_t left, std::int64_t limit) { return Agent::wrapUpNotice(left, limit); }

std::string mark(std::int64_t limit) {
  return std::string(markPrefix) + "(" + std::to_string(limit) + " turns) \u2014 the result may be incomplete]";
}

bool isCutOff(std::string_view result) { return result.starts_with(markPrefix); }

Result result(std::string_view partial, std::int64_t limit) {
  if (partial.empty()) {
    // This text carries no mark, so isCutOff is false for it.
    return {"reached the turn limit (" + std::to_string(limit) +
                " turns) without any result text. Split the task into smaller ones and run it again, or raise the "
                "limit (the agents.maxTurns setting, or maxTurns in the agent definition).",
            false};
  }
  return {mark(limit) + "\n\n" + std::string(partial), true};
}

}  // namespace quv::goals::subagent_turn_limit
