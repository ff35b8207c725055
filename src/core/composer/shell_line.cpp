/*
 * Recognises shell lines, and writes and reads back the report of a command; message and parse
 * share the same three fixed texts, so changing one of them makes earlier reports unreadable to
 * parse.
 */
#include "core/composer/shell_line.h"

#include "engine/base/text.h"

namespace quv::shell_line {

bool isShell(std::string_view line) {
  if (!line.starts_with('!')) return false;
  // A digit is one byte; a digit followed by a combining mark is a different character and no digit.
  return !(line.size() > 1 && line[1] >= '0' && line[1] <= '9' && text::isLoneCluster(line, 1));
}

std::optional<std::string> command(std::string_view line) {
  if (!isShell(line)) return std::nullopt;
  return std::string(text::trim(line.substr(1), text::TrimSet::whitespacesAndNewlines));
}

std::string message(std::string_view command, std::string_view output) {
  std::string out;
  out.reserve(reportHead.size() + command.size() + reportMiddle.size() + output.size() + reportTail.size());
  out.append(reportHead).append(command).append(reportMiddle).append(output).append(reportTail);
  return out;
}

std::optional<Report> parse(std::string_view text) {
  if (!text.starts_with(reportHead) || !text.ends_with(reportTail)) return std::nullopt;
  // Takes the first middle, so an output that contains the middle text itself is returned whole.
  const std::size_t middle = text.find(reportMiddle, reportHead.size());
  if (middle == std::string_view::npos) return std::nullopt;
  const std::size_t outputStart = middle + reportMiddle.size();
  const std::size_t tail = text.size() - reportTail.size();
  // The last line feed of the middle can also be the first character of the tail; the length below
  // would then wrap around. An empty output gives equal positions and passes.
  if (tail < outputStart) return std::nullopt;
  return Report{std::string(text.substr(reportHead.size(), middle - reportHead.size())),
                std::string(text.substr(outputStart, tail - outputStart))};
}

}  // namespace quv::shell_line
