/*
 * Turns a session's figures into labelled rows for display, in two lists: context and usage. The
 * constructor does all the work, and the order of its push_back calls is the order of the rows.
 * The helpers above it each word one value and choose a fallback text where an input is missing.
 */
#include "core/status/context_report.h"

#include "core/status/context_texts.h"
#include "core/status/status_line.h"
#include "core/status/status_line_texts.h"
#include "engine/base/saturating.h"

namespace quv {
namespace {

namespace texts = context_texts;

// A window below 1 is treated like an absent one. A known window without a source is credited to
// the sign-in.
std::string windowText(const ContextReport::Input& in) {
  if (!in.window || *in.window < 1) return std::string(texts::windowUnknown);
  return StatusLine::exact(*in.window) + std::string(texts::windowTokens) +
         std::string(windowSourceText(in.source.value_or(WindowSource::signIn))) + ")";
}

std::string conversationText(const ContextReport::Input& in) {
  const std::int64_t tokens = in.usage.contextTokens;
  // Without a usable window there is nothing to take a percentage of, so the count stands alone.
  if (!in.window || *in.window < 1) return StatusLine::exact(tokens) + std::string(texts::tokensEstimated);
  return StatusLine::exact(tokens) + std::string(texts::tokensOfWindow) +
         std::to_string(StatusLine::percent(tokens, *in.window)) + std::string(texts::estimatedEnd);
}

std::string instructionsText(const std::vector<InstructionFile>& files) {
  if (files.empty()) return std::string(texts::none);
  std::int64_t bytes = 0;
  // Saturating, so huge sizes stop at the limit instead of overflowing.
  for (const InstructionFile& file : files) bytes = saturatingAdd(bytes, file.bytes);
  // The size shown is the byte total divided by 4 in whole numbers: 10000 bytes give 2500, and 3
  // bytes give 0.
  return std::string(texts::instructionsAbout) + StatusLine::exact(bytes / 4) + std::string(texts::instructionsFiles) +
         std::to_string(files.size()) + std::string(texts::instructionsEnd);
}

// A reported cost comes first, with a missing amount counted as 0; pricing is used only when no
// cost is reported. With neither, the text depends on whether the model is the user's own.
std::string costText(const ContextReport::Input& in) {
  const Usage& total = in.usage.total;
  if (in.reportsCost) {
    return ModelPricing::estimate(total.costUSD.value_or(0)) + " (" + std::string(status_line_texts::estimateHelp) +
           ")";
  }
  if (in.pricing) return ModelPricing::format(in.pricing->cost(total.inputTokens, total.outputTokens));
  return std::string(in.ownModel ? texts::costOwnModel : texts::costNoPrice);
}

}  // namespace

ContextReport::ContextReport(const Input& in) {
  context.push_back({std::string(texts::windowLabel), windowText(in)});
  context.push_back({std::string(texts::conversationLabel), conversationText(in)});
  context.push_back({std::string(texts::instructionsLabel), instructionsText(in.instructions)});
  // No memory input means no row at all, which differs from memory that is switched off.
  if (in.memory) {
    context.push_back({std::string(texts::memoryLabel),
                       in.memory->on ? std::string(texts::memoryOnPrefix) + std::to_string(in.memory->digests) +
                                           std::string(texts::memoryOnSuffix)
                                     : std::string(texts::memoryOff)});
  }
  context.push_back({std::string(texts::compactionLabel), in.plan.info() + std::string(texts::compactionSteps)});
  // The empty label makes this a second line under the compaction row, so it must directly follow
  // it.
  if (in.plan.soon(in.usage.contextTokens)) context.push_back({"", std::string(texts::compactionSoon)});

  const Usage& total = in.usage.total;
  usage.push_back({std::string(texts::usageLabel), std::string(texts::usageInput) + StatusLine::exact(total.inputTokens) +
                                                       std::string(texts::usageOutput) +
                                                       StatusLine::exact(total.outputTokens) +
                                                       std::string(texts::usageEnd)});
  usage.push_back({std::string(texts::costLabel), costText(in)});
  usage.push_back({std::string(texts::modelLabel), in.model.value_or(std::string(texts::none))});
}

}  // namespace quv
