// DecodeError: why a stored or received JSON record could not be read back into its value type.
#pragma once

#include <string>
#include <string_view>

namespace quv {

struct DecodeError {
  enum class Kind {
    keyNotFound,    // a required member is missing (or null)
    typeMismatch,   // a member holds the wrong JSON kind
    dataCorrupted,  // the member is of the right kind but its content is not acceptable
  };
  Kind kind = Kind::dataCorrupted;
  std::string key;      // the member the failure is about; empty for the value itself
  std::string message;  // the whole description, e.g. "unknown block type video"

  std::string describe() const { return message; }

  static DecodeError missing(std::string_view key);
  static DecodeError wrongKind(std::string_view key, std::string_view expected);
  static DecodeError corrupted(std::string_view key, std::string message);

  friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

}  // namespace quv
