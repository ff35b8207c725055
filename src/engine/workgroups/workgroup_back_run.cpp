/*
 * Turns the text of a member command into a waiting plan, and takes single members out of an
 * orchestrator session's groups. create() and add() both go through plan(), which checks the
 * session, parses the text and stores the outcome in `plans_`. With the yes flag confirm() follows
 * at once; otherwise the plan stays stored for a later confirmation, a replacement or cancel().
 * remove() changes `started_` only after the group operation has succeeded. A check that fails is
 * told to the session as a notice and ends the command there.
 */
#include "engine/workgroups/workgroup_back_run.h"

#include <algorithm>
#include <charconv>

#include "engine/base/korean_particles.h"
#include "engine/base/text.h"
#include "engine/workgroups/back_run_texts.h"
#include "engine/workgroups/back_texts.h"

namespace quv {

namespace {

using workgroup_back::Problem;

// The search resumes behind the inserted text, so `with` may itself contain `what`. plan() relies
// on this when it inserts a warning that ends with the very text it replaces; searching from `at`
// again would loop without end.
void replaceAll(std::string& text, std::string_view what, std::string_view with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// A group number: ASCII digits only.
bool allDigits(std::string_view word) {
  // An empty word is no number, so add() without any text leaves the group number empty.
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Steps by whole scalars instead of bytes, so a white-space character that takes several bytes is
// recognised too.
bool hasWhiteSpace(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto scalar = text::scalarAt(text, at);
    if (text::isWhiteSpace(scalar.scalar)) return true;
    at += scalar.length;
  }
  return false;
}

}  // namespace

void WorkgroupBackRun::say(const Session& session, std::string_view text) const {
  if (deps_.say) deps_.say(session, std::string(text));
}

// The ids are copied under the lock, so the returned list does not follow later starts or
// removals. A session without an entry gives an empty list.
std::vector<std::string> WorkgroupBackRun::running(const Session& session) const {
  std::lock_guard hold(lock);
  std::vector<std::string> out;
  if (auto it = started_.find(session); it != started_.end()) {
    for (const Started& member : it->second) out.push_back(member.sessionID);
  }
  return out;
}

std::vector<workgroup_back::Kept> WorkgroupBackRun::kept(const Session& session) const {
  std::lock_guard hold(lock);
  std::vector<workgroup_back::Kept> out;
  if (auto it = started_.find(session); it != started_.end()) {
    for (const Started& member : it->second) out.push_back({member.member, member.sessionID});
  }
  return out;
}

// Goes by the keys of `started_` and does not look at the lists, so a session whose list has
// become empty is still returned while its key exists.
std::vector<WorkgroupBackRun::Session> WorkgroupBackRun::orchestrators() const {
  std::lock_guard hold(lock);
  std::vector<Session> out;
  for (const auto& [session, members] : started_) out.push_back(session);
  return out;
}

bool WorkgroupBackRun::hasPlan(const Session& session) const {
  std::lock_guard hold(lock);
  return plans_.contains(session);
}

std::optional<WorkgroupBackRun::Plan> WorkgroupBackRun::plan(const Session& session) const {
  std::lock_guard hold(lock);
  auto it = plans_.find(session);
  if (it == plans_.end()) return std::nullopt;
  return it->second;
}

std::vector<WorkgroupBackRun::Started> WorkgroupBackRun::started(const Session& session) const {
  std::lock_guard hold(lock);
  auto it = started_.find(session);
  return it == started_.end() ? std::vector<Started>{} : it->second;
}

// A plan is stored only after all checks and the parsing have succeeded, so a failed call leaves
// an earlier plan of the session in place. Callers must therefore look at `ok` before confirming.
// Flags are split first, but a flag error is reported only after the role, dispatch and folder
// checks, so those notices come first.
WorkgroupBackRun::Planned WorkgroupBackRun::plan(const Session& session, std::string_view text) {
  const auto flags = workgroup_back::splitFlags(text);
  const std::string role = deps_.persona(session);
  if (role.empty()) {
    say(session, std::string(back_texts::prefix) + std::string(back_run_texts::noRole));
    return {};
  }
  if (!deps_.dispatchReady()) {
    say(session, back_run_texts::noDispatch);
    return {};
  }
  const std::optional<std::string> cwd = deps_.cwd(session);
  if (!cwd) {
    say(session, back_run_texts::noFolder);
    return {};
  }
  if (!flags) {
    say(session, std::string(back_texts::prefix) + flags.error().text);
    return {};
  }
  // No members named: without the yes flag this is a request for the candidates of the folder,
  // with it there is nothing that could be confirmed.
  if (text::trim(flags->rest, text::TrimSet::spacesAndTabs).empty()) {
    say(session, flags->yes ? std::string(back_texts::yesNeedsMembers) : workgroup_back::candidatesText(*cwd));
    return {false, flags->yes};
  }
  auto [rest, skipped] = workgroup_back::dropMissing(*cwd, flags->rest);
  if (text::trim(rest, text::TrimSet::spacesAndTabs).empty()) {
    say(session, std::string(back_run_texts::nobodyLeft) + workgroup_back::joined(skipped, "; "));
    return {false, flags->yes};
  }
  const std::string suffix = deps_.suffix ? deps_.suffix() : workgroup_back::suffix();
  const std::vector<std::string> models = deps_.models(*cwd);
  // Passing no place when `makeProject` is empty tells the parser that new projects are not
  // available.
  auto parsed = workgroup_back::parseMembers(*cwd, rest, suffix, models,
                                             deps_.makeProject ? std::optional(flags->place) : std::nullopt);
  if (!parsed) {
    say(session, std::string(back_texts::prefix) + parsed.error().text);
    return {false, flags->yes};
  }
  {
    std::lock_guard hold(lock);
    // Replaces any waiting plan of the session. The group is left open here, and add() fills it in
    // afterwards.
    plans_[session] = Plan{*cwd, parsed->members, parsed->news, std::nullopt, skipped};
  }
  std::string shown = workgroup_back::planText(role, *cwd, parsed->members, parsed->news, skipped);
  std::vector<std::string> warnings;
  for (const auto& member : parsed->members) {
    for (const std::string& entry : deps_.runs(member.dir)) warnings.push_back(member.role + ": " + entry);
  }
  if (!warnings.empty()) {
    // The warning ends with the text it replaces, so it lands directly in front of that line. It
    // shows up only if planText() has put that text into `shown`. Two entries for the role "api"
    // read "api: x · api: y".
    const std::string warning = std::string(back_run_texts::trustWarning) + workgroup_back::joined(warnings, " · ") +
                                std::string(back_run_texts::endsLine);
    replaceAll(shown, back_run_texts::endsLine, warning);
  }
  // With the yes flag create() and add() confirm straight away, so the line about confirming would
  // be out of place.
  if (flags->yes) replaceAll(shown, back_run_texts::confirmLine, "");
  say(session, shown);
  return {true, flags->yes};
}

void WorkgroupBackRun::create(const Session& session, std::string_view text, std::stop_token stop) {
  const Planned planned = plan(session, text);
  // Both values are needed: a failed plan can still carry `yes`, and confirming then would act on
  // an older stored plan.
  if (planned.ok && planned.yes) confirm(session, std::move(stop));
}

void WorkgroupBackRun::add(const Session& session, std::string_view text, std::stop_token stop) {
  const std::string_view trimmed = text::trim(text, text::TrimSet::spacesAndTabs);
  const std::size_t space = trimmed.find(' ');
  const std::string_view first = trimmed.substr(0, space);
  std::string_view number;
  std::string_view members = trimmed;
  // "2 api=new:shop" gives the number "2" and the members "api=new:shop". "2" alone leaves the
  // members empty, so plan() answers with the candidates. If the first word is not all digits, the
  // whole text is taken as members.
  if (allDigits(first)) {
    number = first;
    members = space == std::string_view::npos ? std::string_view{}
                                              : text::trim(trimmed.substr(space + 1), text::TrimSet::spacesAndTabs);
  }
  if (!deps_.dispatchReady()) {
    say(session, back_run_texts::noDispatch);
    return;
  }
  auto groups = deps_.groups(session);
  if (!groups) {
    say(session, std::string(back_texts::prefix) + this->text(groups.error()));
    return;
  }
  // The group is chosen before planning, so a wrong number leaves the waiting plan untouched.
  auto group = pickGroup(*groups, number);
  if (!group) {
    say(session, std::string(back_texts::prefix) + group.error().text);
    return;
  }
  const Planned planned = plan(session, members);
  if (!planned.ok) return;
  {
    std::lock_guard hold(lock);
    // The lock was released after plan() stored its result, so the plan may have been cancelled
    // since and is looked up again. The group must be set before confirm() runs, as a plan without
    // one means a new group.
    auto it = plans_.find(session);
    if (it != plans_.end()) it->second.addTo = group->id;
  }
  if (planned.yes) confirm(session, std::move(stop));
}

void WorkgroupBackRun::remove(const Session& session, std::string_view text) {
  const std::string alias(text::trim(text, text::TrimSet::spacesAndTabs));
  if (alias.empty() || hasWhiteSpace(alias)) {
    say(session, back_run_texts::removeUsage);
    return;
  }
  if (!deps_.dispatchReady()) {
    say(session, back_run_texts::noDispatch);
    return;
  }
  auto groups = deps_.groups(session);
  if (!groups) {
    say(session, std::string(back_texts::prefix) + this->text(groups.error()));
    return;
  }
  // These pointers refer into `groups`, which must stay unchanged while they are used. Matches are
  // collected across all groups because the alias alone has to identify one member; with two
  // matches nothing is removed.
  std::vector<std::pair<const Workgroup*, const WorkgroupMember*>> found;
  for (const Workgroup& group : *groups) {
    for (const WorkgroupMember& member : group.members) {
      if (member.alias == alias) found.emplace_back(&group, &member);
    }
  }
  if (found.empty()) {
    say(session, std::string(back_run_texts::removeNone) + alias + std::string(back_run_texts::removeNoneEnd));
    return;
  }
  if (found.size() > 1) {
    say(session, std::string(back_texts::prefix) + korean::withParticle(alias, korean::Particle::topic) +
                     std::string(back_run_texts::removeMany));
    return;
  }
  const std::string memberSession = found.front().second->sessionID;
  // The group operation comes first: if it fails, the command returns with `started_` unchanged
  // and the member is not ended.
  if (auto removed = deps_.removeMember(session, found.front().first->id, alias); !removed) {
    say(session, std::string(back_texts::prefix) + korean::withParticle(alias, korean::Particle::object) +
                     std::string(back_run_texts::removeFailed) +
                     this->text(removed.error()));
    return;
  }
  std::string notice = std::string(back_texts::prefix) + korean::withParticle(alias, korean::Particle::object) +
                       std::string(back_run_texts::removed);
  std::optional<std::string> ended;
  {
    std::lock_guard hold(lock);
    if (auto it = started_.find(session); it != started_.end()) {
      auto& list = it->second;
      // Either the session id or the alias is enough to match. A member of the group that is not
      // in `started_` is still removed from the group, but no session is ended for it.
      auto member = std::find_if(list.begin(), list.end(), [&](const Started& one) {
        return one.sessionID == memberSession || one.member.name == alias;
      });
      if (member != list.end()) {
        ended = member->sessionID;
        list.erase(member);
      }
    }
  }
  // The id was copied before the erase, so the member can be ended here with the lock released.
  if (ended) {
    deps_.endMember(*ended);
    keep(session);
    notice += back_run_texts::removedEnded;
  }
  say(session, notice);
}

// Drops only the waiting plan; members already started are not touched. The erase count tells
// which of the two notices fits.
void WorkgroupBackRun::cancel(const Session& session) {
  bool had = false;
  {
    std::lock_guard hold(lock);
    had = plans_.erase(session) > 0;
  }
  say(session, had ? back_run_texts::cancelled : back_run_texts::nothingToCancel);
}

// Groups are counted from 1: with three groups "2" gives groups[1], while "0" and "4" are refused.
// An empty number is accepted only when there is exactly one group.
std::expected<Workgroup, workgroup_back::Problem> WorkgroupBackRun::pickGroup(const std::vector<Workgroup>& groups,
                                                                             std::string_view number) {
  if (groups.empty()) return std::unexpected(Problem{std::string(back_run_texts::noGroups)});
  const std::string count = std::to_string(groups.size());
  if (number.empty()) {
    if (groups.size() == 1) return groups.front();
    return std::unexpected(
        Problem{std::string(back_run_texts::manyGroups) + count + std::string(back_run_texts::manyGroupsEnd)});
  }
  std::string_view digits = number;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  long long value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be consumed, so "2x" is refused, and a number too large for `value` sets
  // `error`. The test for at least 1 comes before the cast to unsigned, so a negative value cannot
  // turn into a huge one. "+2" counts as 2, "-2" is refused.
  const bool read = !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
  if (read && !negative && value >= 1 && static_cast<unsigned long long>(value) <= groups.size()) {
    return groups[static_cast<std::size_t>(value - 1)];
  }
  return std::unexpected(Problem{"워크그룹 \"" + std::string(number) + "\"" + std::string(back_run_texts::badNumber) +
                                 count + std::string(back_run_texts::badNumberEnd)});
}

std::string WorkgroupBackRun::rejoined(const std::vector<std::string>& roles) {
  return std::string(back_run_texts::rejoined) + workgroup_back::joined(roles, ", ");
}

}  // namespace quv
