// JSON text to JSONValue through the simdjson DOM (json_dom.h holds the rules).
#include <memory>

#include "engine/json/json_dom.h"
#include "engine/json/json_value.h"

namespace quv {

namespace {

// A parser per thread keeps its buffers between the many small documents of a transcript; documents
// above this size get a parser of their own so a thread does not hold on to a large buffer.
constexpr std::size_t kCachedParserLimit = 1 << 20;

std::expected<JSONValue, JSONParseError> parseWith(json::DOMParser& parser, std::string_view text) {
  auto root = parser.parse(text);
  if (!root) return std::unexpected(root.error());
  return root->value();
}

}  // namespace

std::expected<JSONValue, JSONParseError> JSONValue::parse(std::string_view utf8) {
  if (utf8.size() > kCachedParserLimit) {
    json::DOMParser parser(utf8.size());
    return parseWith(parser, utf8);
  }
  thread_local json::DOMParser cached(kCachedParserLimit / 16);
  return parseWith(cached, utf8);
}

}  // namespace quv
