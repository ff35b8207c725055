/*
 * Decides which workgroup sends may pass unasked and turns a WorkgroupSend input into
 * dispatch_send arguments. expect files a received request twice: in want_, which a permitted
 * answer uses up, and in from_, which outlasts that permission so that build can still route the
 * answer. runStarts and joinRun set the hop of the run, setHands its hand-off budget, and build
 * stamps the hop on what it writes. One mutex guards all of this state, and allowSendLocked
 * expects its caller to hold it.
 */
#include "engine/workgroups/workgroup_replies.h"

#include <cmath>
#include <utility>

#include "engine/base/text.h"
#include "engine/json/json_members.h"
#include "engine/mcp/mcp_tool.h"
#include "engine/workgroups/send_texts.h"

namespace quv {

namespace {

bool isText(const JSONValue* value, std::string_view text) {
  const std::string* s = value ? value->asString() : nullptr;
  return s && *s == text;
}

// The member address {"kind": "workgroup_member", "workgroup_id": group, "alias": alias} with nothing else;
// the alias is any of `aliases` when given, else exactly `alias`.
bool isMemberAddress(const JSONValue* to, std::string_view group, std::string_view alias,
                     const std::set<std::string>* aliases = nullptr) {
  const JSONObject* object = to ? to->asObject() : nullptr;
  // The size test makes the lookups below exhaustive: an address with a fourth key is refused even
  // when kind, group and alias fit.
  if (!object || object->size() != 3) return false;
  if (!isText(to->find("kind"), "workgroup_member") || !isText(to->find("workgroup_id"), group)) return false;
  const std::string* name = json_members::string(*to, "alias");
  if (!name) return false;
  return aliases ? aliases->contains(*name) : *name == alias;
}

// {"execution": {"auto": true, "workgroup_id": group, "hop": hop}} with nothing else, the hop a whole number
// in [0, 1e9).
bool isMark(const JSONValue* extensions, std::string_view group, std::int64_t hop) {
  const JSONObject* outer = extensions ? extensions->asObject() : nullptr;
  if (!outer || outer->size() != 1) return false;
  const JSONValue* execution = extensions->find("execution");
  const JSONObject* mark = execution ? execution->asObject() : nullptr;
  if (!mark || mark->size() != 3) return false;
  const JSONValue* automatic = execution->find("auto");
  if (!automatic || !automatic->asBool() || !*automatic->asBool()) return false;
  if (!isText(execution->find("workgroup_id"), group)) return false;
  const JSONValue* given = execution->find("hop");
  const double* number = given ? given->asNumber() : nullptr;
  // The negated comparisons also refuse NaN, for which >= and < are both false. The range is
  // tested before the cast below because converting a double that does not fit the integer type is
  // undefined; 2.5 is in range and fails the trunc test.
  if (!number || !(*number >= 0) || !(*number < 1e9) || std::trunc(*number) != *number) return false;
  return static_cast<std::int64_t>(*number) == hop;
}

}  // namespace

bool WorkgroupReply::matches(const JSONValue& arguments) const {
  if (!arguments.isObject() || !isText(arguments.find("kind"), "reply") || !isText(arguments.find("reply_to"), id)) {
    return false;
  }
  if (alias.empty() || !isMemberAddress(arguments.find("to"), group, alias)) return false;
  // At the chain limit build writes a reply without the key, so even an empty "extensions" object
  // is a mismatch here.
  if (hop >= Workgroup::hopMax) return arguments.find("extensions") == nullptr;
  return isMark(arguments.find("extensions"), group, hop);
}

std::optional<WorkgroupHands> WorkgroupHands::make(std::string_view role, const Workgroup& group,
                                                   std::int64_t receivedHop) {
  if (role != "orchestrator") return std::nullopt;
  // With a limit of 20, a request received at hop 18 allows hand-offs of hop 19, while one
  // received at 19 allows none, which ends the automatic chain.
  const std::int64_t hop = receivedHop + 1;
  if (hop >= Workgroup::hopMax) return std::nullopt;
  WorkgroupHands hands;
  hands.group = group.id;
  hands.hop = hop;
  for (const WorkgroupMember& member : group.members) {
    // The session itself is neither a target nor counted: in a group of four that includes it,
    // left starts at 3.
    if (member.isSelf) continue;
    hands.aliases.insert(member.alias);
    if (!member.persona.empty()) hands.roles[text::lowercased(member.persona)].push_back(member.alias);
    ++hands.left;
  }
  return hands;
}

bool WorkgroupHands::matches(const JSONValue& arguments) const {
  if (left <= 0 || !arguments.isObject() || !isText(arguments.find("kind"), "request")) return false;
  if (arguments.find("reply_to")) return false;
  // The empty alias is not compared, because the given set of aliases takes its place.
  if (!isMemberAddress(arguments.find("to"), group, {}, &aliases)) return false;
  return isMark(arguments.find("extensions"), group, hop);
}

WorkgroupReplies::WorkgroupReplies(std::shared_ptr<Clock> clock)
    : sent_(std::make_shared<WorkgroupSent>(std::move(clock))) {}

void WorkgroupReplies::expect(const WorkgroupReply& reply) {
  std::lock_guard guard(lock);
  want_[reply.id] = reply;
  from_[reply.id] = reply;
  if (from_.size() <= logMax) return;
  // The map is ordered by id, so the entry dropped is the lowest id other than the one just added,
  // which must stay for its answer to be routed.
  for (auto it = from_.begin(); it != from_.end(); ++it) {
    if (it->first != reply.id) {
      from_.erase(it);
      break;
    }
  }
}

void WorkgroupReplies::note(const std::string& prompt, std::int64_t hop) {
  std::lock_guard guard(lock);
  noted_[prompt] = hop;
}

void WorkgroupReplies::joinRun(std::int64_t hop) {
  std::lock_guard guard(lock);
  // Only ever raises the hop: a message of hop 2 joining a run at hop 5 leaves it at 5.
  runHop_ = std::max(runHop_, hop);
}

// Gives the new run the highest hop among the noted texts that occur inside one of its prompts.
// Notes of hop 2 and 5 that are both found give 5; with no match the run starts at 0. Notes are
// matched as substrings, so a prompt may hold more text around them.
void WorkgroupReplies::runStarts(const std::vector<std::string>& prompts) {
  std::lock_guard guard(lock);
  std::int64_t hop = 0;
  for (const auto& [text, noted] : noted_) {
    if (noted <= hop) continue;
    for (const std::string& prompt : prompts) {
      if (prompt.find(text) != std::string::npos) {
        hop = noted;
        break;
      }
    }
  }
  // Unmatched notes go too, so a note counts only for the first run that starts after it.
  noted_.clear();
  runHop_ = hop;
}

void WorkgroupReplies::setHands(std::optional<WorkgroupHands> hands) {
  std::lock_guard guard(lock);
  hands_ = std::move(hands);
}

std::optional<std::string> WorkgroupReplies::allow(const std::optional<std::string>& tool, std::string_view name,
                                                   const JSONValue& input) {
  std::lock_guard guard(lock);
  if (name == send_texts::toolName) return allowSendLocked(input);
  if (!tool || tool->empty() || name != *tool) return std::nullopt;
  // Here the arguments are compared in full, as they go to dispatch_send directly. No call fits
  // both branches: a hand-off must lack reply_to and an answer must have it.
  if (hands_ && hands_->matches(input)) {
    --hands_->left;
    return send_texts::handsToGroupMember(hands_->group);
  }
  const std::string* replyTo = json_members::string(input, "reply_to");
  if (!replyTo) return std::nullopt;
  const auto owed = want_.find(*replyTo);
  if (owed == want_.end() || !owed->second.matches(input)) return std::nullopt;
  // Copied first, because the erase destroys the key that owed points to.
  const std::string id = owed->first;
  want_.erase(owed);
  return send_texts::answers(id);
}

std::optional<std::string> WorkgroupReplies::allowSend(const JSONValue& input) {
  std::lock_guard guard(lock);
  return allowSendLocked(input);
}

// Needs the lock held. Only the id is checked for an answer, since build takes group and address
// from the record, not from the input. A reply_to that is not owed ends here and never draws on
// the hand-off budget.
std::optional<std::string> WorkgroupReplies::allowSendLocked(const JSONValue& input) {
  const std::string_view replyTo = json_members::stringOrEmpty(input, "reply_to");
  if (!replyTo.empty()) {
    const auto owed = want_.find(std::string(replyTo));
    if (owed == want_.end()) return std::nullopt;
    const std::string id = owed->first;
    want_.erase(owed);
    return send_texts::answers(id);
  }
  if (!hands_ || hands_->left <= 0 || hands_->hop >= Workgroup::hopMax) return std::nullopt;
  const std::string to(json_members::stringOrEmpty(input, "to"));
  std::string target;
  // An alias wins over a role of the same name. A role counts only with a single holder: if two
  // members share it, target stays empty and no hand-off is spent.
  if (hands_->aliases.contains(to)) {
    target = to;
  } else if (auto role = hands_->roles.find(text::lowercased(to)); role != hands_->roles.end() && role->second.size() == 1) {
    target = role->second.front();
  }
  if (target.empty()) return std::nullopt;
  --hands_->left;
  return send_texts::handsTo(target);
}

WorkgroupReplies::Allowed WorkgroupReplies::hook(std::shared_ptr<WorkgroupReplies> replies,
                                                 std::optional<std::string> sendTool) {
  // The hook shares ownership, so the record lives at least as long as the hook does.
  return [replies = std::move(replies), sendTool = std::move(sendTool)](const std::string& name, const JSONValue& input) {
    return replies->allow(sendTool, name, input);
  };
}

std::optional<std::string> WorkgroupReplies::sendTool(const std::vector<std::shared_ptr<Tool>>& tools) {
  for (const auto& tool : tools) {
    const auto* mcp = dynamic_cast<const MCPTool*>(tool.get());
    // The match is on the server's own name for the tool, but the result is the name in its spec,
    // the one allow compares calls with.
    if (mcp && mcp->isDispatch() && mcp->definition().name == "dispatch_send") return mcp->spec().name;
  }
  return std::nullopt;
}

WorkgroupResult<JSONObject> WorkgroupReplies::build(const JSONValue& input, const std::vector<Workgroup>& groups) const {
  const std::string to(json_members::stringOrEmpty(input, "to"));
  const std::string groupID(json_members::stringOrEmpty(input, "group"));
  const std::string replyTo(json_members::stringOrEmpty(input, "reply_to"));
  std::int64_t hop;
  std::optional<WorkgroupReply> logged, owed;
  {
    // Copies are taken so that the rest can run without the lock; nothing is used up here.
    std::lock_guard guard(lock);
    hop = runHop_;
    if (auto found = from_.find(replyTo); found != from_.end()) logged = found->second;
    if (auto found = want_.find(replyTo); found != want_.end()) owed = found->second;
  }
  std::string targetGroup = groupID, targetTo = to;
  // An owed answer carries the hop stored with it. Once allow has used it up, the logged copy
  // still gives group and alias, and the hop is the run's.
  if (owed) {
    targetGroup = owed->group;
    targetTo = owed->alias;
    hop = owed->hop;
  } else if (logged) {
    targetGroup = logged->group;
    targetTo = logged->alias;
  }
  const std::string_view trimmedTo = text::trim(to, text::TrimSet::spacesAndTabs);
  // A blank "to" is fine for a reply, as the record names the recipient. A "to" that means another
  // member is an error rather than being silently replaced.
  if (logged && !trimmedTo.empty() && !Workgroup::sameMember(groups, logged->group, logged->alias, trimmedTo)) {
    return std::unexpected(WorkgroupError{send_texts::notTheSender(replyTo, logged->alias, trimmedTo)});
  }
  auto group = Workgroup::pickSend(groups, targetGroup);
  if (!group) return std::unexpected(std::move(group.error()));
  auto address = group->address(targetTo);
  if (!address) return std::unexpected(std::move(address.error()));

  const bool reply = !replyTo.empty();
  JSONObject arguments{{"to", std::move(*address)},
                       {"title", JSONValue(std::string(json_members::stringOrEmpty(input, "title")))},
                       {"body", JSONValue(std::string(json_members::stringOrEmpty(input, "body")))},
                       {"kind", reply ? "reply" : "request"}};
  if (reply) arguments.emplace("reply_to", replyTo);
  // Below the limit both kinds are marked. A reply at the limit gets no "extensions" key, the form
  // WorkgroupReply::matches asks for.
  if (hop < Workgroup::hopMax) {
    arguments.emplace("extensions", Workgroup::extensions(group->id, hop));
  } else if (!reply) {
    // A new request past the chain limit goes unmarked; an empty "extensions" keeps the send path from
    // marking it as a fresh chain.
    arguments.emplace("extensions", JSONObject{});
  }
  return arguments;
}

std::int64_t WorkgroupReplies::runHop() const {
  std::lock_guard guard(lock);
  return runHop_;
}

std::optional<WorkgroupHands> WorkgroupReplies::hands() const {
  std::lock_guard guard(lock);
  return hands_;
}

std::map<std::string, WorkgroupReply> WorkgroupReplies::owed() const {
  std::lock_guard guard(lock);
  return want_;
}

std::size_t WorkgroupReplies::logged() const {
  std::lock_guard guard(lock);
  return from_.size();
}

}  // namespace quv
