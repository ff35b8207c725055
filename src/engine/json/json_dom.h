// The simdjson DOM behind JSONValue::parse, for readers that decode records straight from the parser's
// output: DOMParser applies JSONValue::parse's rules exactly (the same documents are accepted with the
// same errors), and DOMView reads its elements through the interface of json_view.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <simdjson.h>

#include "engine/json/json_value.h"
#include "engine/json/literal_key.h"

namespace quv::json {

class DOMView {
 public:
  explicit DOMView(simdjson::dom::element element) : element_(element) {}

  bool isNull() const { return type() == simdjson::dom::element_type::NULL_VALUE; }
  bool isObject() const { return type() == simdjson::dom::element_type::OBJECT; }
  bool isArray() const { return type() == simdjson::dom::element_type::ARRAY; }
  bool isString() const { return type() == simdjson::dom::element_type::STRING; }

  std::optional<std::string_view> string() const {
    if (!isString()) return std::nullopt;
    return std::string_view(element_.get_string().value_unsafe());
  }
  std::optional<double> number() const;
  // The number when it is a whole one in the 64-bit range: checkedInt(number()), read straight from the
  // parser's integer where that gives the same.
  std::optional<std::int64_t> wholeNumber() const;
  std::optional<bool> boolean() const {
    if (type() != simdjson::dom::element_type::BOOL) return std::nullopt;
    return element_.get_bool().value_unsafe();
  }

  // The last member of that name, as a repeated key keeps the last member.
  std::optional<DOMView> member(std::string_view key) const;
  // The members of these names in one pass over the object, each as member() finds it: a decoder that
  // wants several members reads them at once. All nothing when this is no object.
  // The names are literals: their lengths are known when this is compiled.
  template <std::size_t... Sizes>
  std::array<std::optional<DOMView>, sizeof...(Sizes)> members(const char (&... keys)[Sizes]) const {
    std::array<std::optional<DOMView>, sizeof...(Sizes)> found;
    if (!isObject()) return found;
    const simdjson::dom::object object = element_.get_object().value_unsafe();
    for (simdjson::dom::key_value_pair member : object) {
      // Each name is tried in turn until one is the key; a comparison of a known length is a few
      // instructions, where a loop over the names and their bytes cost more than reading the rest.
      literal_key::place(found, std::string_view(member.key), [&] { return DOMView(member.value); }, keys...);
    }
    return found;
  }

  std::size_t size() const;
  template <typename F>
  bool forEach(F&& each) const {
    if (!isArray()) return true;
    // Held here: the array inside get_array()'s result would not outlive the loop's first line.
    const simdjson::dom::array array = element_.get_array().value_unsafe();
    for (simdjson::dom::element e : array) {
      if (!each(DOMView(e))) return false;
    }
    return true;
  }

  // In document order; a repeated key is seen each time (the last one read is the member).
  template <typename F>
  bool forEachMember(F&& each) const {
    if (!isObject()) return true;
    const simdjson::dom::object object = element_.get_object().value_unsafe();
    for (simdjson::dom::key_value_pair member : object) {
      if (!each(std::string_view(member.key), DOMView(member.value))) return false;
    }
    return true;
  }

  JSONValue value() const;
  // Appends value()'s canonical text (JSONValue::appendJSON), written straight from the document when the element
  // is a scalar, or an array or object of scalars whose keys come in ascending order without repeats, as canonical
  // files keep them; through value() otherwise. False, with `out` unchanged, when the value cannot be encoded.
  bool appendJSON(std::string& out) const;
  // Whether `other` is a scalar, or an array or object of scalars, equal to this one member for member in the same
  // order (numbers as the parser read them), so both have the same canonical text. False for deeper elements.
  bool sameFlat(const DOMView& other) const;

 private:
  simdjson::dom::element_type type() const { return element_.type(); }
  simdjson::dom::element element_;
};

// DOMView::members() of a member that may be missing.
template <std::size_t... Sizes>
std::array<std::optional<DOMView>, sizeof...(Sizes)> membersOf(const std::optional<DOMView>& object,
                                                               const char (&... keys)[Sizes]) {
  if (!object) return {};
  return object->members(keys...);
}

class DOMParser {
 public:
  // `capacity`: the document size to make room for at once.
  explicit DOMParser(std::size_t capacity = 4096);
  ~DOMParser();
  DOMParser(const DOMParser&) = delete;
  DOMParser& operator=(const DOMParser&) = delete;

  // Parses one document; its view stays valid until the next parse. `readableAfter` is how many bytes
  // after the text may be read (their values do not matter): with enough of them the text is parsed where
  // it lies, else from a padded copy.
  std::expected<DOMView, JSONParseError> parse(std::string_view utf8, std::size_t readableAfter = 0);

 private:
  simdjson::error_code parseInto(simdjson::dom::parser& parser, std::string_view text, bool padded,
                                 simdjson::dom::element& root);

  std::unique_ptr<simdjson::dom::parser> parser_;
  std::unique_ptr<simdjson::dom::parser> deep_;  // one level more, for documents at the depth limit
  std::string rewritten_;                        // the text parsed instead, when it held huge integers
};

}  // namespace quv::json
