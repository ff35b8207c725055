// Long pastes kept out of the composer's text field: a cleaned paste that is short goes in as typed, a long
// one is stored under a placeholder that is expanded back when the prompt is sent.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/composer/composer_text.h"

namespace quv {

class PastedTexts {
 public:
  static constexpr std::size_t minBreaks = 3;   // this many line feeds or more: a placeholder
  static constexpr std::size_t maxChars = 500;  // more scalars than this: a placeholder

  // Terminal escape sequences, CR and CR LF line ends, tabs, control and bidirectional formatting
  // characters removed or replaced; see pasted_texts.cpp for the order.
  static std::string clean(std::string_view text);
  // The placeholder of paste number `seq` with `breaks` line feeds: "[Pasted text #1]" or
  // "[Pasted text #2 +40 lines]".
  static std::string placeholder(std::size_t seq, std::size_t breaks);
  // The range of the placeholder a delete key at the caret removes as one unit: backwards from a "]" just
  // before the caret to the nearest "[", forwards from a "[" at the caret to the nearest "]"; only when
  // `known` accepts that text. Nothing for a caret outside the text.
  static std::optional<UTF16Range> token(std::string_view text, std::ptrdiff_t caret, bool back,
                                         const std::function<bool(std::string_view)>& known);

  // The text to insert for a paste: the cleaned paste, or a new placeholder that stands for it.
  std::string add(std::string_view pasted);
  // Every stored placeholder replaced by its paste, in one pass from left to right: an inserted paste is
  // never searched again, so a paste that holds another placeholder's text stays as it was pasted.
  std::string expand(std::string_view text) const;
  // Forgets the stored pastes; the numbering goes on.
  void clear() { texts_.clear(); }
  bool known(std::string_view placeholder) const { return texts_.contains(std::string(placeholder)); }

  std::size_t seq() const { return seq_; }
  const std::map<std::string, std::string>& texts() const { return texts_; }
  friend bool operator==(const PastedTexts&, const PastedTexts&) = default;

 private:
  std::size_t seq_ = 0;
  std::map<std::string, std::string> texts_;
};

}  // namespace quv
