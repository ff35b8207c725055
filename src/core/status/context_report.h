// ContextReport: the /context sheet: the model's context size and where it came from, the conversation's
// share of it, the instruction files, auto memory and compaction plan; then the session's tokens, its
// estimated cost and the model.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/status/compact_plan.h"
#include "core/status/report_rows.h"
#include "engine/agent/compaction.h"
#include "engine/providers/model_pricing.h"
#include "engine/providers/window_source.h"

namespace quv {

struct ContextReport {
  using Row = ReportRow;

  struct Memory {
    bool on = false;
    std::int64_t digests = 0;  // session digests of the folder
  };

  struct Input {
    std::optional<std::string> model;
    std::optional<std::int64_t> window;
    SessionUsage usage;
    std::vector<InstructionFile> instructions;  // the files a new run reads
    CompactPlan plan;
    std::optional<WindowSource> source;  // where the window figure came from
    std::optional<ModelPricing> pricing;
    bool ownModel = false;  // the model has a row in the user's model table, where a price can be entered
    std::optional<Memory> memory;
    bool reportsCost = false;  // the provider reports the session's cost itself
  };

  std::vector<Row> context;
  std::vector<Row> usage;

  ContextReport() = default;
  explicit ContextReport(const Input& input);

  friend bool operator==(const ContextReport&, const ContextReport&) = default;
};

}  // namespace quv
