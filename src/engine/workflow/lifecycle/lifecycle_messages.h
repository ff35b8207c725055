// LifecycleMessages: the Korean sentence shown for a lifecycle or transaction violation code. The codes stay
// as they are in records and results; only the shown text is made here.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace quv::workflow::LifecycleMessages {

using Entry = std::pair<std::string_view, std::string_view>;  // code name, sentence

// Every code name with its sentence, in the table's order.
std::span<const Entry> entries();
// The same, by code name; made once on first use and read-only afterwards.
const std::unordered_map<std::string_view, std::string_view>& table();

// The sentence of the part before the first colon, then ": " and the rest when the rest is not empty;
// "unsupported_transition" goes through transition. A code whose name has no sentence comes back unchanged.
std::string message(std::string_view code);
// The sentence of an unsupported transition, given "prior->new": the steps that prior allows, and when the
// target is done, how to get there step by step or in one reconciliation.
std::string transition(std::string_view detail);

}  // namespace quv::workflow::LifecycleMessages
