/*
 * Counts tool use during a run to decide when a guidance note falls due, and checks commands and
 * messages for the glab case. noteBash adds up over the whole run, while note counts a streak that
 * can reset; each has its own flag, so its note comes once per object.
 */
#include "engine/foundation/call_hint.h"

#include <fmt/format.h>

#include <memory>

#include "engine/base/regex.h"

namespace quv {

std::optional<std::string> CallHint::noteBash(bool exploresFiles) {
  if (!exploresFiles) return std::nullopt;
  ++explore;
  // The fifth exploring call gives the note with count 5; the flag keeps the sixth silent.
  if (explore >= exploreAt && !exploreShown) {
    exploreShown = true;
    return exploreText(explore);
  }
  return std::nullopt;
}

bool CallHint::note(std::int64_t calls) {
  // Zero calls break the streak just as two do.
  if (calls != 1) {
    single = 0;
    return false;
  }
  ++single;
  if (single >= threshold && !added) {
    added = true;
    return true;
  }
  return false;
}

std::string CallHint::exploreText(std::int64_t count) {
  return fmt::format(
      "(guidance: this run has read or searched files with Bash {} times. Use Read, Grep and Glob instead — "
      "several side by side in one answer — and do not read again what this run already saw.)",
      count);
}

std::string CallHint::append(std::string_view content, std::string_view hint) {
  // Content that is empty or all line feeds gives npos and adds nothing before the blank line.
  std::size_t end = content.find_last_not_of('\n');
  std::string out(end == std::string_view::npos ? std::string_view() : content.substr(0, end + 1));
  out += "\n\n";
  out += hint;
  return out;
}

bool CallHint::drivesWorkflow(std::string_view command) {
  // Compiled once, on the first call; a null pattern makes the answer false.
  static const std::shared_ptr<const Regex> pattern = [] {
    auto compiled =
        Regex::compile(R"(\bglab\s+(issue|mr|ci)\b|\bglab\s+api\b[^|;&]*\b(issues|merge_requests|pipelines?|jobs)\b)");
    return compiled ? *compiled : nullptr;
  }();
  if (!pattern) return false;
  auto found = pattern->matchesAnywhere(command);
  return found && *found;
}

bool CallHint::workflowShown(const std::vector<Message>& messages) {
  for (const Message& message : messages) {
    for (const Block& block : message.blocks) {
      const auto* result = std::get_if<ToolResultBlock>(&block);
      if (result && result->content.find(workflowText) != std::string::npos) return true;
    }
  }
  return false;
}

}  // namespace quv
