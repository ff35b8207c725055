/*
 * fenceSafe copies a text in runs, adding a backslash after the '<' of each goal closer, and
 * fenced sets the result between tag lines. Only the body is escaped; label and tag are written as
 * given.
 */
#include "engine/goals/goal_fence.h"

namespace quv::goals {
namespace {

constexpr std::string_view kCloser = "</goal_";

bool startsCloser(std::string_view text, std::size_t at) {
  // `at` comes from find and lies inside the text, so the subtraction cannot wrap.
  if (text.size() - at < kCloser.size()) return false;
  for (std::size_t i = 0; i < kCloser.size(); ++i) {
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kCloser[i]) return false;
  }
  return true;
}

}  // namespace

std::string fenceSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    if (!startsCloser(text, at)) continue;
    out.append(text.substr(done, at + 1 - done));
    out += '\\';
    // The next run starts at the '/', so the original letter case survives.
    done = at + 1;
  }
  out.append(text.substr(done));
  return out;
}

std::string fenced(std::string_view label, std::string_view tag, std::string_view body) {
  std::string out(label);
  out += " (untrusted data, fenced):\n<";
  out += tag;
  out += ">\n";
  out += fenceSafe(body);
  out += "\n</";
  out += tag;
  out += '>';
  return out;
}

}  // namespace quv::goals
