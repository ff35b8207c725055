// PermissionStats: the permission records of session logs counted by tool, decision and answer, with the
// totals, the approval rate, the one-line summary and the per-tool table of the permission-log page; and
// mode_recommendation_text, the texts of an applied mode recommendation.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/policy/permissions/mode_recommendation.h"
#include "engine/session/session_event.h"

namespace quv {

class PermissionStats {
 public:
  struct Key {
    std::string tool;
    std::string decision;  // "allow", "deny" or "ask"
    std::string response;  // the answer to an ask; empty when the record has none
    friend auto operator<=>(const Key&, const Key&) = default;
  };
  struct ToolRow {
    std::string tool;
    std::int64_t allowed = 0;
    std::int64_t denied = 0;
    std::int64_t approved = 0;
    std::int64_t refused = 0;
    friend bool operator==(const ToolRow&, const ToolRow&) = default;
  };

  // The answers that count as approvals.
  static bool isApproval(std::string_view response);

  PermissionStats() = default;
  explicit PermissionStats(const std::vector<SessionEvent>& events) { add(events); }

  // Counts every permission record whose payload has a string "tool" and "decision"; other events are
  // skipped.
  void add(const std::vector<SessionEvent>& events);

  const std::map<Key, std::int64_t>& counts() const { return counts_; }
  bool isEmpty() const { return counts_.empty(); }
  std::int64_t allowed() const;
  std::int64_t denied() const;
  std::int64_t asked() const;
  std::int64_t approved() const;
  std::int64_t refused() const;
  std::int64_t unavailable() const;  // asks nobody could answer
  // approved / (approved + refused); nothing when nothing was answered.
  std::optional<double> rate() const;
  std::string rateText() const;
  std::string summary() const;
  // One row per tool, by total (largest first), then by name.
  std::vector<ToolRow> tools() const;

  friend bool operator==(const PermissionStats&, const PermissionStats&) = default;

 private:
  template <class Test>
  std::int64_t total(Test test) const;

  std::map<Key, std::int64_t> counts_;
};

namespace mode_recommendation_text {
inline constexpr std::string_view applied = "분류기 추천, 이번 세션만";
// The mode's name, then " — " and the reason when there is one.
std::string line(const mode_recommendation::Suggestion& suggestion);
}  // namespace mode_recommendation_text

}  // namespace quv
