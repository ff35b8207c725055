// AppModel: the app's one model object, on the GUI thread. It holds the application state in one struct per
// topic (sessions and runs here; the other topics behind their interfaces in model_topics.h) and runs the
// start-up steps in its constructor. Views read its published members and call its operations; callbacks
// from other threads reach it by posting to the GUI thread and re-checking that it still exists.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <qcoro/qcorotask.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <stop_token>
#include <string_view>

#include "app/model/model_topics.h"
#include "app/model/runtime/app_env.h"
#include "app/model/runtime/connection_events.h"
#include "app/model/runtime/connection_status.h"
#include "app/model/runtime/serial_chain.h"
#include "app/model/sessions/state/run_setup.h"
#include "app/model/sessions/state/sessions_runs.h"
#include "core/settings/loaded_settings.h"
#include "core/status/compact_plan.h"
#include "core/status/context_report.h"
#include "core/status/status_report.h"
#include "core/settings/permission_stats.h"
#include "core/settings/rule_list.h"
#include "core/settings/telemetry_settings.h"
#include "engine/foundation/approval.h"
#include "engine/policy/permissions/permission_mode.h"
#include "engine/policy/trust/trust_check.h"
#include "core/settings/org_key_state.h"
#include "engine/account/cached_secret_store.h"
#include "engine/account/closing_secret_store.h"
#include "engine/account/gated_secret_store.h"
#include "engine/dispatch/dispatch_headers.h"
#include "engine/goals/subagent_runner.h"
#include "engine/policy/hooks/hook_runner.h"
#include "engine/policy/permissions/auto_mode.h"
#include "engine/foundation/tool.h"
#include "engine/foundation/tool_context.h"
#include "engine/proc/sandbox.h"
#include "engine/session/session_recap.h"
#include "engine/workflow/newproject/workflow_new_env.h"

namespace quv {
class ImageAttachments;
class InputHistory;
}

namespace quv::app {

struct PastedImage;

// The model's own published members outside the topics' structs; they change on the sessions publisher.
enum class ModelField { orgKey };

class AppModel final : public QObject {
  Q_OBJECT
 public:
  // Runs the start-up steps. `topics` builds the other topics (stand-ins for those it leaves empty).
  explicit AppModel(AppEnv& env, const TopicsFactory& topics = {}, QObject* parent = nullptr);
  ~AppModel() override;

  // "CFBundleShortVersionString" of the information dictionary when it is a text, else "0.0.0-dev".
  static std::string versionOf(const std::optional<InfoDictionary>& info);
  const std::string& version() const { return version_; }

  AppEnv& env() const { return env_; }
  ModelTopics& topics() { return topics_; }
  SessionsAndRuns& state() { return s_; }
  const SessionsAndRuns& state() const { return s_; }
  Publisher& publisher() { return s_.publisher; }
  // The app's one connection badge, which every reconnecting connection reports to.
  ConnectionStatus& connection() const { return *connection_; }

  // The secret stores: the cache over the environment's store, the sign-out wrapper every caller uses, and
  // the key store that stays shut until the start-up key read.
  std::shared_ptr<ClosingSecretStore> secrets() const { return closingSecrets_; }
  std::shared_ptr<GatedSecretStore> keyStore() const { return keyStore_; }
  // The organisation key file's state in force; setOrgKey publishes a new one.
  const OrgKeyState& orgKey() const { return *orgKey_; }
  void setOrgKey(OrgKeyState state) { orgKey_ = std::move(state); }
  // The doctor checks' line about the organisation key file: "조직 키 파일: " and the message while the
  // stored file is broken; nothing otherwise (org_key.cpp).
  std::vector<std::string> orgKeyProblems() const;

  // The events that cut reconnect waits short.
  ConnectionEvents& connectionEvents() const { return *env_.connectionEvents; }
  // The session every dispatch request of the app speaks for (the selected one), shared with the MCP opener.
  const std::shared_ptr<DispatchHeaders>& dispatchHeaders() const { return dispatchHeaders_; }
  // "Linux <kernel release> <machine>", the system line bug reports carry.
  static std::string osLine();
  // Queues an operation on the serial dispatch chain: it starts after every operation queued before it.
  void enqueueDispatch(SerialChain::Operation operation) { dispatchChain_->enqueue(std::move(operation)); }
  bool dispatchChainIdle() const { return dispatchChain_->idle(); }
  // Discards every message held while offline, silently, and stops their expiry timer.
  void clearHeldSends();

  // The observed members.
  void setSelectedID(std::optional<std::string> id);
  void setNotice(std::optional<std::string> text);
  // Sets the revision, then clears the settings cache, warms the wrapper again, decides the remote link
  // again and reconfigures dispatch.
  void setSettingsRevision(int revision);
  void settingsChanged() { setSettingsRevision(*s_.settingsRevision + 1); }

  // The effective settings of a folder (none: no project), through the cache; the folder's own files count
  // only when the user trusted it. Sampled as "settings.load". While a send holds its folder's settings (see
  // HeldSettings), that folder's are the ones held.
  std::shared_ptr<const LoadedSettings> settings(const std::optional<std::string>& folder);

  // Changes the live transcript of a session: the shown one (counted in chatEdits, one notification), else a
  // running session's hidden copy (nothing published); otherwise the edit is dropped. Gives whether it
  // landed. `edit` runs at most once, before this returns, but for a running session whose transcript is
  // still being read: there it waits in the run record until the read lands, so it must own what it uses.
  bool editTranscript(std::string_view id, const std::function<void(ChatTranscript&)>& edit);
  // A notice row in the session's transcript wherever the model keeps it (session_notices.cpp): the shown one,
  // mirrored to the paired device; a running session's hidden copy; otherwise it is held and added when the
  // session is shown next (and mirrored then).
  void sessionNotice(const std::string& id, const std::string& text);
  // The new-project run's environment for the selected session, built afresh (workflow_new_env.cpp): its
  // folder, the organisation-adjusted update address, the build's update address and whether this is a
  // release build. None without a selected session or when the built-in workflow pack does not open.
  std::optional<workflow::workflow_new::Env> workflowNewEnv();
  // Copies the shown session's run into the published run fields.
  void syncShownRun();
  // Answers the shown session's approval question: its run's, or a paired device's shell line waiting there.
  void answer(const ApprovalDecision& decision);
  // The shown session runs; a prompt typed now would be queued.
  bool isRunning() const;
  bool canQueue() const { return isRunning(); }
  // The prompt queue (app_model_queue.cpp). The shown session's queue: its run's, else what its last run left
  // unsent; nothing without a selection or either.
  std::shared_ptr<PromptQueue> shownQueue() const;
  // Queues the trimmed text on the shown session's run; a blank text, or no run, does nothing.
  void enqueue(const std::string& text);
  // Takes every queued prompt back for editing, joined by line breaks, with the notice; nothing (and no
  // notice) when none were queued.
  std::optional<std::string> recallQueue();
  // The queued prompts and the draft, at once: a running session's run is stopped and they become its next
  // run; an idle session sends them now. False when there was nothing to send or the send was refused.
  bool sendNow(const std::string& draft);
  // A tool stopped answering and left a report file.
  void noteStuck(const std::string& tool, const std::string& path, const std::string& session);
  void subagentsChanged();
  void taskLine(const std::string& session, const SessionEvent& event);
  void clearSuggestion();
  void dropRecap();
  InputHistory& inputHistory();

  // The meta of the shown session, when listed; whether the shown session is open.
  std::optional<SessionMeta> selectedMeta() const;
  bool selectedIsOpen() const;
  // Lists the sessions of the data folder again; the ones another instance holds are marked a moment later.
  void reloadSessions();
  // Opens a listed session into the window (taking its lock) and selects it.
  void openSession(const std::string& id);
  // The shown session's transcript is still being read.
  bool isOpening() const;
  // What the model keeps of the session's transcript: the shown one when it is shown, its cached read, its
  // run's hidden copy and an ended run's copy.
  SessionHolding holding(std::string_view id) const;
  // What the shown transcript keeps in memory of the items the chat draws (the newest turns it was asked to
  // keep whole) and of the items before them, and how many of those are lent to its spill.
  ShownHolding shownHolding() const;
  // The chat draws the newest `turns` user turns of the shown transcript (at least its first window): those
  // are kept whole, read back from its spill when they were lent, and the items before them lent. Nothing
  // shown changes, so nothing is signalled. Gives the turns the chat may draw: fewer when the spill could not
  // be read back (the session is then shown again from its file, a running one once its run ended).
  std::int64_t holdTurns(std::int64_t turns);
  // The context window of the shown session's model, when known.
  std::optional<int> contextWindow() const;
  // The read cache: the 6 sessions most recently read or shown.
  void rememberChat(const std::string& id, Workspace::Chat chat, Workspace::ChatFingerprint fingerprint,
                    std::optional<ParkedTranscript> parked = std::nullopt);
  void forgetChat(std::string_view id);
  // Another instance holds the session: marks it and says so.
  void refusedInUse(const std::string& id);

  // Creates a session for the folder and opens it.
  void createSession(const std::filesystem::path& folder);
  // Closes the session, or asks first (closeAsk) while its shells run. A running session stays.
  void requestClose(const std::string& id);
  // Closes the session (nothing: the shown one) out of the window; its files and state stay.
  void closeSession(const std::optional<std::string>& id = std::nullopt);
  // Why the session may not be deleted; nothing when it may.
  std::optional<std::string> deleteBlocked(std::string_view id) const;
  // Moves the session's folder to the trash.
  void deleteSession(const std::string& id);
  // Copies the session into a new one and opens the copy.
  void forkSession(const std::string& id);
  // Drops the session's in-memory state (its conversation was cleared).
  void clearSessionState(std::string_view id);

  // The selected session can be compacted: open, signed in, not running, not being compacted, with models.
  bool canCompact() const;
  // Reopens the session kept across an update restart: takes the kept id and, when no session is selected and
  // the managed settings have no problem, opens it if it is listed and no other instance holds it.
  void resumeAfterUpdate();
  // Restores the loop jobs saved for an update restart.
  void resumeLoopsAfterUpdate() { topics_.loops->resumeLoopsAfterUpdate(); }
  // Switches the session's automatic workgroup handling on or off; gives the notice to show.
  std::string setWorkgroupAuto(bool on, const std::string& session) {
    return topics_.loops->setWorkgroupAuto(on, session);
  }
  // What a restart asks of the process, set by the shell: start the helper that opens the app again once
  // this process has ended (writing to the log), and end this process. Nothing until set.
  struct RestartHooks {
    std::function<void(const std::filesystem::path& log)> relaunch;
    std::function<void()> terminate;
  };
  void setRestartHooks(RestartHooks hooks) { restartHooks_ = std::move(hooks); }
  // The restart command: says so in the shown session, keeps what the restart must keep and the shown
  // session's id, relaunches and ends the process.
  void restartApp(const std::filesystem::path& log);
  // Writes what a restart must keep (the loops of every session, the shown session's background members).
  QCoro::Task<> keepForRestart() { return topics_.loops->keepForRestart(); }
  // Checks the managed settings file again and publishes the problem; when a problem is gone, the settings
  // are read afresh (revision, cache, wrapper, remote link, dispatch), the saved account is restored and the
  // MCP servers are loaded.
  void recheckManaged();
  // The quit clean-up: closes the paired-device link, the language servers and the MCP servers (side by
  // side, their blocking parts on workers), ends the background members, the orchestrator channels,
  // dispatch presence and the local-bus endpoint, then waits for the three closes.
  QCoro::Task<> quitCleanup();
  // A session's auto-mode state, made on first use and kept until its conversation is cleared. A trip comes
  // back to the model as autoTripped, if the model still exists.
  std::shared_ptr<AutoMode> autoMode(const std::string& id);
  // Auto mode tripped on the limit of `kind`: every tripped session goes back to the default mode and the
  // user is told which limit was hit.
  void autoTripped(const std::string& id, AutoMode::Trip::Kind kind);
  // Stores the default mode for every session whose auto mode tripped while its stored mode is still "auto";
  // reloads the list once when any changed.
  void applyAutoTrips();

  // The session folder's hooks settings cannot be used.
  struct HooksProblem {
    std::string message;
    friend bool operator==(const HooksProblem&, const HooksProblem&) = default;
  };
  // The session's hooks: nothing when none are configured.
  std::expected<std::optional<Hooks>, HooksProblem> sessionHooks(const SessionMeta& meta);

  // The session's goal controller, made on first use; its changes come back as goal lines and snapshots.
  std::shared_ptr<goals::GoalController> goalController(const SessionMeta& meta);
  // Goals (goals.cpp). The selected session's last goal snapshot; nothing without one.
  std::optional<goals::GoalSnapshot> selectedGoal() const;
  // The commands on the selected session's goal. Their controller calls run on workers, one after another in
  // the order given (one queue per session); a command that cannot apply does nothing. Setting a goal
  // (trimmed; not while the session runs) sends its first prompt; a goal whose prompt is refused waits
  // paused. Pausing a running session stops its run instead. Resuming sends the goal's prompt again.
  void setGoal(const std::string& objective);
  void pauseGoal();
  void resumeGoal();
  void clearGoal();
  // Publishes the controller's pending proposal to set a goal as goalProposal; gives the snapshot it read.
  QCoro::Task<std::optional<goals::GoalSnapshot>> offerGoalProposal(std::string id,
                                                                    std::shared_ptr<goals::GoalController> controller);
  // The user's answer to a proposed goal: the question goes at once. An approved goal starts in its session
  // when that is shown and idle; otherwise it waits paused and the notice says so.
  void answerGoalProposal(const GoalProposalRequest& request, bool approve);
  // A recap of the selected session on request (recaps.cpp): says so in the notice when there is nothing to
  // recap or no model to ask; the recap arrives as a notice row.
  void recapNow();
  // Switches the selected session's permission mode (nothing without one). Yolo mode that the managed
  // settings forbid is refused with the notice instead.
  void setMode(PermissionMode mode);
  // Writes one key of the user's settings file (nothing: removes it), then treats the settings as changed,
  // also after a failed write, which becomes the notice; then reacts to the key: a suggestion or away recap
  // switched off goes, the dispatch session setting reconfigures dispatch once more, and the thinking setting
  // decides again whether details show expanded.
  void setSetting(const SettingsKeyPath& path, const std::optional<JSONValue>& value);
  // Asks the classifier which mode suits the selected session (mode_recommendation.cpp): nothing without a
  // selection or an account or while one is asked already; the missing classifier model or its provider is
  // the notice. The transcript is read and the classifier asked on a worker, for at most 60 s on the clock;
  // the answer becomes modeRecommendation, a failure the notice.
  void recommendMode();
  // Applies a recommendation to its session, when that is the selected one and does not run, with the
  // notice that says so; otherwise only the notice why not. The recommendation goes in every case.
  void applyRecommendation(const ModeRecommendationRequest& request);
  // How long the classifier may take.
  static constexpr double recommendTimeoutSeconds = 60;

  // Permission rules (app_model_rules.cpp). `scope` none is the selected session's in-memory rules, project
  // the selected session folder's .quv/config.local.json, user the app's settings.json.
  // Adds the rule (trimmed of spaces and tabs) unless that list holds it; gives the failure text, nothing on
  // success. A file change raises the settings revision.
  std::optional<std::string> addRule(std::string_view text, RuleList list, std::optional<RuleScope> scope);
  // Removes every entry equal to the rule; a failed file change becomes the notice.
  void removeRule(const std::string& rule, RuleList list, std::optional<RuleScope> scope);
  // Drops an approval-window grant of the selected session, unless it runs; errors are ignored.
  void removeGrant(const std::string& rule);

  // Permission statistics (app_model_permission_stats.cpp), counted on a worker. An unreadable transcript
  // counts as empty; the count over every session skips it, stops between sessions when the app quits, and
  // counts only the sessions that contributed a record.
  struct AllPermissionStats {
    PermissionStats stats;
    int sessions = 0;
    friend bool operator==(const AllPermissionStats&, const AllPermissionStats&) = default;
  };
  // A stop before the read starts gives empty statistics.
  QCoro::Task<PermissionStats> permissionStats(std::string id, std::stop_token stop = {});
  QCoro::Task<AllPermissionStats> allPermissionStats();
  // The same counts, on the calling thread.
  static PermissionStats countPermissions(const SessionStore& store, std::string_view id);
  static AllPermissionStats countAllPermissions(const SessionStore& store, std::stop_token stop);
  // Turns one message into a run of the session (nothing: the shown one): true when a run started or the
  // message was held, false when it was refused (some refusals say why in the notice). `alsoTook` are the
  // further queued prompts the run takes over.
  bool send(const std::string& text, std::vector<PreparedImage> images = {}, std::vector<std::string> attachments = {},
            const std::optional<std::string>& session = std::nullopt, std::vector<std::string> alsoTook = {});
  // The composer may send: an account, a listed shown session that does not run, and models.
  bool canSend() const;
  // The shown session's rules (its folder's settings and its own) deny reading the path; false without a
  // shown session or when the rules cannot be read.
  bool readDenied(const std::string& path);
  // The image file prepared for a prompt, decoded on a worker; nothing, with the notice saying why, when a
  // Read rule denies the path or where its links lead, or when it cannot be prepared.
  QCoro::Task<std::optional<PreparedImage>> prepareImage(std::string file);
  // Pasted image bytes prepared the same way, on a worker; a failure's notice names them by `name`.
  QCoro::Task<std::optional<PreparedImage>> preparePasted(std::string bytes, std::string name);
  // Stops the shown session's run: its open approvals are denied, then its engine is asked to stop. The run
  // ends when the engine has written its outcome.
  void stop();
  // Where the traces of runs in the folder go, for the signed-in server and the folder's settings.
  TelemetryRoute telemetryRoute(const std::optional<std::string>& folder);
  // The user a trace names under the config's identity mode; the folder's git e-mail is read once.
  TraceIdentity telemetryIdentity(const TelemetryConfig& config, const std::optional<std::string>& folder);
  // The Langfuse keys (environment, then the key store), made on first use.
  LangfuseKeys& langfuseKeys();
  // The session's persona name ("" when none), read from its transcript once.
  std::string persona(const std::string& id);
  // The /persona command for an open session: no argument lists the personas (or, for the picker, opens the
  // persona sheet and answers ""); a known name sets it, "" clears it, both recorded in the transcript and
  // applying from the next message. Answers the text to show.
  std::string personaCommand(const std::optional<std::string>& argument, const std::string& id, bool picker);
  // Records an automatic compaction's outcome: nothing failed resets the session's count; a failure counts
  // and, from the third in a row, says that automatic compaction is off for the session.
  void compactOutcome(const std::string& id, const std::optional<std::string>& failed);
  // The timing log: the environment's, else the process's.
  Timing& timing() const;

  // Makes the model the selected session's model and the default in the user's settings, then treats the
  // settings as changed, lists the sessions again and starts finding the model's context window.
  void setModel(const std::string& id);

  // "!" lines (user_shell.cpp): runs the command in the session's folder (nothing: the shown session) through
  // the user's shell, sandboxed by the session's mode, and stores what it printed for the model's next turn.
  // Refused for an unknown, closed or running session or one whose command still runs. A named session is a
  // paired device's: its line waits for the PC's approval, and its refusal goes back to the device.
  void runShell(const std::string& command, const std::optional<std::string>& session = std::nullopt);

  // Web page offers (web_offers.cpp). A finished tool call of the session may offer a page: asked once per
  // session and address (published as webOffer), reloaded when the session's page shows it already.
  void offerWebPage(const std::string& id, const std::string& folder, const std::string& tool,
                    const JSONValue& input, const ToolOutput& output);
  // Accepts the pending offer: loads it in its session's browser page and shows the browser pane.
  void openWebOffer();

  // The language server of the folder cannot give diagnostics: a notice row while that folder's session is
  // shown and runs, else the notice.
  void lspWarning(const std::string& folder, const std::string& reason);
  // The shown session's folder while it runs.
  std::optional<std::string> runningCwd() const;
  // Whether the shell sandbox works here, worked out once per process.
  static const ::quv::sandbox::Detection& sandbox();

  // The context sheet (context_sheet.cpp). The session's automatic compaction plan.
  CompactPlan compactPlan(const SessionMeta& meta);
  // Whether the permission rules (nothing: the folder's) forbid reading a file; nothing when a rule does
  // not parse.
  std::optional<std::function<bool(const std::string& path)>> instructionDenied(
      const std::string& folder, const std::optional<PermissionRules>& rules);
  // The instruction files a new run in the folder reads, less those its Read rules deny.
  std::vector<InstructionFile> instructionsInForce(const std::string& folder);
  // The selected session's auto memory: whether it is on, the folder's digests and their folder.
  struct MemoryInfo {
    bool on = false;
    std::int64_t digests = 0;
    std::filesystem::path dir;
    friend bool operator==(const MemoryInfo&, const MemoryInfo&) = default;
  };
  std::optional<MemoryInfo> memoryInfo();
  // The context sheet's rows for the selected session; nothing without one.
  std::optional<ContextReport> contextReport();
  // The status sheet's report (status_gathering.cpp). The selected session's transcript, read on a worker;
  // empty without a selection or when it cannot be read.
  QCoro::Task<std::vector<SessionEvent>> statusEvents();
  // The selected session's status rows over those events; empty without a selection.
  std::vector<StatusReport::Row> statusRows(const std::vector<SessionEvent>& events);
  // The diagnosis checks, with a fresh write test of the data folder.
  std::vector<StatusReport::Check> doctorChecks();
  // The selected session's instruction-file and auto-memory rows; empty without a selection.
  std::vector<StatusReport::Row> memoryRows();
  // Whether a file can be made and removed in the folder (made with its parents when missing): the probe
  // ".quv-doctor" is created afresh, never through a link planted there, and removed again.
  static bool writable(const std::filesystem::path& folder);
  static constexpr std::string_view doctorProbe = ".quv-doctor";
  // Clears the selected session's conversation in place (clearing.cpp): its auto memory is written first
  // (not once a paired device's input was taken), the transcript starts over with the persona kept, and
  // the session's in-memory state goes. Nothing while it runs, is not open or a compaction goes on.
  QCoro::Task<> clearConversation();

  // Compacts the selected session's conversation by a summary of its model (the directive, possibly empty,
  // says what to keep) and continues it in a new session that takes the old one's place; the old session stays
  // listed, unchanged (compaction.cpp).
  QCoro::Task<> compactConversation(std::string directive);

  // Builds the run set-up a send of the session would build, without a run, and asks its agent to warm the
  // provider in the background.
  void warmUp(const SessionMeta& meta, const QuvModel& model, const std::string& modelID,
              std::shared_ptr<ModelProvider> provider, const std::optional<Hooks>& hooks);

  // The callbacks handed to the subagent runner; any thread may call them, also after the model is gone.
  std::pair<goals::SubagentRunner::Changed, goals::SubagentRunner::TaskEvent> subagentCallbacks();

  // Who checks a goal of a run of `modelID`: the run's own provider when the options name no other model;
  // another listed model's provider under its remote name; no provider when that model is not listed or its
  // provider cannot be built.
  goals::GoalVerifierTarget goalVerifier(const goals::GoalOptions& options, const std::string& modelID,
                                         const std::shared_ptr<ModelProvider>& baseProvider);

 private:
  // Adds the shown session's held notices.
  void showHeldNotices();
  // Shows a listing of the sessions: the list, then the remote link's mirror, the ones in use elsewhere and the
  // dispatch session. When the ones in use are not given, the marks of the sessions still listed stay until
  // they are probed again, a moment later.
  void showListing(std::vector<SessionMeta> sessions, std::optional<StringSet> inUse);
  // Drops the in-use marks of sessions the listing no longer has.
  void keepListedMarks();
  // Probes which of the listing's sessions another instance holds, from a table of the system's file locks
  // read on a worker; the answer is dropped when another listing was shown meanwhile.
  void markInUseAfterTable(std::uint64_t listing);
  // The launch's early listing when it is of this data folder, else nothing.
  std::unique_ptr<EarlySessionListing> earlyListing();
  // settings() through the cache, held or not.
  std::shared_ptr<const LoadedSettings> loadSettings(const std::optional<std::string>& folder);
  // The folder-trust check for the settings and the run being assembled: while a send holds its settings,
  // each folder's answer is the one first read in that send.
  TrustCheck trustCheck();
  // The agent and the rest of one run of the session (with no run: a warm-up).
  RunSetup runSetup(const SessionMeta& meta, const QuvModel& model, const std::string& modelID,
                    std::shared_ptr<ModelProvider> provider, std::shared_ptr<ModelProvider> baseProvider,
                    const std::optional<Hooks>& hooks, bool withPreamble, const std::shared_ptr<SessionRun>& run,
                    const std::shared_ptr<RunTrace>& trace);
  // The workflow tools a session in `cwd` is offered after its goal tools.
  std::vector<std::shared_ptr<Tool>> workflowTools(const std::string& cwd) const;
  std::optional<std::int64_t> compactLimit(const SessionMeta& meta);
  // The trace and exporter of a run by the folder's route, with the provisional export started; a personal
  // account's first relayed run adds the telemetry notice through `notice`.
  RunTracing startTracing(const SessionMeta& meta, const std::string& prompt,
                          const std::function<void(std::string)>& notice);
  // Hands the ended run's spans to its exporter after the provisional export; the outcome is counted.
  void exportTrace(const RunTracing& tracing);
  // A session that runs unseen gets a complete transcript before its engine writes: the transcript of its run
  // that just ended (when that run's end starts this one), else the read cache's copy when it is current, else
  // the run reads it first (seeding).
  void seedHidden(SessionRun& run, const std::string& id);
  // The transcript of a run whose session is not shown: edited where it is kept, parked there (or kept in the
  // run when no spill can be made), and taken back (nothing: neither is there).
  bool editRunTranscript(SessionRun& run, const std::function<void(ChatTranscript&)>& edit);
  void hideRunTranscript(SessionRun& run, const ChatTranscript& transcript);
  std::optional<ChatTranscript> takeRunTranscript(SessionRun& run);
  // The run task: consumes the run's events into the model, then ends the run.
  QCoro::Task<> runTask(RunStart start);
  // Ends the session's run record and hands the session on; `listing` is the session list as read after the
  // run's last write, shown instead of a new read.
  void runEnded(const std::string& id, std::optional<std::vector<SessionMeta>> listing = std::nullopt);
  // The run's approval centre changed: its oldest question is the one shown (its tool card marked waiting),
  // and the session waits while there is one.
  void approvalChanged(const std::string& id);
  // Marks the session's tool card as waiting for approval (an unfinished card), or no longer (a card still
  // waiting only).
  void markCardWaiting(const std::string& id, const std::string& card, bool waiting);
  static void markWaiting(ChatTranscript& transcript, const std::string& card, bool waiting, WallTime at);
  // Keeps an always-allow rule in the scope's settings file; gives the notice row that says where, or that it
  // holds for this session only.
  std::string saveAlwaysRule(const std::string& rule, RuleScope scope);
  // The ended run's queue becomes the session's next run: its first prompt starts it and takes the rest over.
  // When that run cannot start, the prompts stay as the session's queue.
  void drainQueue(const std::string& id, const std::shared_ptr<PromptQueue>& queue);
  // Messages held while offline (held_sends.cpp). What a send of plain text does while the network is down:
  // go on as online, be held (sent once when the connection is back), or be refused (the queue is full).
  enum class Hold { goOn, held, refused };
  Hold holdWhileOffline(const std::string& text, const std::string& session, bool extras);
  // Sends the held messages that may go now, oldest first; expired ones are dropped first.
  void flushHeldSends();
  void heldChanged();
  void listenForSendRecovery();
  // Arms the expiry timer for the oldest held message (a second after its lifetime ends).
  void scheduleSendExpiry();
  void dropExpiredHeld();
  // A held message may go now: its session is open and does not run, and the shown session has no request
  // attached.
  bool heldMaySend(const PendingSend& held) const;
  void openSelected(const std::optional<std::string>& leaving);
  // The newest user turns of the transcript that hold no lent item (at least one).
  static std::int64_t wholeTurnsOf(const ChatTranscript& shown);
  // Forgets the session's read and reads it again from its file, once the caller is done, if it is still shown
  // and does not run.
  void showAgainFromFile(const std::string& id);
  // Shows the selected session from a read on a worker, unless something newer came first.
  QCoro::Task<> readSelected(std::string id, std::string token, std::int64_t edits);
  // Shows `next` as the transcript; the one shown so far is freed on a worker.
  void replaceTranscript(ChatTranscript next);
  // The shown transcript is the cached read of the session, lent to it (not copied) until the session is left.
  void lendRead(const std::string& id);
  // Gives a lent transcript back to its cache entry when nothing changed it while it was shown; drops the
  // entry otherwise.
  void returnLentRead();
  // Fills the shown usage from a read and adds what is still running.
  void showChatUsage(const std::string& id, const Workspace::Chat& chat);
  // Runs blocking work on a worker; the task starts at once and ends when the work has.
  QCoro::Task<> runBlocking(std::function<void()> work);
  // A goal controller's change, on the GUI thread.
  void goalChanged(const std::string& id, const SessionEvent& event, const goals::GoalSnapshot& snapshot);
  // Stores the controller's first snapshot unless its observer delivered one first.
  QCoro::Task<> readFirstSnapshot(std::string id, std::shared_ptr<goals::GoalController> controller);
  // "!" lines: the session the line may run in; the refusal; the PC's approval of a device's line; the
  // bookkeeping around the command and the command itself on a worker.
  std::optional<std::string> shellTarget(const std::optional<std::string>& session) const;
  void refuseShell(const std::optional<std::string>& session);
  QCoro::Task<> deviceShell(std::string command, std::string session);
  void startShell(const std::string& id, const std::string& command);
  QCoro::Task<> shellTask(std::string id, std::string command, ToolContext context);
  // Moves what the app keeps per session to the session's continuation, in its tab, and selects it.
  void goOn(const SessionMeta& from, const SessionMeta& to, const std::string& cause);
  // Rejoins the background members a rotation named, one by one, each after 15 s on the clock.
  QCoro::Task<> rejoinRotated(std::vector<std::string> ids);
  // Goal commands queued on the session's goal queue.
  void queueGoal(const std::string& id, SerialChain::Operation operation);
  QCoro::Task<> armGoal(std::string id, std::shared_ptr<goals::GoalController> controller, goals::GoalOptions options,
                        std::string objective);
  QCoro::Task<> pauseQueued(std::shared_ptr<goals::GoalController> controller);
  QCoro::Task<> resumeQueued(std::string id, std::shared_ptr<goals::GoalController> controller);
  QCoro::Task<> clearQueued(std::shared_ptr<goals::GoalController> controller);
  QCoro::Task<> answerQueued(std::string id, std::shared_ptr<goals::GoalController> controller,
                             goals::GoalOptions options, bool approve);
  // Sends the goal's prompt to its session; a refused prompt leaves the goal paused. True when it was sent.
  QCoro::Task<bool> startGoal(std::string id, std::shared_ptr<goals::GoalController> controller, std::string prompt);
  QCoro::Task<> pauseOnWorker(std::shared_ptr<goals::GoalController> controller);
  // Away recaps (recaps.cpp), driven by the focus service.
  void startRecapObservers();
  void appDidResign();
  void appDidBecomeActive();
  void awayTimerFired(std::int64_t gen);
  // The shown transcript as the rows a recap reads; whether away recaps are on for the selected session.
  std::vector<recap::Row> recapRows() const;
  bool awaySummaryOn();
  // Starts a recap call for the selected session; false when there is no account, model or anything to recap.
  bool startRecap(bool manual);
  QCoro::Task<> recapCall(std::string id, std::shared_ptr<ModelProvider> provider, std::string model,
                          std::string prompt, std::int64_t gen, std::int64_t turns, bool manual, FlowGate::Ticket ticket);
  // Adds a recap's or suggestion's usage to its session's side usage.
  void addSideUsage(const std::string& id, const Usage& usage);
  // A notice row in the shown transcript, mirrored to the paired device.
  void showRecapLine(std::string line);
  // Next-prompt suggestions (suggestions.cpp): asks the session's model what the user will type next, when
  // the session is shown, signed in, has its model and suggestions are on.
  void suggestNext(const std::string& id);
  QCoro::Task<> suggestionCall(std::string id, std::shared_ptr<ModelProvider> provider, std::string model,
                               std::string prompt, std::int64_t gen, FlowGate::Ticket ticket);
  QCoro::Task<> restartTask(std::optional<std::string> shown, std::filesystem::path log);
  QCoro::Task<> recommendCall(std::string id, std::string cwd, PermissionMode current,
                              std::shared_ptr<ModelProvider> provider, std::string model);

  AppEnv& env_;
  const std::string version_;
  // Set as the model starts to go: work resumed while its topics are destroyed must not reach them.
  bool going_ = false;
  SessionsAndRuns s_;
  // Before the topics, which report to it and queue on it from their start.
  std::unique_ptr<ConnectionStatus> connection_;
  std::unique_ptr<SerialChain> dispatchChain_;
  std::shared_ptr<DispatchHeaders> dispatchHeaders_ = std::make_shared<DispatchHeaders>();
  ModelTopics topics_;
  Published<OrgKeyState> orgKey_{s_.publisher, ModelField::orgKey};
  std::shared_ptr<CachedSecretStore> cachedSecrets_;
  std::shared_ptr<ClosingSecretStore> closingSecrets_;
  std::shared_ptr<GatedSecretStore> keyStore_;
  std::optional<LangfuseKeys> langfuseKeys_;
  RestartHooks restartHooks_;
};

}  // namespace quv::app
