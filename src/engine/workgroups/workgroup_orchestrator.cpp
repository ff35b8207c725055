/*
 * Builds the texts that drive an orchestrator session's rounds: the loop specification from the
 * user's arguments, then a full or a short prompt with the current member list in it. text fills
 * the list into the embedded template and shortText puts it between two fixed pieces, both through
 * memberList. TickCounter records which of the two forms went out.
 */
#include "engine/workgroups/workgroup_orchestrator.h"

#include <set>

#include "engine/base/regex.h"
#include "engine/base/text.h"
#include "engine/goals/loop_jobs.h"
#include "engine/workgroups/orchestrator_texts.h"
#include "engine/workgroups/workgroup_files.h"

namespace quv::workgroup_orchestrator {

std::string_view loopUsage() { return orchestrator_texts::loopUsage; }

// No arguments give the bare tick; "5 m" gives "5m " followed by tick, with the space between
// number and unit dropped. Anything else, such as "5 m now" or "m", gives nothing, because the
// pattern is anchored at both ends.
std::optional<std::string> loopSpec(std::string_view args) {
  const std::string_view given = text::trim(args, text::TrimSet::spaceSeparators);
  if (given.empty()) return std::string(tick);
  // ASCII digits only: ICU's \d also takes other scripts' digits, which the loop table would not read as an
  // interval and would send as the prompt instead.
  static const auto pattern = Regex::compile("^([0-9]+)\\s*(s|m|h|d|초|분|시간|일)$");
  // The pattern is compiled once, on the first call that gets this far; if that failed, each later
  // call with arguments ends here too.
  if (!pattern) return std::nullopt;
  auto match = (*pattern)->search(given);
  if (!match || !*match) return std::nullopt;
  const auto& groups = (*match)->groups;
  if (groups.size() < 3 || !groups[1] || !groups[2]) return std::nullopt;
  // The group ranges are offsets into given, so the pieces must be cut from it and not from the
  // untrimmed args.
  const auto piece = [&](const auto& range) { return given.substr(range->first, range->second - range->first); };
  return std::string(piece(groups[1])) + std::string(piece(groups[2])) + " " + std::string(tick);
}

std::string alreadyRuns(std::int64_t id, double every) {
  return orchestrator_texts::alreadyRuns(std::to_string(id), LoopJobs::every(every));
}

// Running members come first, and their names are collected on the way so that a stopped member
// whose name runs again is not listed twice.
std::string memberList(const std::vector<workgroup_back::Member>& members,
                       const std::vector<workgroup_back::Member>& stopped) {
  std::set<std::string> runningNames;
  std::string out;
  const auto line = [&out](std::string text) {
    if (!out.empty()) out += "\n";
    out += text;
  };
  for (const auto& member : members) {
    runningNames.insert(member.name);
    line(orchestrator_texts::running(member.role, member.name, member.dir));
  }
  for (const auto& member : stopped) {
    if (!runningNames.contains(member.name)) line(orchestrator_texts::stopped(member.role, member.name, member.dir));
  }
  // The list is never empty, so a prompt always says something about members.
  return out.empty() ? std::string(orchestrator_texts::noMembers) : out;
}

std::string_view prompt() { return workgroup_files::get("orchestrator_round.md"); }

// Replaces each placeholder in the template. The search goes on in the template and not in the
// output, so a member name or folder that contains "{{members}}" is left as it is and cannot cause
// a loop.
std::string text(const std::vector<workgroup_back::Member>& members,
                 const std::vector<workgroup_back::Member>& stopped) {
  static constexpr std::string_view placeholder = "{{members}}";
  const std::string list = memberList(members, stopped);
  std::string out;
  const std::string_view full = prompt();
  std::size_t start = 0;
  for (std::size_t found; (found = full.find(placeholder, start)) != std::string_view::npos;
       start = found + placeholder.size()) {
    out.append(full.substr(start, found - start));
    out += list;
  }
  // The rest after the last placeholder; with no placeholder this is the whole template.
  out.append(full.substr(start));
  return out;
}

std::string shortText(const std::vector<workgroup_back::Member>& members,
                      const std::vector<workgroup_back::Member>& stopped) {
  return std::string(orchestrator_texts::shortHead) + memberList(members, stopped) + "\n\n" +
         std::string(orchestrator_texts::shortSteps);
}

// A full prompt, one short and another short leave shortSince at 2, and the next full one sets it
// back to 0. sentFull is not cleared here once set, and short prompts sent before any full one are
// counted too.
void TickCounter::sent(bool full) {
  if (full) {
    sentFull = true;
    shortSince = 0;
  } else {
    ++shortSince;
  }
}

}  // namespace quv::workgroup_orchestrator
