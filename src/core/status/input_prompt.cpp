/*
 * Reduces the tail to the text after its last newline and judges that alone, in lower case: first
 * by a fixed list of phrases that may stand anywhere in it, then by how it ends.
 */
#include "core/status/input_prompt.h"

#include <array>
#include <string>

#include "engine/base/text.h"

namespace quv::input_prompt {

namespace {

// Compared with the lower-cased line, so each is written in lower case.
constexpr std::array<std::string_view, 21> patterns = {
    "password",   "passphrase",  "passcode",       "pin:",       "암호",        "비밀번호",
    "verification code", "[y/n]", "(y/n)",         "[y/n]?",     "(yes/no)",    "[yes/no]",
    "yes/no",     "continue?",   "proceed?",       "are you sure", "계속하시겠습니까", "press enter",
    "press return", "username for", "login:"};

}  // namespace

bool isWaiting(std::string_view tail) {
  // Output that has already ended its line leaves nothing here, so "Password:\n" gives false and
  // "Password: " gives true.
  const std::size_t lastBreak = tail.rfind('\n');
  const std::string_view last = lastBreak == std::string_view::npos ? tail : tail.substr(lastBreak + 1);
  const std::string_view trimmed = text::trim(last, text::TrimSet::spacesAndTabs);
  if (trimmed.empty() || text::graphemeCount(trimmed) > longestPrompt) return false;
  const std::string line = text::lowercased(trimmed);
  for (std::string_view pattern : patterns) {
    if (line.find(pattern) != std::string::npos) return true;
  }
  // A colon alone is too common in output to count: "Enter a name:" and "Token for host:" pass,
  // "Building:" does not.
  if (line.ends_with(':') && (line.starts_with("enter ") || line.find(" for ") != std::string::npos)) return true;
  return line.ends_with('?');
}

}  // namespace quv::input_prompt
