/*
 * Builds the workgroup notices and the model's prompt by joining fixed pieces from dispatch_texts
 * and dispatch_prompts with aliases, roles and numbers. Notices that carry outside text mostly
 * pass through line() to stay on one line; roleLine() leaves the role as it is. In prompt(),
 * inserted values go through attribute() or untag() first, and a new value should do the same.
 * list() and pick() belong together: the user reads a number in the one and gives it to the other.
 */
#include "core/status/workgroup_text.h"

#include <utility>

#include "core/status/dispatch_prompts.h"
#include "core/status/dispatch_text.h"
#include "engine/base/korean_particles.h"

namespace quv::workgroup_text {
namespace {

namespace texts = dispatch_texts;
namespace prompts = dispatch_prompts;
using dispatch_text::attribute;
using dispatch_text::line;
using dispatch_text::untag;

std::string str(std::string_view text) { return std::string(text); }

// Every other member as "alias: role", in the group's order.
std::string others(const Workgroup& group) {
  // Stays empty when the group has no other member. With B as "tester" and C without a role the
  // result is "B: tester, C: " and the no-role text.
  std::string out;
  for (const WorkgroupMember& member : group.members) {
    if (member.isSelf) continue;
    if (!out.empty()) out += ", ";
    out += member.alias + ": " + (member.persona.empty() ? str(workgroup_texts::noRole) : member.persona);
  }
  return out;
}

}  // namespace

std::string noRoleCreate() { return str(texts::workgroupPrefix) + str(noRole); }

std::string noRoleNotice() { return str(texts::workgroupPrefix) + str(texts::groupRequestArrived) + str(noRole); }

std::string roleLine(std::string_view persona) {
  if (persona.empty()) return str(texts::rolePrefix) + str(texts::roleNone) + str(noRole);
  return str(texts::rolePrefix) + str(persona);
}

// The Korean subject particle depends on the sound before it, so the phrase with alias and role is
// joined first and the particle is chosen for the whole.
std::string otherTakes(std::string_view group, const WorkgroupMember& taker) {
  const std::string taken = taker.alias + str(texts::otherTakesAlso) + taker.persona + ")";
  return line(str(texts::workgroupPrefix) + str(group) + str(texts::otherTakesMiddle) +
              korean::withParticle(taken, korean::Particle::subject) + str(texts::otherTakesEnd));
}

std::string label(const Workgroup& group) { return line(group.label()); }

std::string target(const Workgroup& group, const std::optional<WorkgroupMember>& member) {
  return member ? line(str(texts::memberPrefix) + member->name()) : line(group.label());
}

std::string list(const std::vector<Workgroup>& groups, bool autoOn) {
  if (groups.empty()) return str(none);
  std::string out = str(texts::listCount) + std::to_string(groups.size()) + str(texts::listAuto) +
                    str(autoOn ? texts::listAutoOn : texts::listAutoOff);
  // Numbers start at 1, as pick() expects. label() keeps a group on one line, so a label cannot
  // break up the numbering.
  for (std::size_t i = 0; i < groups.size(); ++i) out += "\n" + std::to_string(i + 1) + ". " + label(groups[i]);
  return out;
}

// An empty list is answered first, with the same text list() shows. Otherwise Workgroup::place()
// turns the number into an index or an error, and the group at that index is copied into the
// result.
WorkgroupResult<Workgroup> pick(const std::vector<Workgroup>& groups, std::optional<std::int64_t> number) {
  if (groups.empty()) return std::unexpected(WorkgroupError{str(none)});
  auto placed = Workgroup::place(groups.size(), number);
  if (!placed) return std::unexpected(std::move(placed.error()));
  return groups[*placed];
}

std::string notRun(std::string_view reason) {
  return line(str(texts::notRunPrefix) + str(reason) + str(texts::notRunEnd));
}

// A kind other than "reply" is worded as a request; prompt() treats kinds the same way.
std::string running(std::string_view kind, std::string_view from, std::int64_t hop, std::int64_t run) {
  return line(str(texts::workgroupPrefix) + str(from) + str(texts::runningOf) +
              str(kind == "reply" ? texts::runningReply : texts::runningRequest) + str(texts::runningHop) +
              std::to_string(hop) + ", " + std::to_string(run) + str(texts::runningEnd));
}

// The block comes first, with sender, own alias, role and the other members; the instructions
// follow blockEnd(), so they stand outside the block.
std::string prompt(const DispatchMessage& message, const Workgroup& group, const WorkgroupMember& from,
                   std::int64_t hop, std::string_view role) {
  std::string out = str(prompts::blockOpen) + attribute(message.id) + str(prompts::kindAttribute) +
                    attribute(message.kind) + str(prompts::fromAttribute) + attribute(line(from.alias)) +
                    str(prompts::workgroupAttribute) + attribute(group.id) + str(prompts::blockOpenEnd);
  out += str(prompts::groupFrom) + untag(from.alias) + str(prompts::groupYouAre) + untag(group.myAlias) +
         str(prompts::groupAllowed);
  out += str(prompts::groupRole) + untag(role) + str(prompts::groupRoleEnd);
  out += str(prompts::groupOthers) + untag(line(others(group))) + str(prompts::groupOthersEnd);
  out += dispatch_text::blockEnd(message);
  // Compares the role text exactly. The sentence stops one hop before the last: if hopMax were 4,
  // hop 2 would still get it and hop 3 would not.
  if (role == prompts::orchestratorRole && hop < Workgroup::hopMax - 1) out += prompts::orchestratorHandOut;
  out += message.kind == "reply" ? prompts::groupReplyTaken : prompts::groupRequestDo;
  out += str(prompts::groupSend) + attribute(message.id) + str(prompts::groupSendEnd);
  return out;
}

}  // namespace quv::workgroup_text
