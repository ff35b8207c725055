/*
 * Finds the @-word around a caret, replaces it with a chosen path, and builds mention text for
 * dropped files. Caret work is done on a UTF-16 copy, so offsets match the caller's, and complete
 * relies on token for the range to replace. Escaping spaces is what ties the parts together: a
 * path written by complete or mention can be read back as a single token.
 */
#include "core/composer/at_file_token.h"

#include <climits>
#include <cstdlib>

#include "engine/base/text.h"
#include "engine/foundation/path_resolution.h"

namespace quv::at_files {
namespace {

// Whether the unit at `i` ends a token: a tab, a line feed, or a space without a backslash before it.
bool endsToken(std::u16string_view units, std::size_t i) {
  // Only the one unit before a space is looked at. A backslash does not hold a tab or line feed,
  // so these end a token either way.
  const char16_t u = units[i];
  if (u == u'\t' || u == u'\n') return true;
  return u == u' ' && !(i > 0 && units[i - 1] == u'\\');
}

}  // namespace

std::string escape(std::string_view path) { return composer_text::replacingAll(path, " ", "\\ "); }
std::string unescape(std::string_view text) { return composer_text::replacingAll(text, "\\ ", " "); }

std::optional<Token> token(std::string_view text, std::ptrdiff_t caret) {
  const std::u16string units = text::toUTF16(text);
  if (caret < 0 || static_cast<std::size_t>(caret) > units.size()) return std::nullopt;
  const auto at = static_cast<std::size_t>(caret);
  // The start is sought left of the caret and the end right of it. In "hi @src x" with the caret
  // at 6, start is 3 and end is 7: the range covers "@src", but the query is just "sr".
  std::size_t start = at;
  while (start > 0 && !endsToken(units, start - 1)) --start;
  // The word must begin with "@" and the caret stand after it.
  if (start >= units.size() || units[start] != u'@' || at <= start) return std::nullopt;
  std::size_t end = at;
  while (end < units.size() && !endsToken(units, end)) ++end;
  if (end <= start) return std::nullopt;
  const std::u16string_view typed = std::u16string_view(units).substr(start + 1, at > start ? at - start - 1 : 0);
  return Token{UTF16Range{start, end - start}, unescape(text::fromUTF16(typed))};
}

std::optional<Completion> complete(std::string_view text, std::ptrdiff_t caret, std::string_view path) {
  const std::optional<Token> found = token(text, caret);
  if (!found) return std::nullopt;
  const std::u16string units = text::toUTF16(text);
  const std::size_t end = found->range.location + found->range.length;
  std::u16string inserted = text::toUTF16("@" + escape(path));
  // A folder gets no space, so the token stays open for typing on into it. A space that is already
  // there is not doubled, and the caret then lands before it.
  if (!path.ends_with('/') && !(end < units.size() && units[end] == u' ')) inserted += u' ';
  std::u16string out = units.substr(0, found->range.location) + inserted + units.substr(end);
  return Completion{text::fromUTF16(out), found->range.location + inserted.size()};
}

}  // namespace quv::at_files

namespace quv::dropped_files {
namespace {

std::string realOrClean(std::string_view path) {
  std::string cleaned = path_resolution::clean(path);
  char buffer[PATH_MAX];
  if (::realpath(cleaned.c_str(), buffer) != nullptr) return buffer;
  return cleaned;
}

}  // namespace

std::optional<std::string> mention(std::string_view path, bool isFolder, std::string_view folder) {
  const std::string dropped = realOrClean(path);
  std::string base = realOrClean(folder);
  // The closing slash keeps "/work/app2" from matching "/work/app", and it also makes the folder
  // itself fail the prefix test.
  if (!base.ends_with('/')) base += '/';
  if (!dropped.starts_with(base) || dropped.size() <= base.size()) return std::nullopt;
  std::string rel = dropped.substr(base.size());
  if (isFolder && !rel.ends_with('/')) rel += '/';
  return "@" + at_files::escape(rel) + " ";
}

std::string append(std::string_view mentions, std::string_view draft) {
  if (mentions.empty()) return std::string(draft);
  std::string out(draft);
  // A mention counts only after whitespace, so one glued to the draft's last word would be lost.
  if (!out.empty() && !out.ends_with(' ') && !out.ends_with('\n')) out += ' ';
  return out.append(mentions);
}

std::string outsideNotice(const std::vector<std::string>& names) {
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) joined += ", ";
    joined += names[i];
  }
  return "작업 폴더 밖 파일은 붙일 수 없습니다: " + joined +
         "\n세션 작업 폴더 안의 파일만 @경로로 붙습니다(quv CLI와 같음).";
}

}  // namespace quv::dropped_files
