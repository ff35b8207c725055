// TelemetryStats: the counters of run traces exported in this app session, and the /doctor check about them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/status/report_rows.h"
#include "engine/base/clock.h"

namespace quv {

struct TelemetryStats {
  std::string route;                   // where traces go; empty when export is off
  std::optional<std::string> problem;  // why export is off, when there is a reason to report
  std::int64_t sent = 0;               // spans delivered
  std::int64_t dropped = 0;            // spans whose delivery failed
  std::optional<WallTime> lastFailure;

  bool on() const { return !route.empty(); }
  // Adds the spans of one export to `sent`, or to `dropped` with `now` as the last failure.
  void record(std::int64_t spans, bool ok, WallTime now);
  // The last failure is written "HH:mm:ss" in `timeZone`, an IANA zone id (the app passes the local one).
  ReportCheck check(std::string_view timeZone) const;

  friend bool operator==(const TelemetryStats&, const TelemetryStats&) = default;
};

}  // namespace quv
