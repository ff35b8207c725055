// WorkgroupSent: the requests one session sent to its workgroup members and that are not answered yet, with
// what is known of their delivery: not delivered (the receiving session ended; the request is to be sent
// again) or unread (the session is up and has not read it; wait). It learns from the sends, from the push
// stream's notices and from looks at the service's sent messages, and turns that into the lines the
// WorkgroupSend tool adds to its result and the block an orchestrator round carries.
//
// One `lock` guards every field; each operation takes it for its own reads and writes and never calls the
// clock while holding it. Shared by the app, the tool and the presence: thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"
#include "engine/json/json_value.h"

namespace quv {

class WorkgroupSent {
 public:
  enum class State { expired, unread };
  static std::string_view stateName(State state);

  struct Open {
    std::string to;  // the member's alias; empty for a send not addressed to one member
    WallTime at;
    std::optional<WallTime> expiredAt;
    bool told = false;    // a block has counted it as not delivered
    bool unread = false;  // the last look said it is not read
  };
  // The open requests of one member.
  struct Count {
    std::int64_t n = 0;
    std::int64_t expired = 0;
    std::int64_t unread = 0;  // unread and not expired
    std::optional<WallTime> unreadOldest;
    friend bool operator==(const Count&, const Count&) = default;
  };
  struct Look {
    State state = State::expired;
    double older = 0;  // seconds
    friend bool operator==(const Look&, const Look&) = default;
  };
  struct Answer {
    State state = State::expired;
    std::vector<std::string> ids;
    bool full = false;   // the list is complete
    int status = 0;      // 0: no response
    bool ok = false;     // a usable answer
    std::int64_t ends = 0;  // the push stream's connection ends when the request was made
    WallTime began;
  };

  static constexpr std::size_t limit = 50;
  static constexpr double olderMin = 300;
  static constexpr double olderMax = 1800;
  static constexpr double loopDefault = 600;
  static constexpr std::size_t cap = 200;

  explicit WorkgroupSent(std::shared_ptr<Clock> clock);

  WallTime now() const;

  // Records one "dispatch_send" (its arguments and the service's answer text) and gives the lines to append
  // to the tool's result, possibly empty. Only requests are recorded.
  std::string sent(const JSONObject& arguments, std::string_view answer);
  void add(const std::string& id, const std::string& to, WallTime at);
  void answered(const std::string& id);
  // Marks a request not delivered; its member's alias the first time, else nothing.
  std::optional<std::string> expire(const std::string& id, WallTime at);
  // Drops the member's not-delivered requests; how many.
  std::size_t resent(const std::string& to);
  std::map<std::string, Count> by() const;
  std::string sendLine(const std::string& to) const;
  // What to ask the service for now, given the loop's interval and the push stream's connection ends.
  std::optional<Look> plan(double every, std::int64_t ends) const;
  void apply(const Answer& answer);
  // The delivery-state block of a round, or the empty text; counts what it shows as told.
  std::string block();

  std::size_t count() const;
  std::int64_t expiredNew() const;
  bool isOff() const;

  // Seconds clamped to [olderMin, olderMax].
  static double older(double every);
  static std::string_view legend();
  // The sent-messages address beside a presence address ("…/v1/presence" gives "…/v1/messages/sent").
  static std::optional<std::string> url(std::string_view presence);
  static std::string expiredNotice(std::string_view to);
  static std::string resentLine(std::int64_t count);
  static std::string ago(double seconds);
  static std::string detail(const Count& count, WallTime now);

 private:
  struct Lookable {
    bool open = false;
    bool old = false;
  };
  std::size_t resentLocked(const std::string& to);
  Lookable lookable(WallTime cutoff) const;
  std::map<std::string, Count> byLocked() const;
  void mark(State state, const std::vector<std::string>& ids, bool full, WallTime began, WallTime at);

  const std::shared_ptr<Clock> clock_;
  mutable std::mutex lock;
  std::map<std::string, Open> open_;
  std::vector<std::string> order_;
  bool off_ = false;
  bool looked_ = false;
  std::int64_t endsAt_ = 0;
  std::optional<State> last_;
};

}  // namespace quv
