/*
 * Builds the status bar's parts from one set of session values and supplies the number forms they
 * are written in. Model, mode, context and tokens are added every time, in that order; cost,
 * tasks, persona, turn and run time follow only when the input has something to show for them.
 * Signed counts are split into a sign and an unsigned magnitude before they are formatted, so the
 * digit code never meets a negative number.
 */
#include "core/status/status_line.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/settings/mode_label.h"
#include "core/status/status_line_texts.h"
#include "engine/base/grouped_digits.h"
#include "engine/json/json_value.h"

namespace quv {
namespace {

namespace texts = status_line_texts;

// |n| without negating a signed value, so the most negative count has a magnitude too.
std::uint64_t magnitude(std::int64_t n) {
  // Unsigned subtraction wraps modulo 2^64: -5 gives 5, and the most negative value gives 2^63,
  // which an int64_t could not hold.
  return n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
}

// Tries the units in ascending order and stops at the first whose rounded value stays below 1000.
// Testing the rounded value matters: 999,999 is 999.999 K, rounds to 1000 and so moves on to M,
// where it reads "1M" and not "1000K".
std::string compactMagnitude(std::uint64_t n) {
  if (n < 1000) return std::to_string(n);
  static constexpr std::array<std::pair<double, std::string_view>, 3> units{{{1e3, "K"}, {1e6, "M"}, {1e9, "B"}}};
  double shown = 0;
  std::string_view suffix;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const double v = static_cast<double>(n) / units[i].first;
    const double r = std::round(v * 10) / 10;
    // From 100 on the decimal goes, and v is rounded afresh because rounding r would round twice:
    // 123,456 has v = 123.456 and r = 123.5, which would end as 124 where 123 is right.
    shown = r < 100 ? r : std::round(v);
    suffix = units[i].second;
    // The last unit has no successor, so it keeps values of 1000 and more: 10^12 reads "1000B".
    if (shown < 1000 || i + 1 == units.size()) break;
  }
  std::string digits = shown >= 100 ? fmt::format("{:.0f}", shown) : fmt::format("{:.1f}", shown);
  if (digits.ends_with(".0")) digits.resize(digits.size() - 2);
  return digits + std::string(suffix);
}

StatusLine::Part modePart(const StatusLine::Input& in) {
  const bool yolo = in.mode == PermissionMode::bypassPermissions;
  StatusLine::Part part{std::string(mode_label::name(in.mode)), std::string(mode_label::summary(in.mode))};
  if (yolo) part.text += texts::yoloMark;
  if (in.sandbox) {
    // Reads "on" only when a sandbox is available and the mode is not bypassPermissions; without a
    // detection the whole mark is absent.
    part.text += std::string(texts::sandboxMark) + (!yolo && in.sandbox->available ? "on" : "off");
    part.help += std::string(texts::sandboxHelp) + sandbox::statusText(permission_mode::rawValue(in.mode), *in.sandbox);
  }
  return part;
}

StatusLine::Part contextPart(const StatusLine::Input& in) {
  // Without a plan from the session, one is made that knows just the context window and leaves its
  // other fields at their defaults.
  const CompactPlan plan = in.compact.value_or(CompactPlan{.window = in.contextWindow});
  const std::int64_t tokens = in.usage.contextTokens;
  StatusLine::Part part{std::string(texts::contextPrefix) + StatusLine::context(tokens, in.contextWindow),
                        std::string(in.contextWindow ? texts::contextHelpWindow : texts::contextHelpNoWindow)};
  if (plan.soon(tokens)) part.text += texts::compactSoon;
  part.help += std::string(texts::contextHelpPlan) + plan.info() + std::string(texts::clickForMore);
  return part;
}

// The bar gets the short counts and the tooltip the exact ones: 1,234 sent shows as "1.2K" above
// and "1,234" in the tooltip.
StatusLine::Part tokensPart(const Usage& total) {
  return {"\u2191" + StatusLine::compact(total.inputTokens) + " \u2193" + StatusLine::compact(total.outputTokens),
          std::string(texts::tokensHelpInput) + StatusLine::exact(total.inputTokens) +
              std::string(texts::tokensHelpOutput) + StatusLine::exact(total.outputTokens) +
              std::string(texts::clickForMore)};
}

std::optional<StatusLine::Part> costPart(const StatusLine::Input& in) {
  const Usage& total = in.usage.total;
  // A cost reported by the provider goes before the price table, and counts as 0 while no figure
  // has arrived. With neither source there is no cost part at all.
  if (in.reportsCost) return StatusLine::Part{ModelPricing::estimate(total.costUSD.value_or(0)),
                                              std::string(texts::estimateHelp)};
  if (!in.pricing) return std::nullopt;
  return StatusLine::Part{ModelPricing::format(in.pricing->cost(total.inputTokens, total.outputTokens)),
                          std::string(texts::costHelpInput) + StatusLine::shortestDecimal(in.pricing->input) +
                              std::string(texts::costHelpOutput) + StatusLine::shortestDecimal(in.pricing->output) +
                              std::string(texts::costHelpEnd)};
}

}  // namespace

StatusLine::StatusLine(const Input& in) {
  parts.push_back({in.model.value_or(std::string(texts::noModel)), std::string(texts::modelHelp)});
  parts.push_back(modePart(in));
  parts.push_back(contextPart(in));
  parts.push_back(tokensPart(in.usage.total));
  if (auto cost = costPart(in)) parts.push_back(std::move(*cost));
  if (in.tasks >= 1) {
    parts.push_back({std::string(texts::tasksPrefix) + std::to_string(in.tasks) + std::string(texts::tasksSuffix),
                     std::string(texts::tasksHelp)});
  }
  if (!in.persona.empty()) {
    parts.push_back({std::string(texts::personaPrefix) + in.persona, std::string(texts::personaHelp)});
  }
  if (in.turn) {
    // The limit changes both text and tooltip: turn 3 reads "turn 3/20" with a limit of 20, "turn
    // 3" without one.
    const bool limited = in.maxTurns >= 1;
    std::string text = std::string(texts::turnPrefix) + std::to_string(*in.turn);
    if (limited) text += "/" + std::to_string(in.maxTurns);
    parts.push_back({std::move(text), std::string(limited ? texts::turnHelpLimit : texts::turnHelp)});
  }
  if (in.elapsed) parts.push_back({std::string(texts::runPrefix) + duration(*in.elapsed), std::string(texts::runHelp)});
}

std::string StatusLine::exact(std::int64_t n) { return (n < 0 ? "-" : "") + text::groupedDigits(magnitude(n)); }

std::string StatusLine::compact(std::int64_t n) { return (n < 0 ? "-" : "") + compactMagnitude(magnitude(n)); }

std::string StatusLine::duration(double seconds) {
  const std::int64_t ms = json::saturatingInt(seconds * 1000);
  if (ms <= 59'999) return fmt::format("{:.1f}s", static_cast<double>(ms) / 1000);
  if (ms < 3'600'000) {
    const std::int64_t minutes = ms / 60'000;
    return fmt::format("{}m {}s", minutes, (ms - minutes * 60'000) / 1000);
  }
  // Each remainder drops the larger unit first: 3,642,000 ms leaves 42,000 after the hour, which
  // gives 0 minutes and 42 seconds.
  return fmt::format("{}h {}m {}s", ms / 3'600'000, ms % 3'600'000 / 60'000, ms % 60'000 / 1000);
}

std::string StatusLine::context(std::int64_t tokens, std::optional<std::int64_t> window) {
  // Has to come before percent, which divides by the window.
  if (!window || *window < 1) return compact(tokens) + std::string(texts::unknownWindowUnit);
  return std::to_string(percent(tokens, *window)) + "% " + compact(tokens) + "/" + compact(*window);
}

std::int64_t StatusLine::percent(std::int64_t part, std::int64_t whole) {
  // The product is formed in double, since part * 100 could overflow an int64_t for huge counts.
  return json::saturatingInt(std::round(static_cast<double>(part) * 100 / static_cast<double>(whole)));
}

std::string StatusLine::shortestDecimal(double value) {
  std::array<char, 32> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  // to_chars writes no terminating zero, so the string is cut at the returned end.
  std::string out(buffer.data(), error == std::errc() ? end : buffer.data());
  // "inf" and "nan" stay as they are, and so does an exponent form such as "1e+20".
  if (std::isfinite(value) && out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

}  // namespace quv
