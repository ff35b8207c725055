// The refusal of a schema outside the subset or malformed: one error value with a stable one-line text.
#pragma once

#include <string>

namespace quv::workflow {

struct JSchemaError {
  enum class Kind { unsupported, invalid };

  Kind kind = Kind::invalid;
  std::string keyword;  // `unsupported` only
  std::string path;     // "#" and a JSON Pointer
  std::string detail;

  static JSchemaError unsupported(std::string keyword, std::string path, std::string detail = {}) {
    return {Kind::unsupported, std::move(keyword), std::move(path), std::move(detail)};
  }
  static JSchemaError invalid(std::string path, std::string detail) {
    return {Kind::invalid, {}, std::move(path), std::move(detail)};
  }

  // "invalid schema at #/items: a schema must be an object or a boolean",
  // "unsupported schema keyword \"$ref\" at #".
  std::string description() const;
  std::string describe() const { return description(); }

  friend bool operator==(const JSchemaError&, const JSchemaError&) = default;
};

// A schema pattern that uses a construct the translation refuses.
struct JSchemaPatternError {
  std::string message;
  friend bool operator==(const JSchemaPatternError&, const JSchemaPatternError&) = default;
};

}  // namespace quv::workflow
