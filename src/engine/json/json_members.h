// Reading the members of JSON objects, for every caller: what a missing, null or mistyped member reads
// as, and whole numbers (a finite number without a fraction).
// Lenient readers (tool inputs, answers of outside services) give nothing for a member that is missing,
// null or of another kind, and for a whole number beyond the signed 64-bit range (the input names no
// usable count). A Reader (stored records) tells absent from mistyped: null counts as absent, a member of
// another kind is a DecodeError worded the way the record's family words it, and a whole number beyond
// the range is clamped to it, so a count this system saturated and wrote as 2^63 reads back. A Reader
// takes a JSONObject; a ViewReader any JSON view, so a record decoder written over it reads the parser's
// document straight (json_dom.h).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/clock.h"
#include "engine/base/isotime.h"
#include "engine/json/decode_error.h"
#include "engine/json/json_value.h"
#include "engine/json/json_view.h"

namespace quv::json_members {

// The whole number a stored record's double holds: nothing for a fraction, NaN or an infinity; clamped
// to the signed 64-bit range.
std::optional<std::int64_t> storedWholeNumber(double d);

// Lenient readers: nothing unless `object` is an object with a member `key` of the kind asked for.
const std::string* string(const JSONValue& object, std::string_view key);
std::string_view stringOrEmpty(const JSONValue& object, std::string_view key);
std::optional<std::string> stringMember(const JSONValue& object, std::string_view key);
std::optional<double> numberMember(const JSONValue& object, std::string_view key);
std::optional<std::int64_t> intMember(const JSONValue& object, std::string_view key);
std::optional<bool> boolMember(const JSONValue& object, std::string_view key);

// The member, or nullptr when it is missing or null.
const JSONValue* present(const JSONObject& object, std::string_view key);

// How a family of records words the kinds in its "expected …" errors (the texts are compared byte for byte).
struct Wording {
  std::string_view string;   // a string member
  std::string_view boolean;  // a boolean member
  std::string_view number;   // a number member
  std::string_view integer;  // a whole-number member that holds no number
  // A number with a fraction where a whole number belongs: corrupted data "not a whole number" when true,
  // else the wrong kind `integer`.
  bool fractionCorrupts;
  // A string that is no ISO-8601 date: corrupted data "\"key\" is not an ISO-8601 date" when true, else
  // "not an ISO-8601 date".
  bool dateNamesKey;
};
// "expected a string", "expected a whole number" (messages, usage, account sessions).
inline constexpr Wording articled{"a string", "a boolean", "a number", "a whole number", false, true};
// "expected string", "expected number" (transcript records, session metas).
inline constexpr Wording bare{"string", "boolean", "number", "number", true, false};

template <class T>
using Read = std::expected<T, DecodeError>;

// Reads the members of one stored record held as any JSON view (json_view.h): a JSONValue, or the
// parser's own document read in place.
template <class View>
class ViewReader {
 public:
  explicit ViewReader(const View& object, Wording wording = articled) : object_(object), wording_(wording) {}

  // The member, or nothing when it is missing or null.
  std::optional<View> present(std::string_view key) const {
    std::optional<View> value = object_.member(key);
    if (value && value->isNull()) return std::nullopt;
    return value;
  }

  Read<std::optional<std::string>> optionalString(std::string_view key) const { return optionalString(key, present(key)); }
  Read<std::string> requiredString(std::string_view key) const { return requiredString(key, present(key)); }
  Read<std::optional<bool>> optionalBool(std::string_view key) const { return optionalBool(key, present(key)); }
  Read<std::optional<double>> optionalNumber(std::string_view key) const { return optionalNumber(key, present(key)); }
  Read<std::optional<std::int64_t>> optionalInt(std::string_view key) const { return optionalInt(key, present(key)); }
  Read<std::int64_t> requiredInt(std::string_view key) const { return requiredInt(key, present(key)); }
  // A string in ISO-8601 form.
  Read<WallTime> requiredDate(std::string_view key) const { return requiredDate(key, present(key)); }

  // The same reads of a member found beforehand, as object.member(key) or one of object.members(...) gives it
  // (a decoder that wants many members finds them in one pass); `key` names it in the errors.
  Read<std::optional<std::string_view>> optionalText(std::string_view key, const std::optional<View>& value) const {
    if (!value || value->isNull()) return std::optional<std::string_view>{};
    if (const auto s = value->string()) return std::optional<std::string_view>{*s};
    return std::unexpected(DecodeError::wrongKind(key, wording_.string));
  }
  Read<std::string_view> requiredText(std::string_view key, const std::optional<View>& value) const {
    // The string first: it is what is there nearly always.
    if (value) {
      // Taken apart into its pointer and size: copying the optional whole made the compiler write it out
      // in two halves and read it back as one, a load that waits for both stores.
      if (const auto s = value->string()) return Read<std::string_view>(std::in_place, s->data(), s->size());
    }
    if (!value || value->isNull()) return std::unexpected(DecodeError::missing(key));
    return std::unexpected(DecodeError::wrongKind(key, wording_.string));
  }
  Read<std::optional<std::string>> optionalString(std::string_view key, const std::optional<View>& value) const {
    if (!value || value->isNull()) return std::optional<std::string>{};
    if (!value->isString()) return std::unexpected(DecodeError::wrongKind(key, wording_.string));
    return Read<std::optional<std::string>>(std::in_place, ownedString(*value));
  }
  Read<std::optional<bool>> optionalBool(std::string_view key, const std::optional<View>& value) const {
    if (!value || value->isNull()) return std::optional<bool>{};
    if (const auto b = value->boolean()) return std::optional<bool>{*b};
    return std::unexpected(DecodeError::wrongKind(key, wording_.boolean));
  }
  Read<std::string> requiredString(std::string_view key, const std::optional<View>& value) const {
    return required(key, optionalString(key, value));
  }
  Read<std::optional<double>> optionalNumber(std::string_view key, const std::optional<View>& value) const {
    if (!value || value->isNull()) return std::optional<double>{};
    if (const auto d = value->number()) return std::optional<double>{*d};
    return std::unexpected(DecodeError::wrongKind(key, wording_.number));
  }
  Read<std::int64_t> requiredInt(std::string_view key, const std::optional<View>& value) const {
    return required(key, optionalInt(key, value));
  }
  Read<std::optional<std::int64_t>> optionalInt(std::string_view key, const std::optional<View>& value) const {
    if (!value || value->isNull()) return std::optional<std::int64_t>{};
    const auto number = value->number();
    if (!number) return std::unexpected(DecodeError::wrongKind(key, wording_.integer));
    if (auto whole = storedWholeNumber(*number)) return std::optional<std::int64_t>{*whole};
    if (wording_.fractionCorrupts) return std::unexpected(DecodeError::corrupted(key, "not a whole number"));
    return std::unexpected(DecodeError::wrongKind(key, wording_.integer));
  }
  // A string member read straight into where it is kept, in two steps, so that a record is made only once
  // its members are known to read: why the member cannot be read, if it cannot (`required`: a member that
  // must be there); then its text into `out` (decoded straight into it), which a missing or null member
  // leaves alone.
  std::optional<DecodeError> stringFault(std::string_view key, const std::optional<View>& value,
                                         bool required) const {
    if (!value || value->isNull()) return required ? std::optional(DecodeError::missing(key)) : std::nullopt;
    if (!value->isString()) return DecodeError::wrongKind(key, wording_.string);
    return std::nullopt;
  }
  static void stringInto(const std::optional<View>& value, std::string& out) {
    if (value && !value->isNull()) assignString(*value, out);
  }

  Read<WallTime> requiredDate(std::string_view key, const std::optional<View>& value) const {
    auto text = requiredText(key, value);
    if (!text) return std::unexpected(text.error());
    if (auto date = isotime::parse(*text)) return *date;
    if (wording_.dateNamesKey) {
      return std::unexpected(DecodeError::corrupted(key, "\"" + std::string(key) + "\" is not an ISO-8601 date"));
    }
    return std::unexpected(DecodeError::corrupted(key, "not an ISO-8601 date"));
  }

 private:
  // A string as a string of its own: decoded straight into it by a view that can (a long text with escapes is
  // then written once).
  static std::string ownedString(const View& value) {
    std::string out;
    assignString(value, out);
    return out;
  }
  static void assignString(const View& value, std::string& out) {
    if constexpr (requires { value.stringInto(out); }) {
      value.stringInto(out);
    } else {
      out.assign(*value.string());
    }
  }

  // A member that must be there: its optional reading, with a member that reads as nothing missing.
  template <class T>
  static Read<T> required(std::string_view key, Read<std::optional<T>> value) {
    if (!value) return std::unexpected(std::move(value.error()));
    if (!*value) return std::unexpected(DecodeError::missing(key));
    return std::move(**value);
  }

  View object_;
  Wording wording_;
};

// The same over a JSONObject; present() gives the member itself.
class Reader : public ViewReader<json::ValueView> {
 public:
  explicit Reader(const JSONObject& object, Wording wording = articled)
      : ViewReader(json::ValueView(object), wording), object_(object) {}

  const JSONValue* present(std::string_view key) const { return json_members::present(object_, key); }

 private:
  const JSONObject& object_;
};

}  // namespace quv::json_members
