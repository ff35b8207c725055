/*
 * Renders a failure as one line of text, with the kind spelled as a word and the message passed
 * through generic_text::quoted; `osErrno` and `stage` do not appear in it.
 */
#include "engine/foundation/transport_failure.h"

#include <fmt/format.h>

#include "engine/foundation/generic_text.h"

namespace quv {

std::string TransportFailure::genericText() const {
  std::string_view kindText;
  switch (kind) {
    case Kind::connection: kindText = "connection"; break;
    case Kind::timeout: kindText = "timeout"; break;
    case Kind::canceled: kindText = "canceled"; break;
    case Kind::other: kindText = "other"; break;
  }
  return fmt::format("transport(kind: {}, code: {}, message: {})", kindText, code, generic_text::quoted(message));
}

}  // namespace quv
