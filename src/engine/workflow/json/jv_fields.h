// JVFields: typed reading of one JSON object's members, as records decode themselves from JV. A required
// member must be present with its type; an optional member that is absent or null is absent; a member of the
// wrong type fails; members nobody asks for are ignored. The first failure is kept and every later read gives
// an empty value, so that a decoder reads all its fields and then asks once whether they were there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/json/jv.h"

namespace quv::workflow {

class JVFields {
 public:
  explicit JVFields(const JObject& object) : object_(&object) {}

  std::string string(std::string_view key);
  std::optional<std::string> optionalString(std::string_view key);
  std::int64_t integer(std::string_view key);
  std::optional<std::int64_t> optionalInteger(std::string_view key);
  bool boolean(std::string_view key);
  std::optional<bool> optionalBoolean(std::string_view key);
  std::vector<std::string> strings(std::string_view key);
  std::optional<std::vector<std::string>> optionalStrings(std::string_view key);
  // Any number, as its nearest double.
  std::optional<double> optionalNumber(std::string_view key);
  // Any value, present and not null; nullptr (and a failure) when it is not there.
  const JV* value(std::string_view key);
  // A nested object when present and not null; nullptr when absent or null, and a failure when it is
  // something else.
  const JObject* optionalObject(std::string_view key);
  // Records the fault of a nested value read apart (`key "author": …`); the first fault stays.
  void failNested(std::string_view key, std::string_view fault);

  // The first fault, as `key "size": expected an integer` or `key "id" is missing`.
  const std::optional<std::string>& failure() const { return failure_; }
  bool ok() const { return !failure_; }

  // The whole value of a number that has one within 64 bits: 5, 5.0, 5e0 and -0 pass; 5.5, 2^63 and
  // 1e400 do not. Exact over the literal's decimal digits, never through a double.
  static std::optional<std::int64_t> wholeInteger(const JNumber& number);

 private:
  // The member when present and not null; a failure for a required one that is not.
  const JV* member(std::string_view key, bool required);
  void fail(std::string_view key, std::string_view what);

  const JObject* object_;
  std::optional<std::string> failure_;
};

}  // namespace quv::workflow
