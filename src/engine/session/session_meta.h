// SessionMeta: the content of a session's meta.json (id, working folder, title, dates, model, mode,
// session grants and the session it was forked from).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/clock.h"
#include "engine/json/decode_error.h"
#include "engine/json/json_value.h"

namespace quv {

struct SessionMeta {
  std::string id;
  std::string cwd;
  std::optional<std::string> title;
  WallTime createdAt{};
  WallTime updatedAt{};
  std::string model;
  std::string permissionMode;  // raw text of a permission mode, not checked
  std::vector<std::string> sessionAllowedTools;
  std::optional<std::string> forkedFrom;

  JSONValue toJSON() const;
  // Required keys missing or of the wrong type fail; null counts as absent.
  static std::expected<SessionMeta, DecodeError> fromJSON(const JSONValue& value);

  bool operator==(const SessionMeta&) const = default;
};

}  // namespace quv
