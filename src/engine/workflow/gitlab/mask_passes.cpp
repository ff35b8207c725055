#include "engine/workflow/gitlab/mask_passes.h"

#include <algorithm>
#include <cstring>

#include "engine/base/clock.h"
#include "engine/base/text.h"

namespace quv::workflow::gitlab::mask_passes {
namespace {

bool isAsciiSpace(unsigned char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

// The length of the character at `at` (well-formed UTF-8), and whether it is white space (Unicode
// White_Space, what the patterns' \s is).
struct Character {
  std::size_t length;
  bool space;
};

inline Character characterAt(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) return {1, isAsciiSpace(byte)};
  const text::ScalarAt scalar = text::scalarAt(text, at);
  return {scalar.length, text::isWhiteSpace(scalar.scalar)};
}

// The next piece [begin, end) at or after `from`: a run without white space; begin == size at the end.
std::pair<std::size_t, std::size_t> nextPiece(std::string_view text, std::size_t from) {
  while (from < text.size()) {
    const Character c = characterAt(text, from);
    if (!c.space) break;
    from += c.length;
  }
  std::size_t end = from;
  while (end < text.size()) {
    const auto byte = static_cast<unsigned char>(text[end]);
    if (byte < 0x80) {
      if (isAsciiSpace(byte)) break;
      ++end;
      continue;
    }
    const Character c = characterAt(text, end);
    if (c.space) break;
    end += c.length;
  }
  return {from, end};
}

// The end of the piece `more` pieces after the one that ends at `end`, or the text's end.
std::size_t reach(std::string_view text, std::size_t end, std::size_t more) {
  for (; more > 0 && end < text.size(); --more) end = nextPiece(text, end).second;
  return end;
}

// The end of a window that holds all of a quoted value opening at `quote`: past the line's end or
// `bytes` from the quote, whichever comes first, and then to the end of the piece it lands in.
std::size_t quotedReach(std::string_view text, std::size_t quote, std::size_t bytes) {
  std::size_t limit = std::min(text.size(), quote + bytes);
  for (const char lineEnd : {'\n', '\r'}) {
    if (const void* at = std::memchr(text.data() + quote, lineEnd, limit - quote)) {
      limit = static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
    }
  }
  if (limit < quote + bytes) return limit;  // at the line's end, or the text's
  limit = text::nextScalarBoundary(text, limit);
  while (limit < text.size()) {
    const Character c = characterAt(text, limit);
    if (c.space) break;
    limit += c.length;
  }
  return limit;
}

RegexMatch shifted(RegexMatch match, std::size_t by) {
  match.begin += by;
  match.end += by;
  for (auto& group : match.groups) {
    if (group) *group = {group->first + by, group->second + by};
  }
  return match;
}

}  // namespace

std::optional<std::string> replaced(const Pass& pass, std::string_view text, const Replace& replace) {
  const MonoTime deadline = Clock::system().monotonic() + passBudget;
  RegexMatcher matcher(pass.pattern, RegexLimits{.timeLimit = passBudget});
  std::string out;
  bool any = false;
  std::size_t copied = 0;  // text before this is in `out`
  std::size_t at = 0;
  while (true) {
    const auto [begin, end] = nextPiece(text, at);
    if (begin >= text.size()) break;
    at = end;
    if (!pass.mayStart(text.substr(begin, end - begin))) continue;
    if (Clock::system().monotonic() >= deadline) return std::nullopt;
    const std::size_t reached = reach(text, end, pass.span - 1);
    std::string_view window = text.substr(begin, reached - begin);
    std::size_t from = 0;
    while (from < end - begin) {
      auto found = matcher.search(window, from);
      if (!found) return std::nullopt;
      // A match that starts in a later piece is found again from that piece, with all it can reach.
      if (!*found || (*found)->begin >= end - begin) break;
      // A value that opens with a quote and does not close it in the window is looked for again with
      // all of its line it can reach.
      if (pass.quotedGroup != 0) {
        const auto& value = (**found).groups[pass.quotedGroup];
        const char open = value ? window[value->first] : '\0';
        const bool closed = value && value->second - value->first >= 2 && window[value->second - 1] == open;
        if ((open == '"' || open == '\'') && !closed) {
          const std::size_t further = quotedReach(text, begin + value->first, pass.quotedBytes);
          if (further > begin + window.size()) {
            window = text.substr(begin, further - begin);
            found = matcher.search(window, from);
            if (!found) return std::nullopt;
            if (!*found || (*found)->begin >= end - begin) break;
          }
        }
      }
      const RegexMatch match = shifted(std::move(**found), begin);
      if (!any) out.reserve(text.size());
      any = true;
      out.append(text.substr(copied, match.begin - copied));
      replace(out, text, match);
      copied = match.end;
      from = match.end - begin;
      if (match.end == match.begin) ++from;
    }
    at = std::max(at, begin + from);
  }
  if (!any) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

}  // namespace quv::workflow::gitlab::mask_passes
