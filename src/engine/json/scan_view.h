// A JSON document read by a direct scan of its text, for readers of many small documents of a plain form (the
// lines of a transcript). ScanDocument checks the text in one pass, as plain_json_scan's pieces read it, and
// notes where each value lies; ScanView reads the values in place through the interface of json_view.h, so a
// record decoder written over that interface reads a scanned text as it reads the parser's document. A text of
// another form gets no view and is left to the full parse (json_dom.h), which reads every text of this form to
// the same values: keys of ASCII without escapes, strings of well-formed UTF-8 whose escapes are the one-letter
// ones, numbers without exponent (at most eighteen digits before the point), containers at most kMaxDepth deep.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/json/json_value.h"
#include "engine/json/literal_key.h"
#include "engine/json/plain_json_scan.h"

namespace quv::json {

class ScanDocument;

class ScanView {
 public:
  ScanView(const ScanDocument& document, std::uint32_t index) : document_(&document), index_(index) {}

  bool isNull() const { return front() == 'n'; }
  bool isObject() const { return front() == '{'; }
  bool isArray() const { return front() == '['; }
  bool isString() const { return front() == '"'; }

  // Inline: most strings hold no escape, and are a view into the text.
  std::optional<std::string_view> string() const;
  // A string written into `out`, its escapes decoded straight into it (false, and `out` untouched, for any
  // other value).
  bool stringInto(std::string& out) const;
  std::optional<double> number() const;
  std::optional<bool> boolean() const {
    if (front() == 't') return true;
    if (front() == 'f') return false;
    return std::nullopt;
  }

  // The last member of that name, as a repeated key keeps the last member.
  std::optional<ScanView> member(std::string_view key) const;
  // The members of these names (literals) in one pass over the object, each as member() finds it.
  template <std::size_t... Sizes>
  std::array<std::optional<ScanView>, sizeof...(Sizes)> members(const char (&... keys)[Sizes]) const {
    // The members' indices first (0, the root's, for none): a few words to clear where the views would be
    // many, and this runs for every object of every line.
    std::array<Found, sizeof...(Sizes)> found{};
    eachChild([&](std::uint32_t child) {
      literal_key::place(found, key(child), [&] { return child; }, keys...);
      return true;
    });
    return views(found, std::make_index_sequence<sizeof...(Sizes)>());
  }

  std::size_t size() const;
  template <typename F>
  bool forEach(F&& each) const {
    if (!isArray()) return true;
    return eachChild([&](std::uint32_t child) { return each(ScanView(*document_, child)); });
  }
  // In document order; a repeated key is seen each time (the last one read is the member).
  template <typename F>
  bool forEachMember(F&& each) const {
    if (!isObject()) return true;
    return eachChild([&](std::uint32_t child) { return each(key(child), ScanView(*document_, child)); });
  }

  JSONValue value() const;
  // The value's own text, as it stands in the document.
  std::string_view text() const;

 private:
  // A member's index as members() finds it; 0 while none is found.
  struct Found {
    std::uint32_t index;
    void emplace(std::uint32_t at) { index = at; }
  };
  template <std::size_t N, std::size_t... I>
  std::array<std::optional<ScanView>, N> views(const std::array<Found, N>& found, std::index_sequence<I...>) const {
    return {(found[I].index != 0 ? std::optional<ScanView>(ScanView(*document_, found[I].index)) : std::nullopt)...};
  }

  char front() const;
  // A string with escapes, decoded into the document's scratch, or into `out`.
  std::string_view unescaped() const;
  void unescapeInto(std::string& out) const;
  std::string_view key(std::uint32_t child) const;
  // Calls `each(index)` for the elements or members in order until it answers false.
  template <typename F>
  bool eachChild(F&& each) const;

  const ScanDocument* document_;
  std::uint32_t index_;
};

class ScanDocument {
 public:
  // Containers nested deeper than this are left to the full parse.
  static constexpr int kMaxDepth = 256;

  // The root of `text` when it is one object of the plain form; nothing for any other text. The view reads the
  // text where it lies, and stays valid until the next read.
  std::optional<ScanView> read(std::string_view text);

 private:
  friend class ScanView;

  // One value: where its text lies, and for a member where its key does.
  struct Value {
    std::uint32_t at;     // its first byte
    std::uint32_t end;    // just past its last byte
    std::uint32_t after;  // the index of the value after it and its elements or members
    std::uint32_t keyAt;  // a member's key: its first byte (after the quote) and its length
    std::uint32_t keyLength;
    bool escaped;  // a string that holds escapes
    char first;    // its first byte, which tells its kind
  };

  // The one pass over a document's text: checks that it is one object of the plain form, and notes its values
  // in `values` (room for one a byte, and one more); how many there are, or 0 when the text is of another form. A loop
  // over the text with the open containers on a stack of its own, so that the place read is held in a register
  // throughout; where each string's first special byte is comes from the text's `marks`
  // (plain_json_scan::markSpecials).
  static std::size_t noteValues(std::string_view text, const plain_json_scan::SpecialMarks* marks, Value* values);
  std::string& scratch() const;

  std::string_view text_;
  // The values in document order, each container before its elements or members (room for more after them).
  std::vector<Value> values_;
  // The marks of the text's special bytes, 64 bytes a word (room for more after them).
  std::vector<plain_json_scan::SpecialMarks> marks_;
  // Where strings with escapes are decoded, kept until the next read (a deque does not move them).
  mutable std::deque<std::string> scratch_;
  mutable std::size_t scratchUsed_ = 0;
};

inline char ScanView::front() const { return document_->values_[index_].first; }

inline std::optional<std::string_view> ScanView::string() const {
  if (!isString()) return std::nullopt;
  const ScanDocument::Value& value = document_->values_[index_];
  if (value.escaped) return unescaped();
  return std::string_view(document_->text_.data() + value.at + 1, value.end - value.at - 2);
}

inline bool ScanView::stringInto(std::string& out) const {
  if (!isString()) return false;
  const ScanDocument::Value& value = document_->values_[index_];
  if (value.escaped) {
    unescapeInto(out);
  } else {
    out.assign(document_->text_.data() + value.at + 1, value.end - value.at - 2);
  }
  return true;
}

inline std::string_view ScanView::key(std::uint32_t child) const {
  const auto& value = document_->values_[child];
  return document_->text_.substr(value.keyAt, value.keyLength);
}

template <typename F>
bool ScanView::eachChild(F&& each) const {
  const auto& values = document_->values_;
  const std::uint32_t after = values[index_].after;
  if (front() != '{' && front() != '[') return true;
  for (std::uint32_t child = index_ + 1; child < after; child = values[child].after) {
    if (!each(child)) return false;
  }
  return true;
}

}  // namespace quv::json
