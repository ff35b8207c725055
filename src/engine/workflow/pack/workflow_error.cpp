/*
 * Builds the three kinds of error and turns whichever one is held into a single line of text.
 */
#include "engine/workflow/pack/workflow_error.h"

#include <utility>

namespace quv::workflow {

WorkflowError WorkflowError::notFound(std::string what, std::string name) {
  return {NotFound{std::move(what), std::move(name)}};
}

WorkflowError WorkflowError::ambiguous(std::string what, std::string name, std::vector<std::string> candidates) {
  return {Ambiguous{std::move(what), std::move(name), std::move(candidates)}};
}

WorkflowError WorkflowError::message(std::string text) { return {Message{std::move(text)}}; }

std::string WorkflowError::description() const {
  if (const auto* e = std::get_if<NotFound>(&error)) return "no " + e->what + " matches \"" + e->name + "\"";
  if (const auto* e = std::get_if<Ambiguous>(&error)) {
    std::string out = std::to_string(e->candidates.size()) + " " + e->what + "s match \"" + e->name + "\": ";
    for (std::size_t i = 0; i < e->candidates.size(); ++i) {
      if (i > 0) out += ", ";
      out += e->candidates[i];
    }
    return out;
  }
  // Reached only when neither branch above matched, so Message is what remains. A new alternative
  // in the variant needs its own branch before this line, or std::get throws
  // std::bad_variant_access.
  return std::get<Message>(error).text;
}

}  // namespace quv::workflow
