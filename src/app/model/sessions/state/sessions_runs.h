// The sessions-and-runs topic of the app model: the session list and the shown session, the running runs,
// goals, compaction, recaps, suggestions, modes, rules, settings and the sheet flags. Published members
// emit `publisher.changed(Field::of(SessionsField::…))`. `selectedID`, `notice` and `settingsRevision` have
// observers: assign them through AppModel's setters.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/model/runtime/connection_events.h"
#include "app/model/runtime/flow_gate.h"
#include "app/model/runtime/main_timers.h"
#include "app/model/runtime/published.h"
#include "app/model/runtime/serial_chain.h"
#include "app/model/sessions/state/held_settings.h"
#include "app/model/sessions/state/model_requests.h"
#include "app/model/sessions/state/session_run.h"
#include "core/composer/send_queue.h"
#include "core/settings/app_settings_file.h"
#include "core/settings/build_settings.h"
#include "core/settings/settings_cache.h"
#include "core/settings/trust_memo.h"
#include "core/status/telemetry_stats.h"
#include "core/status/web_preview.h"
#include "core/transcript/chat_transcript.h"
#include "core/transcript/chat_window.h"
#include "core/workspace/workspace.h"
#include "engine/agent/agent.h"
#include "engine/agent/compaction.h"
#include "engine/foundation/approval.h"
#include "engine/foundation/usage.h"
#include "engine/goals/goal_record.h"
#include "engine/goals/subagent_runner.h"
#include "engine/policy/permissions/auto_mode.h"
#include "engine/policy/permissions/permission_rule.h"
#include "engine/session/away_recap_state.h"
#include "engine/session/session_locks.h"
#include "engine/session/session_meta.h"
#include "engine/tools/web_search_tool.h"

namespace quv {
class InputHistory;
}
// Declared only: its header has a member named like Qt's `emit` keyword.
namespace quv::goals {
class GoalController;
}

namespace quv::app {

enum class SessionsField {
  sessions,
  selectedID,
  openIDs,
  transcript,
  loadingSession,
  sessionsInUse,
  personas,
  closeAsk,
  notice,
  usage,
  detailsExpanded,
  runs,
  waitingIDs,
  pendingApproval,
  runTurn,
  runMaxTurns,
  runStart,
  queued,
  shellRunning,
  liveRuns,
  runningTasks,
  heldBySession,
  webOffer,
  goalSnapshots,
  goalProposal,
  compactFailures,
  isCompacting,
  suggestion,
  modeRecommendation,
  recommendingMode,
  sessionRules,
  settingsRevision,
  managedProblem,
  showContext,
  showStatus,
  showCompact,
  showGoal,
  showWorkflowMenu,
  showWorkflowNew,
  showPersona,
  telemetryStats,
};

template <class T>
using StringMap = std::map<std::string, T, std::less<>>;
using StringSet = std::set<std::string, std::less<>>;

struct SessionsAndRuns {
  explicit SessionsAndRuns(std::string openToken);
  ~SessionsAndRuns();
  SessionsAndRuns(const SessionsAndRuns&) = delete;
  SessionsAndRuns& operator=(const SessionsAndRuns&) = delete;

  Publisher publisher;

  // Sessions and the shown session.
  Published<std::vector<SessionMeta>> sessions{publisher, SessionsField::sessions};
  // How many listings `sessions` has shown: a listing read off the GUI thread stands only while none came
  // after its start.
  std::uint64_t listingsShown = 0;
  Published<std::optional<std::string>> selectedID{publisher, SessionsField::selectedID};
  Published<std::vector<std::string>> openIDs{publisher, SessionsField::openIDs};
  Published<ChatTranscript> transcript{publisher, SessionsField::transcript};
  // The user turns of the shown transcript kept whole: those the chat draws (AppModel::holdTurns).
  std::int64_t wholeTurns = static_cast<std::int64_t>(chat_window::initialTurns);
  // The running session whose earlier turns could not be read back from its spill: read again from its file
  // once its run ends.
  std::optional<std::string> unreadTurns;
  Published<std::optional<std::string>> loadingSession{publisher, SessionsField::loadingSession};
  // Renewed on every change of the shown session: a background read whose token no longer matches is dropped.
  std::string openToken;
  // Edits made to the shown transcript through editTranscript; only ever grows.
  std::int64_t chatEdits = 0;
  StringMap<ReadChat> readChats;
  std::vector<std::string> readOrder;  // ids of readChats, least recently used first
  // Every change signal of `transcript` counts here.
  std::int64_t transcriptChanges = 0;
  // The shown session's cache entry whose transcript is the shown one (read back from its spill, or moved
  // there, not copied) and the count of transcript changes right after it was shown: when the session is left
  // unchanged, the shown transcript is let go (the spill still holds it) or goes back to the entry.
  struct LentRead {
    std::string id;
    std::int64_t changes = 0;
  };
  std::optional<LentRead> lentRead;
  // While an ended run starts the session's next run (from its queue, or a send held while offline): the ended
  // run's unseen transcript, which that run takes over as its seed.
  struct EndedCopy {
    std::string id;
    ChatTranscript transcript;
    std::optional<ParkedTranscript> parked;  // when set, the transcript (and `transcript` is empty)
  };
  std::optional<EndedCopy> endedCopy;
  Published<StringSet> sessionsInUse{publisher, SessionsField::sessionsInUse};
  std::unique_ptr<SessionLocks> locks;
  std::unique_ptr<Workspace> workspace;
  // Where deleted session folders go; nothing: the user's home trash.
  std::optional<SessionStore::Discard> discard;
  // Called on the worker of every transcript read, after its first fingerprint; tests hold reads here.
  std::function<void(const std::string& id)> readGate;
  Published<StringMap<std::string>> personas{publisher, SessionsField::personas};
  Published<std::optional<std::string>> closeAsk{publisher, SessionsField::closeAsk};
  Published<std::optional<std::string>> notice{publisher, SessionsField::notice};
  Published<SessionUsage> usage{publisher, SessionsField::usage};
  Published<bool> detailsExpanded{publisher, SessionsField::detailsExpanded};
  std::unique_ptr<InputHistory> inputHistory;  // made on first use: AppModel::inputHistory()

  // Runs.
  Published<StringMap<std::shared_ptr<SessionRun>>> runs{publisher, SessionsField::runs};
  Published<StringSet> waitingIDs{publisher, SessionsField::waitingIDs};
  Published<std::optional<ToolApprovalRequest>> pendingApproval{publisher, SessionsField::pendingApproval};
  Published<int> runTurn{publisher, SessionsField::runTurn};
  Published<int> runMaxTurns{publisher, SessionsField::runMaxTurns};
  Published<std::optional<WallTime>> runStart{publisher, SessionsField::runStart};
  Published<std::vector<std::string>> queued{publisher, SessionsField::queued};
  Published<StringSet> shellRunning{publisher, SessionsField::shellRunning};
  Published<std::vector<goals::LiveRun>> liveRuns{publisher, SessionsField::liveRuns};
  Published<int> runningTasks{publisher, SessionsField::runningTasks};
  std::shared_ptr<goals::SubagentRunner> subagents;
  StringMap<int> liveCallTokens;
  // Per running session, the tool-use id of its running Bash call (mirrored to the paired device).
  StringMap<std::string> remoteBash;
  // Sessions whose next run is a workgroup loop tick.
  StringSet tickPending;
  // Starts a run's engine; nothing: the agent's own run. Tests play scripted events here.
  std::function<EngineStream(const Agent& agent, std::string prompt, std::vector<PreparedImage> images,
                             std::vector<std::string> attachments, std::stop_token stop)>
      engine;
  // The workflow tools of a session in a folder, offered after its goal tools; nothing: none.
  std::function<std::vector<std::shared_ptr<Tool>>(const std::string& cwd)> workflowTools;
  Published<StringMap<int>> heldBySession{publisher, SessionsField::heldBySession};
  SendQueue sendQueue{10, 600};  // plain messages held while offline: 10 at most, each for 600 s
  // The key of the handler that flushes the held messages when the connection comes back; set once.
  std::optional<ConnectionEvents::Key> sendListener;
  MainTimer sendExpiryTimer;
  // Per session without a run, the queued prompts its last run left when the next could not start: shown,
  // recalled and sent as that session's queue, and handed to its next run.
  StringMap<std::shared_ptr<PromptQueue>> keptQueues;
  // Spans of run traces delivered and dropped in this app session.
  Published<TelemetryStats> telemetryStats{publisher, SessionsField::telemetryStats};
  // Per folder, the git e-mail traces name the user by, read once (nothing found is kept too).
  StringMap<std::optional<std::string>> gitEmails;
  Published<std::optional<PendingWebOffer>> webOffer{publisher, SessionsField::webOffer};
  WebOfferLog webOffers;

  // Goals, compaction, context, recaps, suggestions, modes, rules and settings.
  Published<StringMap<goals::GoalSnapshot>> goalSnapshots{publisher, SessionsField::goalSnapshots};
  Published<std::optional<GoalProposalRequest>> goalProposal{publisher, SessionsField::goalProposal};
  StringMap<std::shared_ptr<goals::GoalController>> goalControllers;
  // Per session, the queue the goal commands wait on, so they reach its controller in the order given.
  StringMap<std::unique_ptr<SerialChain>> goalQueues;
  Published<StringMap<int>> compactFailures{publisher, SessionsField::compactFailures};
  Published<bool> isCompacting{publisher, SessionsField::isCompacting};
  StringMap<std::string> memoryBlocks;
  StringMap<std::string> instructionNotices;
  std::optional<SessionRotation> pendingRotation;
  AwayRecapState recap;
  FlowGate recapTask;
  MainTimer recapTimer;
  bool recapObserversStarted = false;
  Published<std::optional<std::string>> suggestion{publisher, SessionsField::suggestion};
  FlowGate suggestionTask;
  std::int64_t suggestionGen = 0;
  StringMap<Usage> suggestionUsage;
  StringMap<std::shared_ptr<AutoMode>> autoModes;
  Published<std::optional<ModeRecommendationRequest>> modeRecommendation{publisher,
                                                                         SessionsField::modeRecommendation};
  Published<bool> recommendingMode{publisher, SessionsField::recommendingMode};
  Published<StringMap<PermissionRules>> sessionRules{publisher, SessionsField::sessionRules};
  StringMap<std::shared_ptr<SearchBudget>> searchBudgets;
  Published<int> settingsRevision{publisher, SessionsField::settingsRevision};
  std::unique_ptr<SettingsCache> settingsCache;
  std::optional<HeldSettings> heldSettings;
  std::shared_ptr<TrustMemo> trust;
  std::optional<AppSettingsFile> settingsFile;
  BuildSettings buildSettings;
  Published<std::optional<std::string>> managedProblem{publisher, SessionsField::managedProblem};

  // Sheets and panels.
  Published<bool> showContext{publisher, SessionsField::showContext};
  Published<bool> showStatus{publisher, SessionsField::showStatus};
  Published<bool> showCompact{publisher, SessionsField::showCompact};
  Published<bool> showGoal{publisher, SessionsField::showGoal};
  Published<bool> showWorkflowMenu{publisher, SessionsField::showWorkflowMenu};
  Published<bool> showWorkflowNew{publisher, SessionsField::showWorkflowNew};
  Published<bool> showPersona{publisher, SessionsField::showPersona};
  std::string workflowNewName;
  // Notice rows for sessions that were neither shown nor running when they came, in order; each session's go
  // into its transcript when it is shown next.
  StringMap<std::vector<std::string>> heldNotices;
};

}  // namespace quv::app
