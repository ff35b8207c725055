/*
 * Writes a ProviderError as text, with one visitor overload per kind of failure. ModelError takes
 * this text for both its generic form and its description, so the wording here also reaches the
 * phrase search for context overflow.
 */
#include "engine/foundation/provider_error.h"

#include <fmt/format.h>

#include "engine/foundation/generic_text.h"

namespace quv {

std::string ProviderError::describe() const {
  using generic_text::number;
  using generic_text::quoted;
  struct Visitor {
    std::string operator()(const Http& e) const {
      return fmt::format("http(status: {}, body: {})", e.status, quoted(e.body));
    }
    std::string operator()(const Api& e) const {
      return fmt::format("api(type: {}, message: {})", quoted(e.type), quoted(e.message));
    }
    std::string operator()(const InvalidResponse& e) const {
      return fmt::format("invalidResponse({})", quoted(e.text));
    }
    std::string operator()(const RateLimited& e) const {
      return fmt::format("rateLimited(retryAfter: {}, body: {})", quoted(e.retryAfter), quoted(e.body));
    }
    std::string operator()(const StreamCut& e) const {
      // Any end but truncated prints as idleTimeout, so a value added to StreamEnd needs a case
      // here.
      std::string_view end = e.end == StreamEnd::truncated ? "truncated" : "idleTimeout";
      return fmt::format("streamCut({}, model: {}, idleSeconds: {})", end, quoted(e.model), number(e.idleSeconds));
    }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace quv
