/*
 * Builds each failure with its message already complete, since describe() returns that text alone
 * and never adds the key.
 */
#include "engine/json/decode_error.h"

#include <fmt/format.h>

namespace quv {

DecodeError DecodeError::missing(std::string_view key) {
  return {Kind::keyNotFound, std::string(key), fmt::format("no value for the key \"{}\"", key)};
}

DecodeError DecodeError::wrongKind(std::string_view key, std::string_view expected) {
  if (key.empty()) return {Kind::typeMismatch, "", fmt::format("expected {}", expected)};
  return {Kind::typeMismatch, std::string(key), fmt::format("expected {} for the key \"{}\"", expected, key)};
}

// Unlike the other two, the key is not worked into the text, so `message` must name the member
// itself if readers need it.
DecodeError DecodeError::corrupted(std::string_view key, std::string message) {
  return {Kind::dataCorrupted, std::string(key), std::move(message)};
}

}  // namespace quv
