/*
 * Builds two short texts for bug reports: a status label, translated for the known values, and a
 * bounded system line.
 */
#include "core/status/bug_text.h"

#include "core/settings/quv_strings.h"
#include "core/status/dispatch_text.h"
#include "engine/base/text.h"

namespace quv::bug_text {

std::string status(std::string_view status) {
  if (status == "open") return QuvStrings::t("desktop.mac.bug.status.open");
  if (status == "taken") return QuvStrings::t("desktop.mac.bug.status.taken");
  if (status == "closed") return QuvStrings::t("desktop.mac.bug.status.closed");
  return dispatch_text::line(status);
}

std::string os(std::string_view version) {
  constexpr std::string_view removed = "Version ";
  std::string line = "Linux ";
  // One pass over the text, copying what lies between the matches: "Version 6.1 Version 2" gives
  // "Linux 6.1 2". Joined pieces are not searched again.
  while (!version.empty()) {
    const std::size_t at = version.find(removed);
    line += version.substr(0, at);
    if (at == std::string_view::npos) break;
    version.remove_prefix(at + removed.size());
  }
  return std::string(text::graphemePrefix(line, osLineLength));
}

}  // namespace quv::bug_text
