#include "core/composer/shell_line.h"

namespace quv::shell_line {

std::string message(std::string_view command, std::string_view output) {
  std::string out;
  out.reserve(reportHead.size() + command.size() + reportMiddle.size() + output.size() + reportTail.size());
  out.append(reportHead).append(command).append(reportMiddle).append(output).append(reportTail);
  return out;
}

std::optional<Report> parse(std::string_view text) {
  if (!text.starts_with(reportHead) || !text.ends_with(reportTail)) return std::nullopt;
  const std::size_t middle = text.find(reportMiddle, reportHead.size());
  if (middle == std::string_view::npos) return std::nullopt;
  const std::size_t outputStart = middle + reportMiddle.size();
  const std::size_t tail = text.size() - reportTail.size();
  if (tail < outputStart) return std::nullopt;
  return Report{std::string(text.substr(reportHead.size(), middle - reportHead.size())),
                std::string(text.substr(outputStart, tail - outputStart))};
}

}  // namespace quv::shell_line
