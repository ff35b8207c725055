// MemberWriter: writes a JSON object's text member by member, straight into a string, for records whose
// canonical text is written without building their value first. The caller gives the members in the
// canonical order (keys sorted by their bytes).
#pragma once

#include <string>
#include <string_view>

#include "engine/json/json_value.h"

namespace quv::json {

class MemberWriter {
 public:
  explicit MemberWriter(std::string& out) : out_(out) { out_.push_back('{'); }

  // Starts the member `key`; its value is written next, into out().
  std::string& key(std::string_view key) {
    if (!first_) out_.push_back(',');
    first_ = false;
    appendJSONString(out_, key);
    out_.push_back(':');
    return out_;
  }
  void string(std::string_view key, std::string_view value) { appendJSONString(this->key(key), value); }
  // Text that is already one JSON value.
  void text(std::string_view key, std::string_view json) { this->key(key).append(json); }
  bool value(std::string_view key, const JSONValue& value) { return value.appendJSON(this->key(key)); }

  void close() { out_.push_back('}'); }
  std::string& out() { return out_; }

 private:
  std::string& out_;
  bool first_ = true;
};

}  // namespace quv::json
