/*
 * Builds two JSON documents for a project's first goal issue and gets them published through a
 * callback. The contract varies only with the agent and the issue number, while the authoring
 * document varies only with the goal. The open call encodes both, writes them into a folder of its
 * own, passes the paths to the callback and turns the answer into a step outcome. The folder
 * belongs to a guard object, so the paths are good only while that call runs.
 */
#include "engine/workflow/newproject/workflow_new_goal_issue.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

#include "engine/base/ids.h"
#include "engine/base/text.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;
using Status = WorkflowCheckResult::Status;

constexpr std::size_t errorHead = 600;
constexpr std::size_t answerTail = 400;

std::string encoded(const JSONObject& object) {
  std::string out;
  // A failed encoding gives the empty string, not the part that was already appended.
  if (!JSONValue(object).appendJSONEscapingSlashes(out)) return {};
  return out;
}

JSONArray texts(std::initializer_list<std::string_view> items) {
  JSONArray out;
  for (std::string_view item : items) out.emplace_back(item);
  return out;
}

// The evidence type is the same "readback" that the contract lists under its required types, so
// the two change together.
JSONObject criterion(std::string_view id, std::string_view statement, std::string_view verification) {
  return {{"id", id}, {"statement", statement}, {"verification", verification}, {"evidence", texts({"readback"})}};
}

// Apart from the number and the agent the contract is fixed text. The number is written as a JSON
// string, so 1 becomes "1", and an agent "x" becomes the owner "agent::x". The ids AC-1 and AC-2
// and both scope lists come back as prose in the authoring document; an edit here needs the
// matching edit there.
JSONObject contract(std::string_view agent, std::int64_t n) {
  return {
      {"schema_version", "1.2.0"},
      {"taxonomy_version", "1.0.0"},
      {"issue_id", std::to_string(n)},
      {"title", WorkflowNewGoalIssue::title},
      {"template_profile", "feature-change"},
      {"classification", JSONObject{{"type", "feature"},
                                    {"primary_component", "core"},
                                    {"components", texts({"core"})},
                                    {"quality_attributes", texts({"maintainability"})},
                                    {"rule_id", "TYPE-02"},
                                    {"status", "proposed"}}},
      {"planning", JSONObject{{"priority", "p1"},
                              {"severity", "moderate"},
                              {"risk_level", "low"},
                              {"release_path", "normal"}}},
      {"scope", JSONObject{{"include", texts({"목표를 검증 가능한 작업 Issue로 나누기", "작업 순서와 의존 관계 정하기"})},
                           {"exclude", texts({"각 작업의 구현"})}}},
      {"acceptance_criteria",
       JSONArray{criterion("AC-1", "README.md의 목표를 이루는 작업마다 검증 가능한 완료 조건을 가진 Issue가 있다",
                           "Issue 목록 확인"),
                 criterion("AC-2", "작업 Issue들의 순서와 의존 관계가 이 Issue에 적혀 있다", "이 Issue의 노트 확인")}},
      {"relations", JSONObject{{"parent", nullptr},
                               {"depends_on", JSONArray{}},
                               {"blocks", JSONArray{}},
                               {"related", JSONArray{}}}},
      {"workflow", JSONObject{{"state", "draft"},
                              {"owner", "agent::" + std::string(agent)},
                              {"blocked_reason", nullptr}}},
      {"evidence", JSONObject{{"policy", "standard"},
                              {"required_types", texts({"readback"})},
                              {"state", "required"}}},
      {"governance", JSONObject{{"approval_policy", "standard"},
                                {"change_control", false},
                                {"human_decisions", JSONArray{JSONObject{{"decision", "목표와 작업 순서는 사람이 확인한다"},
                                                                         {"owner", "human-review"},
                                                                         {"state", "pending"}}}}}},
      {"contract_metadata", JSONObject{{"semantic_revision", "r1"},
                                       {"status", "candidate"},
                                       {"predecessor_revision", nullptr},
                                       {"revision_kind", "baseline"},
                                       {"source_provenance", texts({"issue-contract-schema@1.2.0"})},
                                       {"stale_bindings", JSONArray{}},
                                       {"execution_authority_inherited", false}}},
  };
}

// The goal passes through oneLine first, so a goal of several lines cannot break up the problem
// sentence. The other fields are constants that restate the contract's scope and criteria.
JSONObject authoring(std::string_view goal) {
  return {
      {"issue_type", "feature"},
      {"fields",
       JSONObject{
           {"problem", std::string(WorkflowNewGoalIssue::problemPrefix) + WorkflowNewGoalIssue::oneLine(goal)},
           {"expected_outcome", "README.md의 목표를 이루는 첫 작업들이 각각 Issue로 열리고 순서가 정해진다."},
           {"included_scope", "목표를 검증 가능한 작업 Issue로 나누기, 작업 순서와 의존 관계 정하기"},
           {"excluded_scope", "각 작업의 구현(나눈 Issue에서 한다)"},
           {"acceptance_criteria", "AC-1: 작업마다 완료 조건을 가진 Issue가 있다. AC-2: 순서와 의존 관계가 이 Issue에 적혀 있다."},
       }},
  };
}

// The temporary folder of one call and everything in it, removed when the call returns.
class OwnedFolder {
 public:
  // Takes over a folder that already exists; from here on its removal is tied to this object's
  // lifetime.
  explicit OwnedFolder(fs::path path) : path_(std::move(path)) {}
  ~OwnedFolder() {
    // The overload with an error code reports a failed removal without throwing, which matters in
    // a destructor. Such a failure does not change the outcome of the call.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // A copy would delete the folder while the first owner still uses it.
  OwnedFolder(const OwnedFolder&) = delete;
  OwnedFolder& operator=(const OwnedFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A new folder of the private temporary folder with exactly mode 0700; the error's text when none was made.
std::expected<fs::path, std::string> makeFolder() {
  // A filesystem error is a system_error too, so either kind thrown while the path is worked out
  // becomes text, and the caller can answer blocked instead of passing an exception on.
  try {
    const fs::path path = files::privateTempFolder() / (std::string(WorkflowNewGoalIssue::folderPrefix) + ids::uuidUpper());
    // mkdir fails when the name is already there, so an existing folder is not taken over. The
    // process umask can clear bits of the mode given here, which is why chmod sets 0700 once more
    // afterwards.
    if (::mkdir(path.c_str(), 0700) != 0) {
      return std::unexpected(files::FileError{errno, path, "mkdir: " + files::errorText(errno)}.describe());
    }
    ::chmod(path.c_str(), 0700);
    return path;
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace

// The separators are single ASCII bytes that do not occur inside a multi-byte UTF-8 character, so
// scanning byte by byte leaves Korean text whole.
std::string WorkflowNewGoalIssue::oneLine(std::string_view goal) {
  std::string out;
  std::size_t start = 0;
  // The index runs one past the last byte, so the end of the text closes a word just as a
  // separator does. Without that step the last word of "a b" would be lost.
  for (std::size_t i = 0; i <= goal.size(); ++i) {
    if (i < goal.size() && goal[i] != ' ' && goal[i] != '\n' && goal[i] != '\t' && goal[i] != '\r') continue;
    // Nothing lies between two neighbouring separators, so a run of them adds no empty word. "
    // a\n b " gives "a b", and a blank goal gives the empty string.
    if (i > start) out.append(out.empty() ? "" : " ").append(goal.substr(start, i - start));
    start = i + 1;
  }
  return out;
}

WorkflowNewGoalIssue::Documents WorkflowNewGoalIssue::documents(std::string_view goal, std::string_view agent,
                                                                std::int64_t n) {
  return {encoded(contract(agent, n)), encoded(authoring(goal))};
}

std::expected<void, files::FileError> WorkflowNewGoalIssue::writeExclusive(const fs::path& path,
                                                                           std::string_view data) {
  // O_EXCL makes an existing name an error rather than a file to overwrite, so each path can be
  // written once.
  auto opened = files::openNoFollow(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (!opened) return std::unexpected(opened.error());
  // A write that fails can leave a partial file behind; in open it goes away with the folder.
  if (!files::writeAll(opened->get(), data)) {
    return std::unexpected(files::FileError{errno, path, "write: " + files::errorText(errno)});
  }
  return {};
}

workflow_new::StepOutcome WorkflowNewGoalIssue::open(const fs::path& dir, std::string_view goal, std::string_view agent,
                                                     std::int64_t n, const Publish& publish, std::stop_token stop,
                                                     const WriteFile& write) {
  const Documents docs = documents(goal, agent, n);
  auto made = makeFolder();
  if (!made) return {Status::blocked, std::move(made.error())};
  // The guard is made before the first write, so a failed write, an ordinary return and an
  // exception from the callback all remove the folder.
  const OwnedFolder folder(std::move(*made));
  const fs::path contractPath = folder.path() / "contract.json";
  const fs::path fieldsPath = folder.path() / "fields.json";
  // The pairs hold pointers, so neither path nor document is copied. The contract is written
  // first, and the first failure ends the call before anything is published.
  for (const auto& [path, data] : {std::pair{&contractPath, &docs.contract}, std::pair{&fieldsPath, &docs.fields}}) {
    if (auto wrote = write(*path, *data); !wrote) return {Status::blocked, wrote.error().describe()};
  }
  // The input carries paths, not contents. The callback has to finish reading both files before it
  // returns, because they are deleted when this call ends.
  const JSONValue input(JSONObject{{"mode", "publish"},
                                   {"confirm", true},
                                   {"contract", contractPath.string()},
                                   {"fields", fieldsPath.string()},
                                   {"dir", dir.string()}});
  const ToolOutput answer = publish(input, std::move(stop));
  // The error flag is looked at before the text, so an error answer counts as failed even if it
  // begins with the passed line. Its beginning is kept here, whereas an answer that merely lacks
  // that line is cut to its end.
  if (answer.isError) return {Status::failed, std::string(text::graphemePrefix(answer.content, errorHead))};
  // Only the start of the answer is compared; the same words further down do not count as passed.
  if (answer.content.starts_with(passedLine)) return {Status::passed, {}};
  return {Status::failed, std::string(text::graphemeSuffix(answer.content, answerTail))};
}

}  // namespace quv::workflow
