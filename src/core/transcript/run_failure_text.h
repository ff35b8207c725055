// What the end row of a failed run says first, in the user's language: one line chosen by the failure's kind
// word (as the run's result records it) naming what happened and what to do; the run's own message stays
// beside it as the detail. Also the live line while a rate-limited call waits for its next try.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quv::run_failure_text {

// The line for `kind`; `host` is the model server's host when known (empty otherwise). Nothing for no kind
// and for the kinds whose message already says it in the user's words (a context overflow, a model without
// tool calls, a stop, any other failure).
std::optional<std::string> line(std::optional<std::string_view> kind, std::string_view host = {});

// The notice while a rate-limited call waits `seconds` (rounded up to whole seconds) before it is sent again;
// "a moment" for no whole second.
std::string waiting(double seconds);

}  // namespace quv::run_failure_text
