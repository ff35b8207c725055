// WorkgroupReplies: one session's record of the workgroup answers it owes, the hop of its current run and the
// hand-offs an orchestrator run may still make, which decides the sends that go without asking the user; it
// also routes the WorkgroupSend tool's answers to their requesters and holds the session's WorkgroupSent.
//
// Every operation holds `lock` for its whole body, so a decision and the use of an owed answer or a hand-off
// happen at once: two sends racing never both take the same one. Thread-safe; shared by reference.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"
#include "engine/foundation/tool.h"
#include "engine/json/json_value.h"
#include "engine/workgroups/model/workgroup.h"
#include "engine/workgroups/workgroup_sent.h"

namespace quv {

// One answer the session owes: to request `id`, through `group`, to member `alias`, carrying `hop`.
struct WorkgroupReply {
  std::string id;
  std::string group;
  std::string alias;
  std::int64_t hop = 0;  // the request's hop + 1

  // Whether dispatch_send arguments are exactly this answer: kind "reply", this reply_to, the member address
  // and the mark of this hop (no "extensions" at all from hop 20 on).
  bool matches(const JSONValue& arguments) const;
  friend bool operator==(const WorkgroupReply&, const WorkgroupReply&) = default;
};

// What an orchestrator run may hand to the other members without asking.
struct WorkgroupHands {
  std::string group;
  std::set<std::string> aliases;                           // the other members
  std::map<std::string, std::vector<std::string>> roles;   // lower-cased role to their aliases, in member order
  std::int64_t hop = 0;                                    // every hand-off's hop: the request's hop + 1
  std::int64_t left = 0;                                   // starts at the number of other members

  // Only for the role "orchestrator" (exactly) and a hop below the chain limit.
  static std::optional<WorkgroupHands> make(std::string_view role, const Workgroup& group, std::int64_t receivedHop);
  // Whether dispatch_send arguments are a new marked request of this hop to one of the other members.
  bool matches(const JSONValue& arguments) const;
  friend bool operator==(const WorkgroupHands&, const WorkgroupHands&) = default;
};

class WorkgroupReplies {
 public:
  static constexpr std::size_t logMax = 50;  // received requests kept for routing answers

  explicit WorkgroupReplies(std::shared_ptr<Clock> clock = Clock::systemShared());

  const std::shared_ptr<WorkgroupSent>& sent() const { return sent_; }

  void expect(const WorkgroupReply& reply);
  void note(const std::string& prompt, std::int64_t hop);
  void joinRun(std::int64_t hop);
  void runStarts(const std::vector<std::string>& prompts);
  void setHands(std::optional<WorkgroupHands> hands);

  // Why the call may go without asking the user, else nothing; may use up an owed answer or a hand-off.
  // `tool` is the name of the session's dispatch send tool, when it has one.
  std::optional<std::string> allow(const std::optional<std::string>& tool, std::string_view name,
                                   const JSONValue& input);
  std::optional<std::string> allowSend(const JSONValue& input);
  // The agent's "allowed" hook over this record: asked only when no permission rule decided the call.
  using Allowed = std::function<std::optional<std::string>(const std::string& tool, const JSONValue& input)>;
  static Allowed hook(std::shared_ptr<WorkgroupReplies> replies, std::optional<std::string> sendTool);
  // The name the agent sees the dispatch server's "dispatch_send" under, among the session's tools.
  static std::optional<std::string> sendTool(const std::vector<std::shared_ptr<Tool>>& tools);

  // The dispatch_send arguments of a WorkgroupSend input for these groups.
  WorkgroupResult<JSONObject> build(const JSONValue& input, const std::vector<Workgroup>& groups) const;

  // For tests and the app's views.
  std::int64_t runHop() const;
  std::optional<WorkgroupHands> hands() const;
  std::map<std::string, WorkgroupReply> owed() const;
  std::size_t logged() const;

 private:
  std::optional<std::string> allowSendLocked(const JSONValue& input);

  mutable std::mutex lock;
  std::map<std::string, WorkgroupReply> want_;
  std::int64_t runHop_ = 0;
  std::map<std::string, std::int64_t> noted_;
  std::map<std::string, WorkgroupReply> from_;
  std::optional<WorkgroupHands> hands_;
  const std::shared_ptr<WorkgroupSent> sent_;
};

}  // namespace quv
