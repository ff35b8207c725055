/*
 * Tallies permission records into one map keyed by tool, decision and answer, and derives every
 * figure from that map on demand. add is the only writer; the totals all run through one filtering
 * sum, the rate is built from two of them, and the texts are built from the totals and the rate.
 * Nothing is cached, so figures read after a further add include the new records.
 */
#include "core/settings/permission_stats.h"

#include <algorithm>
#include <cstdio>

#include "core/settings/mode_label.h"

namespace quv {

// The match is exact; "denied", "unavailable" and an empty or unknown answer are not approvals.
bool PermissionStats::isApproval(std::string_view response) {
  return response == "once" || response == "session" || response == "project" || response == "user";
}

// Adds to the existing counts, so passing the same events twice counts them twice.
void PermissionStats::add(const std::vector<SessionEvent>& events) {
  for (const SessionEvent& event : events) {
    if (event.type != SessionEvent::Kind::permission || !event.payload) continue;
    // This local value must outlive the pointers found in it below; the key copies the strings
    // out.
    const JSONValue payload = event.payload->value();
    const JSONValue* tool = payload.find("tool");
    const JSONValue* decision = payload.find("decision");
    if (!tool || !tool->isString() || !decision || !decision->isString()) continue;
    const JSONValue* response = payload.find("response");
    // A missing or non-string answer becomes the empty string, so the record still counts as an
    // ask but as neither approved nor refused.
    Key key{*tool->asString(), *decision->asString(),
            response && response->isString() ? *response->asString() : std::string()};
    ++counts_[std::move(key)];
  }
}

// Defined here and not in the header because only the totals below instantiate it.
template <class Test>
std::int64_t PermissionStats::total(Test test) const {
  std::int64_t sum = 0;
  for (const auto& [key, count] : counts_) {
    if (test(key)) sum += count;
  }
  return sum;
}

std::int64_t PermissionStats::allowed() const {
  return total([](const Key& k) { return k.decision == "allow"; });
}
std::int64_t PermissionStats::denied() const {
  return total([](const Key& k) { return k.decision == "deny"; });
}
// Counts every ask whatever its answer, so it can exceed approved, refused and unavailable
// together.
std::int64_t PermissionStats::asked() const {
  return total([](const Key& k) { return k.decision == "ask"; });
}
std::int64_t PermissionStats::approved() const {
  return total([](const Key& k) { return k.decision == "ask" && isApproval(k.response); });
}
std::int64_t PermissionStats::refused() const {
  return total([](const Key& k) { return k.decision == "ask" && k.response == "denied"; });
}
std::int64_t PermissionStats::unavailable() const {
  return total([](const Key& k) { return k.decision == "ask" && k.response == "unavailable"; });
}

// Asks that were unavailable or have no known answer stay out of the divisor. With 10 asks, 6
// approved, 2 refused, 1 unavailable and 1 without an answer, the rate is 6 / 8 = 0.75.
std::optional<double> PermissionStats::rate() const {
  const std::int64_t answered = approved() + refused();
  if (answered == 0) return std::nullopt;
  return static_cast<double>(approved()) / static_cast<double>(answered);
}

std::string PermissionStats::rateText() const {
  const auto share = rate();
  if (!share) return "승인율 — (답한 물음 없음)";
  // Room enough: the Korean label takes 10 bytes and even two 19-digit counts keep the text under
  // 60.
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "승인율 %.1f%% (%lld/%lld)", *share * 100, static_cast<long long>(approved()),
                static_cast<long long>(approved() + refused()));
  return buffer;
}

// With 3 allowed, 1 denied and the asks of the example at rate, this gives "허용 3, 거절 1, 물음 10(승인
// 6, 거절 2, 물을 수 없음 1) · 승인율 75.0% (6/8)". The bracket opened here is closed in the return, after
// the optional part.
std::string PermissionStats::summary() const {
  if (isEmpty()) return "기록 없음";
  std::string text = "허용 " + std::to_string(allowed()) + ", 거절 " + std::to_string(denied()) + ", 물음 " +
                     std::to_string(asked()) + "(승인 " + std::to_string(approved()) + ", 거절 " +
                     std::to_string(refused());
  if (const std::int64_t none = unavailable(); none > 0) text += ", 물을 수 없음 " + std::to_string(none);
  return text + ") · " + rateText();
}

std::vector<PermissionStats::ToolRow> PermissionStats::tools() const {
  std::map<std::string, ToolRow> byTool;
  for (const auto& [key, count] : counts_) {
    // The row is made before the decision is looked at, so a tool whose asks were all unavailable
    // still appears, with zeros.
    ToolRow& row = byTool.try_emplace(key.tool, ToolRow{key.tool}).first->second;
    if (key.decision == "allow") {
      row.allowed += count;
    } else if (key.decision == "deny") {
      row.denied += count;
    } else if (key.decision == "ask" && isApproval(key.response)) {
      row.approved += count;
    } else if (key.decision == "ask" && key.response == "denied") {
      row.refused += count;
    }
  }
  std::vector<ToolRow> rows;
  for (auto& [tool, row] : byTool) rows.push_back(std::move(row));
  // Asks without an approval or refusal are in no column and so do not count towards the order.
  const auto sum = [](const ToolRow& r) { return r.allowed + r.denied + r.approved + r.refused; };
  std::ranges::stable_sort(rows, [&](const ToolRow& a, const ToolRow& b) {
    if (sum(a) != sum(b)) return sum(a) > sum(b);
    return a.tool < b.tool;
  });
  return rows;
}

namespace mode_recommendation_text {

std::string line(const mode_recommendation::Suggestion& suggestion) {
  std::string text(mode_label::name(suggestion.mode));
  if (!suggestion.reason.empty()) text += " — " + suggestion.reason;
  return text;
}

}  // namespace mode_recommendation_text

}  // namespace quv
