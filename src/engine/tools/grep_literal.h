// The literal text that every match of a regular expression must contain, found by a cautious look at
// the pattern, so Grep can pass over files and lines without it before the regular expression runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quv::grep_literal {

struct Required {
  std::string text;    // empty: no literal is known to be required
  bool whole = false;  // the pattern is this literal and nothing else: containing it is matching
  // Case-insensitive patterns only: `text` is ASCII in lower case, and every match holds it in some
  // ASCII case mix unless the matched text holds one of these characters, the non-ASCII ones whose case
  // folding gives a piece of `text` (the Kelvin sign folds to "k", the long s to "s", "ß" to "ss", "ﬁ" to
  // "fi"). Their UTF-8 forms.
  std::vector<std::string_view> foldingInto;
};

// For an ICU pattern that compiles. Gives nothing for alternations and whatever it does not fully
// understand, and for case-insensitive patterns whose literal is not ASCII; a text it gives is present
// in every match (case-insensitively, for a case-insensitive pattern).
Required of(std::string_view pattern, bool caseInsensitive);

// Finds one literal in many texts. It looks for the literal's byte that is rarest in source code and
// prose, which memchr finds fast, and checks the whole literal at each hit; when hits keep failing
// (a literal of common bytes) it goes on with memmem, so no text takes long.
class Finder {
 public:
  explicit Finder(std::string needle);
  // Where the literal first occurs in `text` at or after `from`; npos when nowhere.
  std::size_t find(std::string_view text, std::size_t from) const;
  const std::string& needle() const { return needle_; }

 private:
  std::string needle_;
  std::size_t rare_ = 0;  // the index of the needle's rarest byte
};

// The characters outside ASCII whose case folding (full or simple) is ASCII, with that folding.
struct FoldingIntoASCII {
  std::string_view utf8;
  std::string_view folded;
};
extern const FoldingIntoASCII kFoldingIntoASCII[11];

}  // namespace quv::grep_literal
