/*
 * Builds the display sentence of a finding code by splitting it at the first colon and looking up
 * the left part in a map filled once from entries().
 */
#include "engine/workflow/contract/issue_messages.h"

namespace quv::workflow::IssueMessages {

const std::unordered_map<std::string_view, std::string_view>& table() {
  static const std::unordered_map<std::string_view, std::string_view> byCode(entries().begin(), entries().end());
  return byCode;
}

std::string message(std::string_view code) {
  const std::size_t colon = code.find(':');
  // Without a colon the whole code is the key. "a:b:c" looks up "a" and shows "b:c"; "a:" shows
  // the sentence alone.
  const std::string_view key = code.substr(0, colon);
  const std::string_view suffix = colon == std::string_view::npos ? std::string_view() : code.substr(colon + 1);
  const auto& byCode = table();
  const auto it = byCode.find(key);
  std::string out(it == byCode.end() ? unknownSentence : it->second);
  if (!suffix.empty()) {
    out += ": ";
    out += suffix;
  }
  return out;
}

}  // namespace quv::workflow::IssueMessages
