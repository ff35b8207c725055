// AutoMode: the per-session state of the permission mode "auto". A call the gate would ask about goes to
// the classifier first, or is answered from a short-lived memory of calls it allowed; repeated blocks
// switch auto mode off until the user selects it again.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_value.h"
#include "engine/policy/permissions/auto_classifier.h"
#include "engine/policy/permissions/permission_gate.h"

namespace quv {

class AutoMode final {
 public:
  struct Verdict {
    enum class Kind { allowed, blocked, ask };
    Kind kind = Kind::ask;
    std::string reason;
    static Verdict allowed(std::string r) { return {Kind::allowed, std::move(r)}; }
    static Verdict blocked(std::string r) { return {Kind::blocked, std::move(r)}; }
    static Verdict ask(std::string r) { return {Kind::ask, std::move(r)}; }
    friend bool operator==(const Verdict&, const Verdict&) = default;
  };

  using Classify =
      std::function<std::expected<auto_classifier::Decision, auto_classifier::Error>(const auto_classifier::Input&)>;

  static constexpr int maxConsecutiveBlocks = 3;
  static constexpr int maxTotalBlocks = 20;
  static constexpr std::size_t maxUsers = 20;
  static constexpr std::size_t maxCalls = 30;
  static constexpr std::size_t maxAllowed = 512;
  static constexpr std::string_view offReason = "auto is off for this session after repeated blocks";
  static constexpr std::string_view couldNotDecide = "the auto-mode classifier could not decide: ";
  static constexpr std::string_view earlierSuffix = " (allowed earlier in this session)";

  AutoMode() = default;
  AutoMode(const AutoMode&) = delete;
  AutoMode& operator=(const AutoMode&) = delete;

  void noteUser(std::string text);
  void noteCall(std::string tool, JSONValue input);
  bool tripped() const;
  void reset();
  // Which limit a trip hit, and the trip text ("3 blocks in a row", "20 blocks in this session").
  struct Trip {
    enum class Kind { inARow, inSession };
    Kind kind = Kind::inARow;
    std::string text;
    friend bool operator==(const Trip&, const Trip&) = default;
  };
  // Called once per trip, after the lock is released.
  void setOnTrip(std::function<void(const Trip&)> onTrip);

  // Never fails. `classify` runs without the lock held.
  Verdict decide(const auto_classifier::Call& call, const std::optional<std::string>& rememberKey,
                 const std::string& scope, const Classify& classify);

  // Tool name, NUL and the input's JSON text; nothing when a path field is not a string or lies outside
  // the working folder.
  static std::optional<std::string> rememberKey(std::string_view tool, const JSONValue& input,
                                                const PermissionGate& gate);
  // Session id, mode and the four rule lists, joined by NUL; rules within a list joined by U+0001.
  static std::string scope(std::string_view sessionID, const PermissionGate& gate);

  // For tests and the status report: how many allowances are remembered.
  std::size_t rememberedCount() const;

 private:
  mutable std::mutex lock;
  std::vector<std::string> users_;
  std::vector<auto_classifier::Call> calls_;
  int consecutive_ = 0;
  int total_ = 0;
  std::map<std::string, std::string> allowed_;
  std::string scope_;
  std::int64_t generation_ = 0;
  bool isOff_ = false;
  std::function<void(const Trip&)> onTrip_;
};

}  // namespace quv
