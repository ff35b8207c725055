/*
 * Names the plan's actions and decides which of them write; a plan has changes once one item's
 * action does, so an empty plan has none.
 */
#include "engine/workflow/init/init_plan.h"

#include <algorithm>

namespace quv::workflow::WorkflowInit {

std::string_view actionText(Action action) {
  switch (action) {
    case Action::create: return "create";
    case Action::same: return "same";
    case Action::skip: return "skip";
    case Action::append: return "append";
    case Action::update: return "update";
  }
  // Reached only by a value outside the enumerators, which yields an empty name.
  return {};
}

bool writes(Action action) { return action == Action::create || action == Action::append || action == Action::update; }

bool Plan::changes() const {
  return std::ranges::any_of(items, [](const Item& item) { return writes(item.action); });
}

}  // namespace quv::workflow::WorkflowInit
