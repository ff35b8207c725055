/*
 * Counts the outcome of each trace export and turns the totals into one check row. Failures add to
 * a running total and move the last-failure time, which a later success does not clear.
 */
#include "core/status/telemetry_stats.h"

#include "core/status/status_report_texts.h"
#include "engine/base/date_format.h"
#include "engine/base/saturating.h"

namespace quv {

namespace texts = status_report_texts;

void TelemetryStats::record(std::int64_t spans, bool ok, WallTime now) {
  if (ok) {
    sent = saturatingAdd(sent, spans);
    return;
  }
  dropped = saturatingAdd(dropped, spans);
  lastFailure = now;
}

ReportCheck TelemetryStats::check(std::string_view timeZone) const {
  if (on()) {
    std::string text = std::string(texts::telemetryRoutePrefix) + route + std::string(texts::telemetrySent) +
                       std::to_string(sent) + std::string(texts::telemetryDropped) + std::to_string(dropped);
    if (lastFailure) {
      text += std::string(texts::telemetryLastFailure) +
              text::formatDate(*lastFailure, u"HH:mm:ss", "en_US_POSIX", timeZone).value_or("--:--:--");
    }
    // One dropped span is enough to fail the row: 40 sent and 2 dropped still reads as failed.
    return {dropped == 0, std::move(text)};
  }
  // Export being off fails the check only when a problem explains it; otherwise off is a normal
  // state and passes.
  if (problem) return {false, std::string(texts::telemetryOff) + std::string(texts::telemetryOffBecause) + *problem};
  return {true, std::string(texts::telemetryOff)};
}

}  // namespace quv
