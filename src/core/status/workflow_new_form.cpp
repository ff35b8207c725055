/*
 * Checks the new-project form, turns it into a request and turns a run's report into text.
 * problem() and request() trim the name, the new group's name and the agent ID in the same way, so
 * the values sent are the values checked. request() checks nothing itself: call problem() first
 * with the same options and go on only when it returns nothing. lines() and summary() read the
 * report and do not need a form.
 */
#include "core/status/workflow_new_form.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/base/text.h"

namespace quv {
namespace {

namespace core = workflow::workflow_new_core;
using workflow::WorkflowCheckResult;
using Status = WorkflowCheckResult::Status;

constexpr std::size_t kAgentLength = 4;

struct PlaceNames {
  WorkflowNewForm::Place place;
  std::string_view text;
  std::string_view label;
};
constexpr std::array<PlaceNames, 3> kPlaceNames{{
    {WorkflowNewForm::Place::personal, "personal", "개인 프로젝트"},
    {WorkflowNewForm::Place::group, "group", "기존 그룹"},
    {WorkflowNewForm::Place::newGroup, "newGroup", "새 그룹"},
}};

// The result of the search is used without an end check, so each Place must have a row in
// kPlaceNames; add the row together with a new enumerator.
const PlaceNames& names(WorkflowNewForm::Place place) {
  return *std::ranges::find(kPlaceNames, place, &PlaceNames::place);
}

// White space off both ends; line breaks stay.
std::string_view trimmed(std::string_view text) { return text::trim(text, text::TrimSet::spaceSeparators); }

// ASCII capitals and digits only: "CD01" passes, "cd01" does not.
bool validAgent(std::string_view agent) {
  return agent.size() == kAgentLength &&
         std::ranges::all_of(agent, [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); });
}

std::string_view mark(Status status) {
  switch (status) {
    case Status::passed:
      return "✓";
    case Status::notRun:
      return "·";
    case Status::failed:
    case Status::blocked:
      break;
  }
  return "✗";
}

}  // namespace

std::string_view WorkflowNewForm::placeText(Place place) { return names(place).text; }

// An exact, case-sensitive match: "newGroup" is found, "newgroup" is not.
std::optional<WorkflowNewForm::Place> WorkflowNewForm::placeFromText(std::string_view text) {
  const auto found = std::ranges::find(kPlaceNames, text, &PlaceNames::text);
  if (found == kPlaceNames.end()) return std::nullopt;
  return found->place;
}

std::string_view WorkflowNewForm::placeLabel(Place place) { return names(place).label; }

// Checks run in a fixed order and the first failure wins, so the user sees one problem at a time.
// The returned views point at string literals and stay valid after the form is gone.
std::optional<std::string_view> WorkflowNewForm::problem(const workflow::workflow_new::Options& options) const {
  const std::string_view projectName = trimmed(name);
  if (projectName.empty()) return "프로젝트 이름을 넣으세요";
  if (!core::validName(projectName)) return "이름은 영문·숫자·. _ -로, 영문·숫자로 시작합니다";
  // One of the two hosts is enough, because request() falls back to the one in the options.
  if (host.empty() && options.host.empty()) return "GitLab 호스트를 고르세요";
  switch (place) {
    case Place::personal:
      if (!options.canPersonal) return "개인 프로젝트를 만들 수 없는 계정입니다";
      break;
    case Place::group:
      if (group.empty()) return "그룹을 고르세요";
      break;
    case Place::newGroup: {
      const std::string_view groupName = trimmed(newGroup);
      if (groupName.empty()) return "새 그룹 이름을 넣으세요";
      if (!core::validName(groupName)) return "새 그룹 이름은 영문·숫자·. _ -로, 영문·숫자로 시작합니다";
      // The right to make groups matters here only for a top-level group; with a parent chosen it
      // is not tested.
      if (parent.empty() && !options.canGroup) return "최상위 그룹을 만들 수 없는 계정입니다 — 상위 그룹을 고르세요";
      break;
    }
  }
  const std::string_view agentID = trimmed(agent);
  // The ID is optional, so a blank field passes.
  if (!agentID.empty() && !validAgent(agentID)) return "에이전트 ID는 대문자·숫자 네 글자입니다(예: CD01)";
  return std::nullopt;
}

workflow::workflow_new::Request WorkflowNewForm::request(const workflow::workflow_new::Options& options,
                                                         bool plan) const {
  workflow::workflow_new::Request out;
  out.name = trimmed(name);
  out.subdir = subdir;
  switch (place) {
    case Place::personal:
      out.choice = core::Choice::personal();
      break;
    case Place::group:
      out.choice = core::Choice::group(group);
      break;
    case Place::newGroup: {
      const std::string groupName(trimmed(newGroup));
      // Parent "team/tools" with the name " apps " gives "team/tools/apps"; without a parent the
      // group is just "apps".
      out.choice = core::Choice::newGroup(parent.empty() ? groupName : parent + "/" + groupName);
      break;
    }
  }
  // The form's own host wins over the account's. With both empty the request keeps its default, a
  // case problem() refuses beforehand.
  if (!host.empty()) {
    out.host = host;
  } else if (!options.host.empty()) {
    out.host = options.host;
  }
  const std::string_view agentID = trimmed(agent);
  if (!agentID.empty()) out.agent = std::string(agentID);
  out.goal = goal;
  out.plan = plan;
  // The two flags are opposites: a preview goes out unapproved, and a confirmed run is approved.
  out.approved = !plan;
  return out;
}

std::vector<std::string> WorkflowNewForm::lines(const workflow::workflow_new::Report& report) {
  std::vector<std::string> out = report.preview;
  // An empty line sets the preview apart from the results; without a preview the text starts with
  // the results.
  if (!out.empty()) out.emplace_back();
  for (const WorkflowCheckResult& result : report.results) {
    std::string line = std::string(mark(result.status)) + " " + result.validator;
    // Only the first finding is shown, to keep a result on a single entry.
    if (!result.findings.empty()) line += ": " + result.findings.front().message;
    out.push_back(std::move(line));
  }
  if (!report.next.empty()) out.push_back("다음: " + report.next);
  return out;
}

std::string WorkflowNewForm::summary(const workflow::workflow_new::Report& report, bool plan) {
  if (report.status() != Status::passed) {
    // Tested before `plan`, since the user must learn that a project already exists even though
    // the run did not pass.
    if (report.created) return "도중에 멈췄습니다. 만든 프로젝트는 지우지 않았습니다.";
    return plan ? "미리보기 검사에서 멈췄습니다." : "만들지 못했습니다.";
  }
  if (plan) return "미리보기입니다. 아직 아무것도 만들지 않았습니다. 확인했으면 만들기를 누르세요.";
  std::string out = "만들었습니다: " + report.project + " (폴더 " + report.folder + ")";
  // A number below 1 means there is no first issue to name.
  if (report.firstIssue >= 1) out += " · 첫 Issue #" + std::to_string(report.firstIssue);
  return out;
}

}  // namespace quv
