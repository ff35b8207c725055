// The @-token under the composer's caret and the text after a menu choice. Positions count UTF-16 code units,
// as the text view reports them; a space written "\ " belongs to a mentioned path.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/composer/composer_text.h"

namespace quv::at_files {

// Every " " written as "\ ", and back.
std::string escape(std::string_view path);
std::string unescape(std::string_view text);

struct Token {
  UTF16Range range;   // from the "@" to the token's end
  std::string query;  // from after the "@" to the caret, unescaped
  friend bool operator==(const Token&, const Token&) = default;
};
// The token around the caret: it begins with an "@" that starts a word (after a tab, a line feed, an
// unescaped space or the text's start). Nothing when the caret is outside the text or in no such token.
std::optional<Token> token(std::string_view text, std::ptrdiff_t caret);

struct Completion {
  std::string text;
  std::size_t caret = 0;
  friend bool operator==(const Completion&, const Completion&) = default;
};
// The text with the whole token replaced by "@" and the escaped path, and a space after a file unless one
// follows already; the caret goes after what was inserted.
std::optional<Completion> complete(std::string_view text, std::ptrdiff_t caret, std::string_view path);

}  // namespace quv::at_files

namespace quv::dropped_files {

// "@", the escaped path relative to the folder (a folder with a trailing "/"), and a space; nothing for the
// folder itself or anything outside it. Both paths are cleaned and their links resolved first.
std::optional<std::string> mention(std::string_view path, bool isFolder, std::string_view folder);
// The draft with the mentions appended, a space between unless the draft is empty or ends with a space or a
// line feed.
std::string append(std::string_view mentions, std::string_view draft);
std::string outsideNotice(const std::vector<std::string>& names);

}  // namespace quv::dropped_files
