// Direct runs: whether a request delivered over the local bus may start a run of the addressed session by itself, and
// how many runs each sender may start in a sliding window.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"
#include "engine/localbus/bus_message.h"
#include "engine/localbus/bus_records.h"

namespace quv {

namespace direct_run {

inline constexpr int max = 20;  // runs one sender may start in the window
inline constexpr std::chrono::seconds window{600};

enum class Verdict {
  run,              // a sealed request from another session: it may run
  unsignedRequest,  // a request that is not sealed end to end: reported as not run
  show,             // anything else: kept in the inbox only
};

Verdict judge(const WakeInfo& wake, const BusSessionRef& session);
// "<client kind>/<session id>" of the sender; nothing without both.
std::optional<std::string> sender(const WakeInfo& wake);
// The last test before an opened request runs: a request whose end-to-end state is "verified".
bool accept(std::string_view kind, std::string_view e2eState);

}  // namespace direct_run

// Counts the runs of each sender inside a sliding window. One owner uses it at a time.
class DirectRunLimiter {
 public:
  struct Result {
    bool allowed = false;
    bool first = false;  // when blocked: the first refusal since the sender's last allowed run
    static Result allow() { return {true, false}; }
    static Result blocked(bool first) { return {false, first}; }
    friend bool operator==(const Result&, const Result&) = default;
  };

  DirectRunLimiter(int limit, Duration window) : limit_(limit), window_(window) {}
  // Records the attempt: allowed while fewer than `limit` runs of `key` fall within the window before `now`. A refused
  // attempt is not counted.
  Result check(const std::string& key, WallTime now);

 private:
  std::map<std::string, std::vector<WallTime>, std::less<>> runs_;
  std::set<std::string, std::less<>> told_;
  int limit_;
  Duration window_;
};

}  // namespace quv
