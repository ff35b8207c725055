// simdjson On Demand reading the fields of each model protocol's stream events that its parser reads
// (the reference of the parser benchmarks). Each answers a total of what it read, so nothing is skipped.
// With `copied`, each piece of answer or reasoning text is also handed on as a string of its own and
// appended to the whole text, and the pieces of a tool call's arguments are joined, as a parser does with
// them: the same work as the parser, in plain strings.
#pragma once

#include <cstddef>
#include <vector>

#include <simdjson.h>

namespace quv::bench {

// Whether this processor runs the On Demand kernels these were built with.
bool onDemandRuns();

std::size_t anthropicFields(const std::vector<simdjson::padded_string>& documents, bool copied = false);
std::size_t openAIFields(const std::vector<simdjson::padded_string>& documents, bool copied = false);
std::size_t ollamaFields(const std::vector<simdjson::padded_string>& documents, bool copied = false);

}  // namespace quv::bench
