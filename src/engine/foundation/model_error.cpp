/*
 * Turns a ModelError into text and reads from that text whether the conversation was too long for
 * the model. Each text comes from visiting the variant; matchText joins both in lower case, and
 * the overflow test searches the result for fixed phrases.
 */
#include "engine/foundation/model_error.h"

#include <fmt/format.h>

#include <array>

#include "engine/base/text.h"
#include "engine/foundation/generic_text.h"

namespace quv {

std::string ModelError::genericText() const {
  struct Visitor {
    std::string operator()(const ProviderError& e) const { return e.describe(); }
    std::string operator()(const TransportFailure& e) const { return e.genericText(); }
    std::string operator()(const SessionRenewed&) const { return "SessionRenewed()"; }
    std::string operator()(const Cancellation&) const { return "CancellationError()"; }
    // A nameless OtherError gives its message here, so matchText then holds it twice: name "" and
    // message "Bad" give "bad bad".
    std::string operator()(const OtherError& e) const { return e.name.empty() ? e.message : e.name; }
  };
  return std::visit(Visitor{}, value);
}

std::string ModelError::describe() const {
  return std::visit([](const auto& e) { return e.describe(); }, value);
}

std::string ModelError::matchText() const { return text::lowercased(genericText() + " " + describe()); }

// The search is case-sensitive, so the caller lower-cases first and a new phrase must be lower
// case: "Context Window" as it stands matches none.
bool readsAsContextOverflow(std::string_view lowercasedText) {
  static constexpr std::array<std::string_view, 15> phrases{
      "context_length_exceeded",
      "context length",
      "maximum context",
      "context window",
      "prompt is too long",
      "input is too long",
      "too many tokens",
      "exceeds the context",
      "reduce the length",
      "contextwindowexceeded",
      "maximum model length",
      "max_model_len",
      "`inputs` tokens + `max_new_tokens`",
      "exceed_context_size",
      "available context size",
  };
  for (std::string_view phrase : phrases) {
    if (lowercasedText.find(phrase) != std::string_view::npos) return true;
  }
  return false;
}

bool readsAsContextOverflow(const ModelError& error) { return readsAsContextOverflow(error.matchText()); }

}  // namespace quv
