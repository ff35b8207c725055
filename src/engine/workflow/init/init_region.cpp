/*
 * Builds and finds the marked block that a pack owns in a shared text file. Both directions take
 * their markers from one function, so the written and the expected spelling cannot drift apart.
 * The search walks the bytes once by line, keeps offsets into the original, and judges the marker
 * counts only after the last line.
 */
#include "engine/workflow/init/init_region.h"

#include <cstddef>
#include <vector>

#include "engine/base/go_quote.h"
#include "engine/base/text.h"

namespace quv::workflow::WorkflowInit {
namespace {

constexpr std::string_view kReserved = "<!-- quv-workflow:";

PlanError malformed(std::string message) { return {"agents_region_malformed", std::move(message)}; }

// The line without the CR and LF characters at either end; only for comparing, the bytes stay as they are.
std::string_view bare(std::string_view line) {
  while (!line.empty() && (line.front() == '\r' || line.front() == '\n')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

}  // namespace

RegionMarkers regionMarkers(std::string_view name) {
  return {"<!-- quv-workflow:start " + std::string(name) + " -->", "<!-- quv-workflow:end " + std::string(name) + " -->"};
}

std::string regionBlock(std::string_view name, std::string_view inner) {
  const RegionMarkers markers = regionMarkers(name);
  std::string out = markers.start + "\n";
  out += inner;
  // Without this line feed the end marker would join the last inner line. An empty inner text adds
  // nothing, so the two markers then sit on neighbouring lines.
  if (!inner.empty() && inner.back() != '\n') out += '\n';
  return out + markers.end + "\n";
}

std::expected<Region, PlanError> findRegion(std::string_view name, std::string_view bytes) {
  const RegionMarkers markers = regionMarkers(name);
  std::vector<std::size_t> starts;
  std::vector<std::size_t> ends;
  std::size_t innerBegin = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t feed = bytes.find('\n', at);
    // A last line without a line feed ends at the size of the bytes; otherwise the line feed
    // belongs to its line.
    const std::size_t next = feed == std::string_view::npos ? bytes.size() : feed + 1;
    const std::string_view line = bytes.substr(at, next - at);
    const std::string_view compared = bare(line);
    // The whole line must match. A marker that is indented, or that carries another name, falls to
    // the reserved-prefix branch and is refused.
    if (compared == markers.start) {
      starts.push_back(at);
      innerBegin = next;
    } else if (compared == markers.end) {
      ends.push_back(at);
    } else if (compared.find(kReserved) != std::string_view::npos) {
      return std::unexpected(malformed("quv-workflow 표시 줄이 정해진 꼴이 아니다: " +
                                       text::goQuote(text::trim(line, text::TrimSet::whitespacesAndNewlines))));
    }
    at = next;
  }
  if (starts.empty() && ends.empty()) return Region{};
  if (starts.size() == 1 && ends.size() == 1) {
    if (ends[0] < starts[0]) return std::unexpected(malformed("구역 끝 표시가 시작 표시보다 앞에 있다"));
    // With a start line covering bytes 10 to 49 and an end marker at 80, the inner text is the 30
    // bytes from 50 to 79. Neighbouring markers give an empty text with `found` true.
    return Region{std::string(bytes.substr(innerBegin, ends[0] - innerBegin)), true};
  }
  return std::unexpected(malformed("구역 시작 표시 " + std::to_string(starts.size()) + "개, 끝 표시 " +
                                   std::to_string(ends.size()) + "개(정확히 하나씩이어야 한다)"));
}

}  // namespace quv::workflow::WorkflowInit
