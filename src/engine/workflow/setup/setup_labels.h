// WorkflowSetupLabels: the GitLab labels a workflow project needs (an owner label per registered agent, the
// validation label and one label per taxonomy entry), compared with GitLab's by name, and the labels action
// that creates the missing ones, several at a time and with bounded retries, reads them back and reports on
// the initialization Issue. A label GitLab has in another letter case, colour or description is only reported.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"
#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/gitlab/gitlab_client.h"
#include "engine/workflow/json/jv.h"
#include "engine/workflow/lifecycle/issue_platform.h"
#include "engine/workflow/pack/workflow_error.h"
#include "engine/workflow/pack/workflow_pack_content.h"

namespace quv::workflow::WorkflowSetupLabels {

struct Label {
  std::string name;
  std::string color;  // "#" and six hex digits
  std::string description;
  friend bool operator==(const Label&, const Label&) = default;
};

// A label as GitLab lists it; `inherited` for one of an ancestor group.
struct Existing {
  std::string name;
  std::string color;
  std::string description;
  bool inherited = false;
  friend bool operator==(const Existing&, const Existing&) = default;
};

enum class State { create, exists, differs };
// "create", "exists", "differs".
std::string_view rawText(State state);
std::optional<State> stateFromText(std::string_view text);

struct Item {
  Label label;
  State state = State::create;
  std::string detail;  // what differs, for `differs`
  friend bool operator==(const Item&, const Item&) = default;
};

inline constexpr std::string_view ownerColor = "#5843ad";
inline constexpr std::string_view validationColor = "#2da160";
inline constexpr std::string_view validationName = "validation:passed";
inline constexpr std::string_view taxonomyPath = ".agent-workflow/registry/taxonomy.yaml";

struct Namespace {
  std::string_view prefix;
  std::string_view key;
  std::string_view color;
};
inline constexpr Namespace namespaces[] = {
    {"type", "issue_types", "#1f75cb"},        {"component", "components", "#6699cc"},
    {"quality", "quality_attributes", "#a8d695"}, {"priority", "priorities", "#e99695"},
    {"severity", "severities", "#f9a825"},     {"risk", "risk_levels", "#d9534f"},
};

inline constexpr std::string_view checkAgent = "agent-id";
inline constexpr std::string_view checkGate = "bootstrap-gate";
inline constexpr std::string_view checkTaxonomy = "taxonomy";
inline constexpr std::string_view checkRead = "labels-read";
inline constexpr std::string_view checkConfirm = "confirmation";
inline constexpr std::string_view checkCreate = "labels-create";
inline constexpr std::string_view checkReadBack = "labels-readback";
inline constexpr std::string_view checkNote = "result-comment";

inline constexpr std::size_t workers = 8;
inline constexpr int labelTries = 3;

// The labels the project must have: agent labels (IDs sorted by their bytes), the validation label, then the
// six taxonomy families in table order. Fails on a missing or empty family, an entry without an id, or two
// names equal but for letter case.
std::expected<std::vector<Label>, WorkflowError> desired(const JObject& taxonomy, std::vector<std::string> agentIDs);
// The desired names GitLab has no label of (letter case aside), in desired order.
std::vector<std::string> missing(const std::vector<Label>& desired, const std::vector<Existing>& existing);
std::vector<Item> plan(const std::vector<Label>& desired, const std::vector<Existing>& existing);

// What the action needs of GitLab. Callable from several threads at once.
class Platform {
 public:
  template <typename T>
  using Result = std::expected<T, PlatformError>;
  virtual ~Platform() = default;
  virtual Result<std::string> currentUser() const = 0;
  // Every label of the project, its ancestor groups' included.
  virtual Result<std::vector<Existing>> labels() const = 0;
  // A stop ends the call under way.
  virtual Result<void> createLabel(const Label& label, std::stop_token stop) const = 0;
  // Comments on the issue; the comment's id.
  virtual Result<std::int64_t> note(std::int64_t issue, const std::string& body) const = 0;
};

// The GitLab calls: the listing (100 a page, at most 100 pages) and one creation.
std::expected<std::vector<Existing>, gitlab::Failure> listLabels(const gitlab::GitLabClient& client);
std::expected<void, gitlab::Failure> createLabel(const gitlab::GitLabClient& client, const Label& label);

struct Report {
  int create = 0;
  int exists = 0;
  int differs = 0;
  std::vector<std::string> created;
  std::vector<std::string> differ;  // "<name> (<detail>)"
  std::string info;
  std::vector<WorkflowCheckResult> results;

  WorkflowCheckResult::Status status() const { return WorkflowCheckResult::overall(results); }
};

struct Hooks {
  Clock* clock = nullptr;  // the system clock when none; retries wait on it
  std::stop_token stop;    // stops the creations under way and their waits
};

// Never throws; with both `plan` and `approved`, plan wins.
Report run(const std::filesystem::path& dir, const WorkflowPackContent& pack, const Platform& platform,
           const std::optional<std::string>& sessionAgent, bool plan, bool approved, Duration retryWait,
           const Hooks& hooks = {});

// True when it created the label, false when GitLab had it already; the last failure otherwise. A failure
// that may be repeated is tried again after `firstWait`, then twice that; a stopped wait fails.
std::expected<bool, PlatformError> createOne(const Platform& platform, const Label& label, Duration firstWait,
                                             Clock& clock, std::stop_token stop);

std::string preview(const std::vector<Item>& items, const Report& report);
std::string comment(std::string_view agentID, const Report& report);

}  // namespace quv::workflow::WorkflowSetupLabels
