// The labels action's run: agent ID, taxonomy and seal inputs, the Bootstrap Gate, the agent's registration,
// the plan against GitLab's labels, then (approved) the creations in a task group, the read-back and the
// result comment on the initialization Issue.
#include <set>

#include "engine/base/regex.h"
#include "engine/base/task_group.h"
#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/init/bootstrap_gate.h"
#include "engine/workflow/init/bootstrap_inputs.h"
#include "engine/workflow/init/init_agent_id.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/lifecycle/issue_transaction_steps.h"
#include "engine/workflow/setup/setup_labels.h"
#include "engine/workflow/setup/setup_results.h"
#include "engine/workflow/tools/issue_write_gates.h"

namespace quv::workflow::WorkflowSetupLabels {
namespace {

namespace fs = std::filesystem;
using SetupResults::one;
using Status = WorkflowCheckResult::Status;

// How a failed creation is taken: GitLab had the label, it may be tried again, or it ends the label.
enum class Verdict { had, again, fail };

// A pattern that does not compile and a search that fails both count as no match, so judge() then
// falls through to its next rule.
bool matches(std::string_view pattern, RegexOptions options, std::string_view text) {
  auto regex = Regex::compile(pattern, options);
  if (!regex) return false;
  auto found = (*regex)->matchesAnywhere(text);
  return found && *found;
}

// Decides from the numeric HTTP status when there is one: 409 is had, 503 is again, 404 is fail.
// Without a status it searches the error text, where "(HTTP 502)" gives again and "already exists"
// in any letter case gives had. Text that matches nothing is a failure, so an unknown error is not
// retried.
Verdict judge(const PlatformError& error) {
  if (error.failure && error.failure->status != 0) {
    const int status = error.failure->status;
    if (status == 409) return Verdict::had;
    return status >= 500 && status <= 599 ? Verdict::again : Verdict::fail;
  }
  const std::string text = error.describe();
  if (matches(R"(\(HTTP 409\)|already (been taken|exists))", {.caseInsensitive = true}, text)) return Verdict::had;
  if (matches(R"(\(HTTP 5\d\d\))", {}, text)) return Verdict::again;
  return Verdict::fail;
}

// The initialization Issue's number: "issue" of the record's "initialization" when its literal is a decimal
// integer above 0.
std::optional<std::int64_t> initializationIssue(const WorkflowRecord& record) {
  if (!record.initialization) return std::nullopt;
  const JV* issue = (*record.initialization)["issue"];
  const JNumber* number = issue == nullptr ? nullptr : issue->number();
  if (number == nullptr) return std::nullopt;
  // Parsed from the literal's characters: 12 and +12 give 12, while -12, 0, 12.0 and 1e3 give
  // nothing.
  std::string_view digits = number->literal;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // Eighteen digits reach at most 999999999999999999, which fits in 64 signed bits, so the loop
  // below cannot overflow.
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (negative || value <= 0) return std::nullopt;
  return value;
}

// What became of one label. A failure is set when creation ended in an error; otherwise made tells
// a label created by this run from one GitLab already had.
struct Outcome {
  std::string name;
  std::optional<PlatformError> failure;
  bool made = false;
};

// The state of one labels run. The directory, platform and clock are references, so they must
// outlive it. The checks append to report, and go() reads back the last result to decide whether
// to continue.
struct Run {
  const fs::path& dir;
  const Platform& platform;
  Clock& clock;
  std::stop_token stop;
  Report report;

  void add(WorkflowCheckResult result) { report.results.push_back(std::move(result)); }

  // Creates the labels, at most `workers` at once; the first failure in the order they finish starts
  // nothing new. The names made and that failure.
  std::pair<std::set<std::string>, std::optional<Outcome>> createAll(const std::vector<Label>& labels, Duration wait) {
    std::set<std::string> made;
    std::optional<Outcome> first;
    TaskGroup<Outcome> group(workers, stop);
    std::size_t next = 0;
    auto startNext = [&] {
      // Refers to an element of the caller's vector and not to a local copy, so it stays valid in
      // the task after this lambda has returned. Callers must check that next is below the size.
      const Label& label = labels[next++];
      group.start([this, &label, wait](std::stop_token childStop) {
        auto done = createOne(platform, label, wait, clock, childStop);
        if (!done) return Outcome{label.name, done.error(), false};
        return Outcome{label.name, std::nullopt, *done};
      });
    };
    while (next < labels.size() && group.hasRoom()) startNext();
    // Keeps draining after a failure, so labels finished by creations already under way are still
    // recorded. Later failures are dropped in favour of the first.
    while (auto done = group.next()) {
      if (done->failure) {
        if (!first) first = std::move(*done);
      } else if (done->made) {
        // A label that GitLab already had enters neither the set nor the failure, so it is not
        // claimed as created.
        made.insert(done->name);
      }
      // One finished task makes room for one new one, which keeps the number running within the
      // limit.
      if (!first && next < labels.size()) startNext();
    }
    return {std::move(made), std::move(first)};
  }

  // Walks the checks in order and returns at the first that does not pass, leaving its result last
  // in the report. Nothing is written to GitLab before the confirmation step; everything up to
  // there reads and builds the preview.
  void go(const WorkflowPackContent& pack, const std::optional<std::string>& sessionAgent, bool plan, bool approved,
          Duration retryWait) {
    const WorkflowInit::AgentIDChoice agent = WorkflowInit::agentID(sessionAgent, dir, std::nullopt, {});
    if (agent.result.status != Status::passed) return add(agent.result);
    report.info = "에이전트 ID: " + agent.id + " (" + agent.source + ")\n";

    const std::string* taxonomyBytes = pack.data(taxonomyPath, false);
    auto taxonomy = taxonomyBytes == nullptr ? std::nullopt : std::optional(JSONV::decode(*taxonomyBytes));
    if (!taxonomy || !*taxonomy || (*taxonomy)->object() == nullptr) {
      return add(one(checkTaxonomy, Status::blocked, "taxonomy_unreadable", "팩의 분류표를 읽을 수 없다"));
    }
    auto inputs = WorkflowBootstrap::inputs(pack);
    if (!inputs) return add(one(checkTaxonomy, Status::blocked, "pack_unavailable", inputs.error().description()));

    // The gate is handed report.info itself, so its text can go straight into the report after the
    // agent line.
    add(SetupResults::gate(dir, *inputs, checkGate, report.info));
    if (report.results.back().status != Status::passed) return;

    const IssueWriteGates::RecordRead record = WorkflowRecord::read(dir);
    add(IssueWriteGates::checkAgent(record, agent.id, [this] { return platform.currentUser(); }));
    // The two record tests guard the dereferences further down, which rely on the record being
    // present.
    if (report.results.back().status != Status::passed || !record || !*record) return;

    std::vector<std::string> agentIDs;
    for (const auto& [id, entry] : (*record)->agents) agentIDs.push_back(id);
    auto wanted = desired(*(*taxonomy)->object(), agentIDs);
    if (!wanted) return add(one(checkTaxonomy, Status::blocked, "taxonomy_incomplete", wanted.error().description()));
    add(SetupResults::passed(checkTaxonomy));

    auto existing = platform.labels();
    if (!existing) return add(IssueTransaction::platformResult(checkRead, existing.error()));
    add(SetupResults::passed(checkRead));

    // Qualified because the bool parameter plan hides the function of the same name.
    const std::vector<Item> items = WorkflowSetupLabels::plan(*wanted, *existing);
    std::vector<Label> toCreate;
    // Only labels in the create state are written. One that differs from the wanted form is
    // counted and described but left as it is on GitLab.
    for (const Item& item : items) {
      if (item.state == State::create) {
        ++report.create;
        toCreate.push_back(item.label);
      } else if (item.state == State::exists) {
        ++report.exists;
      } else {
        ++report.differs;
        report.differ.push_back(item.label.name + " (" + item.detail + ")");
      }
    }
    // Built after the counting loop because the preview is given the report with its counts.
    report.info += preview(items, report);
    if (!SetupResults::confirmed(report.results, report.info, report.create > 0,
                                 "만들 라벨이 없다 — 아무것도 쓰지 않는다\n", plan, approved, SetupResults::notConfirmed)) {
      return;
    }

    auto [made, failed] = createAll(toCreate, retryWait);
    // Walks the planned list and not the set, so the report follows the plan's order rather than
    // name order or the order of finishing.
    for (const Label& label : toCreate) {
      if (made.contains(label.name)) report.created.push_back(label.name);
    }
    if (failed) {
      WorkflowCheckResult result = IssueTransaction::platformResult(checkCreate, *failed->failure);
      // Goes first so that the reader sees where the run stopped and how many labels exist before
      // the platform's error. Running again is enough to continue, since existing labels are no
      // longer planned for creation.
      result.findings.insert(result.findings.begin(),
                             IssueTransaction::finding("partial", failed->name + "에서 멈췄다. " +
                                                                      std::to_string(report.created.size()) +
                                                                      "개는 만들어졌다 — 다시 실행하면 나머지만 만든다"));
      // A stopped run returns without reading again.
      auto again = stop.stop_requested() ? std::nullopt : std::optional(platform.labels());
      // The first test is false for a stopped run, the second for a failed read. Neither adds a
      // finding, as the creation error is already in the result.
      if (again && *again) {
        // Compares against the full wanted list, not just this run's labels.
        const std::vector<std::string> absent = missing(*wanted, **again);
        result.findings.push_back(absent.empty() ? IssueTransaction::finding("readback_complete", std::string(readBackComplete))
                                                 : missingFinding(absent));
      }
      // Stays failed even when the read-back finds everything, because this run did not finish its
      // own creations.
      result.status = Status::failed;
      return add(std::move(result));
    }
    add(SetupResults::passed(checkCreate));
    auto again = platform.labels();
    if (!again) return add(IssueTransaction::platformResult(checkReadBack, again.error()));
    // GitLab's fresh list decides success here, not the replies to the creations.
    if (const std::vector<std::string> absent = missing(*wanted, *again); !absent.empty()) {
      WorkflowCheckResult result = IssueTransaction::result(checkReadBack, Status::failed, {missingFinding(absent)});
      return add(std::move(result));
    }
    add(SetupResults::passed(checkReadBack));

    const std::optional<std::int64_t> issue = initializationIssue(**record);
    // Without a usable Issue number there is nowhere to comment, and the run ends with its passed
    // results.
    if (!issue) return;
    auto posted = platform.note(*issue, comment(agent.id, report));
    if (posted) return add(SetupResults::passed(checkNote));
    // The labels are in place by now, so a comment that could not be posted leaves a warning in
    // the text and no failed result.
    report.info += "경고: #" + std::to_string(*issue) + "에 결과 댓글을 남기지 못했다(" +
                   gitlab::maskSecrets(posted.error().describe()) + ") — 사람이 남긴다\n";
  }

  static constexpr std::string_view readBackComplete =
      "다시 읽었더니 라벨이 모두 있다(다른 실행이 만들었을 수 있다) — 다시 실행하면 확인된다";

  static WorkflowCheckFinding missingFinding(const std::vector<std::string>& absent) {
    std::string names;
    for (const std::string& name : absent) names += (names.empty() ? "" : ", ") + name;
    return IssueTransaction::finding("readback_missing",
                                     "다시 읽었더니 " + std::to_string(absent.size()) + "개가 없다: " + names);
  }
};

}  // namespace

// Returns true when this call created the label, false when GitLab already had it, and an error
// otherwise. The wait doubles between tries: starting from one second, the pauses are one second,
// then two, then four, for as long as tries remain.
std::expected<bool, PlatformError> createOne(const Platform& platform, const Label& label, Duration firstWait,
                                             Clock& clock, std::stop_token stop) {
  Duration wait = firstWait;
  for (int attempt = 1;; ++attempt) {
    auto done = platform.createLabel(label, stop);
    if (done) return true;
    const Verdict verdict = judge(done.error());
    if (verdict == Verdict::had) return false;
    // The try count is tested before the sleep, so the last failure returns at once with its own
    // error.
    if (verdict == Verdict::fail || attempt >= labelTries) return std::unexpected(done.error());
    // A false return from the sleep is taken as a cancellation and ends the retries.
    if (!clock.sleepUntil(clock.monotonic() + wait, stop)) return std::unexpected(PlatformError::other("취소됐다"));
    wait *= 2;
  }
}

Report run(const fs::path& dir, const WorkflowPackContent& pack, const Platform& platform,
           const std::optional<std::string>& sessionAgent, bool plan, bool approved, Duration retryWait,
           const Hooks& hooks) {
  // A clock given in the hooks replaces the system clock, which lets a caller control the retry
  // waits.
  Run state{dir, platform, hooks.clock ? *hooks.clock : Clock::system(), hooks.stop, {}};
  state.go(pack, sessionAgent, plan, approved, retryWait);
  return std::move(state.report);
}

}  // namespace quv::workflow::WorkflowSetupLabels
