#include "engine/policy/permissions/path_glob.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/base/text.h"

namespace quv::glob {

namespace {

// The character that starts at `at` in valid UTF-8, and its length in bytes.
char32_t decode(std::string_view text, std::size_t at, std::size_t& length) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = b(0);
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  if (lead < 0xE0) {
    length = 2;
    return (char32_t(lead & 0x1F) << 6) | (b(1) & 0x3F);
  }
  if (lead < 0xF0) {
    length = 3;
    return (char32_t(lead & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  }
  length = 4;
  return (char32_t(lead & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) | (char32_t(b(2) & 0x3F) << 6) |
         (b(3) & 0x3F);
}

}  // namespace

PathGlob::PathGlob(std::string_view pattern) : pattern_(pattern), validPattern_(text::isValidUTF8(pattern)) {
  if (!validPattern_) return;
  std::size_t firstWildcard = std::string_view::npos, afterLastWildcard = 0;
  for (std::size_t i = 0; i < pattern.size();) {
    const std::size_t start = i;
    if (pattern[i] == '*' && i + 1 < pattern.size() && pattern[i + 1] == '*') {
      i += 2;
      if (i < pattern.size() && pattern[i] == '/') {
        tokens_.push_back({Kind::folders, 0});
        tokens_.push_back({Kind::inFolders, 0});
        ++i;
      } else {
        tokens_.push_back({Kind::anyText, 0});
      }
    } else if (pattern[i] == '*' || pattern[i] == '?') {
      tokens_.push_back({pattern[i] == '*' ? Kind::star : Kind::one, 0});
      ++i;
    } else {
      std::size_t length = 0;
      tokens_.push_back({Kind::literal, decode(pattern, i, length)});
      i += length;
      continue;
    }
    if (firstWildcard == std::string_view::npos) firstWildcard = start;
    afterLastWildcard = i;
  }
  const auto isDoubleStar = [](const Token& t) {
    return t.kind == Kind::anyText || t.kind == Kind::folders || t.kind == Kind::inFolders;
  };
  const bool leadingFolders = tokens_.size() >= 2 && tokens_[0].kind == Kind::folders;
  firstSegmentToken_ = leadingFolders ? 2 : 0;
  if (std::none_of(tokens_.begin() + static_cast<std::ptrdiff_t>(firstSegmentToken_), tokens_.end(), isDoubleStar)) {
    shape_ = leadingFolders ? Shape::lastSegments : Shape::bySegments;
    segments_ = 1 + static_cast<std::size_t>(std::count_if(tokens_.begin(), tokens_.end(), [](const Token& t) {
                  return t.kind == Kind::literal && t.character == '/';
                }));
  }
  if (firstWildcard == std::string_view::npos) {
    prefix_ = std::string(pattern);
    suffix_.clear();
  } else {
    prefix_ = std::string(pattern.substr(0, firstWildcard));
    suffix_ = std::string(pattern.substr(afterLastWildcard));
  }
}

bool PathGlob::handles(std::string_view path) const {
  return validPattern_ && std::memchr(path.data(), '\r', path.size()) == nullptr && text::isValidUTF8(path);
}

bool PathGlob::matches(std::string_view path) const {
  // Every match starts with the literal text before the first wildcard and ends with the text after the
  // last one: most paths fail there, before any state runs.
  if (!path.starts_with(prefix_) || !path.ends_with(suffix_)) return false;
  if (prefix_.size() + suffix_.size() > path.size()) return false;
  return shape_ == Shape::byStates ? runStates(path) : runSegments(path);
}

bool PathGlob::runSegments(std::string_view path) const {
  if (shape_ == Shape::lastSegments) {
    // "**/" is nothing or any text up to a "/": what follows it is the path's last `segments_` pieces.
    std::size_t slashes = 0, start = std::string_view::npos;
    for (std::size_t i = path.size(); i-- > 0;) {
      if (path[i] == '/' && ++slashes == segments_) {
        start = i + 1;
        break;
      }
    }
    if (start == std::string_view::npos) {
      if (slashes + 1 != segments_) return false;
      start = 0;
    }
    path.remove_prefix(start);
  }
  // "*" and "?" never take a "/", so the pattern's pieces meet the path's pieces one to one. Within a
  // piece, "*" is matched greedily and, on a mismatch, takes one more character from the last "*".
  const Token* tokens = tokens_.data() + firstSegmentToken_;
  const std::size_t count = tokens_.size() - firstSegmentToken_;
  std::size_t t = 0, at = 0;
  std::size_t starToken = std::string_view::npos, starAt = 0;
  while (at < path.size()) {
    std::size_t length = 0;
    const char32_t c = decode(path, at, length);
    if (t < count && tokens[t].kind == Kind::star && c != '/') {
      starToken = t++;
      starAt = at;
      continue;
    }
    if (t < count && tokens[t].kind == Kind::star) {
      ++t;  // "/" ends the star's run
      starToken = std::string_view::npos;
      continue;
    }
    if (t < count && ((tokens[t].kind == Kind::one && c != '/') ||
                      (tokens[t].kind == Kind::literal && tokens[t].character == c))) {
      if (c == '/') starToken = std::string_view::npos;  // a star never gives back across a "/"
      ++t;
      at += length;
      continue;
    }
    if (starToken == std::string_view::npos) return false;
    // The last star takes one more character, unless that is a "/".
    std::size_t starLength = 0;
    if (decode(path, starAt, starLength) == '/') return false;
    starAt += starLength;
    at = starAt;
    t = starToken + 1;
  }
  while (t < count && tokens[t].kind == Kind::star) ++t;
  return t == count;
}

bool PathGlob::runStates(std::string_view path) const {
  // State i: the tokens before i have matched what was read. The last state accepts.
  const std::size_t states = tokens_.size() + 1;
  constexpr std::size_t kOnStack = 128;
  char onStack[2 * kOnStack];
  std::unique_ptr<char[]> onHeap;
  char* current = onStack;
  if (states > kOnStack) {
    onHeap = std::make_unique<char[]>(2 * states);
    current = onHeap.get();
  }
  char* next = current + states;
  const auto close = [&](char* set) {
    // The wildcards that may match nothing let the state after them start where they start.
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
      if (!set[i]) continue;
      const Kind kind = tokens_[i].kind;
      if (kind == Kind::star || kind == Kind::anyText) set[i + 1] = 1;
      if (kind == Kind::folders) set[i + 1] = set[i + 2] = 1;
    }
  };
  std::memset(current, 0, states);
  current[0] = 1;
  close(current);
  for (std::size_t at = 0; at < path.size();) {
    std::size_t length = 0;
    const char32_t c = decode(path, at, length);
    at += length;
    std::memset(next, 0, states);
    bool any = false;
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
      if (!current[i]) continue;
      const Token& t = tokens_[i];
      switch (t.kind) {
        case Kind::literal:
          if (c == t.character) next[i + 1] = 1, any = true;
          break;
        case Kind::one:
          if (c != '/') next[i + 1] = 1, any = true;
          break;
        case Kind::star:
          if (c != '/') next[i] = 1, any = true;
          break;
        case Kind::anyText:
          next[i] = 1, any = true;
          break;
        case Kind::folders:
          break;
        case Kind::inFolders:
          next[i] = 1, any = true;
          if (c == '/') next[i + 1] = 1;
          break;
      }
    }
    if (!any) return false;
    close(next);
    std::swap(current, next);
  }
  return current[tokens_.size()] != 0;
}

}  // namespace quv::glob
