/*
 * Starts the model in its constructor, then passes each change of selection, notice or settings
 * revision on to the topics it concerns. Construction runs in dependency order: topics first, then
 * the settings file, cache and trust memo, the session store and its locks, the secret stores, and
 * only then the steps that read sessions, settings, account and servers. Settings reads go through
 * one cache, except that a send in progress can pin both the settings and the trust answers it saw
 * first. The topics share the state in s_, which publishes its changes to observers.
 */
#include "app/model/app_model.h"

#include <sys/utsname.h>

#include <variant>

#include "app/model/sessions/state/model_texts.h"
#include "core/settings/managed_policy.h"
#include "core/settings/settings_stack.h"
#include "core/settings/folder_trust.h"
#include "core/status/bug_text.h"
#include "core/status/git_hooks_path.h"
#include "core/status/key_variables.h"
#include "core/transcript/chat_settings.h"
#include "engine/base/ids.h"
#include "engine/proc/key_free_env.h"
#include "engine/policy/permissions/permission_paths.h"

namespace quv::app {
namespace {

// The kernel's release and machine name, as bug reports carry them.
std::string systemVersion() {
  // A failed uname gives an empty text, so the system line is still built, just without release
  // and machine.
  utsname names{};
  if (uname(&names) != 0) return {};
  return std::string(names.release) + " " + names.machine;
}

// The separator goes in only once some text is there: "a" and "b" with "," give "a,b", while no
// names give an empty text.
std::string joined(const std::vector<std::string>& names, std::string_view separator) {
  std::string text;
  for (const auto& name : names) {
    if (!text.empty()) text += separator;
    text += name;
  }
  return text;
}

}  // namespace

std::string AppModel::versionOf(const std::optional<InfoDictionary>& info) {
  // No dictionary, no version key and a value that is not a text all fall through to the
  // development version.
  if (info) {
    const auto found = info->find(BuildSettings::versionKey);
    if (found != info->end()) {
      if (const std::string* text = found->second.asString()) return *text;
    }
  }
  return std::string(model_texts::devVersion);
}

AppModel::AppModel(AppEnv& env, const TopicsFactory& topics, QObject* parent)
    : QObject(parent), env_(env), version_(versionOf(env.info)), s_(env.uuid ? env.uuid() : ids::uuidUpper()),
      connection_(std::make_unique<ConnectionStatus>(*env.connectionEvents, *env.timers)),
      dispatchChain_(std::make_unique<SerialChain>()) {
  QUV_REQUIRE_MAIN_THREAD();
  // The factory gets the model while it is still being constructed: the environment, connection
  // badge and dispatch chain exist by now, but the secret stores, workspace and settings file are
  // still empty and must not be used from a topic's constructor.
  topics_ = (topics ? topics(*this) : ModelTopics{}).completed();
  s_.transcript = ChatTranscript(*env_.clock);
  connect(&s_.publisher, &Publisher::changed, this, [this](Field field) {
    if (field.is(SessionsField::transcript)) ++s_.transcriptChanges;
    // Held notices go out on the turn after a session is shown, once its transcript is the shown one.
    if ((field.is(SessionsField::selectedID) || field.is(SessionsField::loadingSession)) && !s_.heldNotices.empty()) {
      QMetaObject::invokeMethod(this, [this] { showHeldNotices(); }, Qt::QueuedConnection);
    }
  });

  s_.buildSettings = BuildSettings::load(env_.info, env_.environment);
  topics_.mcp->create(MCPClientSetup{.clientName = std::string(model_texts::mcpClientName),
                                     .clientVersion = version_,
                                     .requestTimeout = std::chrono::seconds(15),
                                     .product = std::string(model_texts::bugBoardProduct),
                                     .version = version_,
                                     .os = osLine()});
  s_.subagents = goals::SubagentRunner::make(*env_.clock);
  topics_.remote->create(std::filesystem::path(env_.home) / ".quv" / "remote");
  topics_.loops->createLocks(env_.home);
  s_.settingsCache = std::make_unique<SettingsCache>(SettingsCache::StampFunction{}, env_.clock);
  s_.trust = std::make_shared<TrustMemo>(FolderTrust(env_.paths.dataRoot, env_.home), env_.clock);
  s_.recap = AwayRecapState{};
  topics_.dispatch->create();
  topics_.localBus->create(env_.home);
  topics_.loops->createMemberLocks(env_.home);

  timing().begin("launch.model_init");

  const std::filesystem::path& root = env_.paths.dataRoot;
  // The early listing's store, so that the metas it decoded stay cached for the next listings.
  std::unique_ptr<EarlySessionListing> early = earlyListing();
  s_.workspace = std::make_unique<Workspace>(early ? early->store() : SessionStore(root), *env_.clock);
  // Built on the workspace's own store, so the workspace has to exist first.
  s_.locks = std::make_unique<SessionLocks>(s_.workspace->store());
  s_.settingsFile.emplace(root);
  // Runs before the first settings load further down, so that load already sees a migrated start
  // mode.
  s_.settingsFile->migrateStartMode(env_.preferences->storeForMigration());
  env_.preferences->remove("quv.telemetry.personal");

  cachedSecrets_ = std::make_shared<CachedSecretStore>(env_.secrets);
  // The callback captures the log itself and not the model, so it does not depend on the model
  // still existing.
  closingSecrets_ = ClosingSecretStore::make(cachedSecrets_, [log = env_.log](std::vector<std::string> names) {
    if (log) log->info(std::string(model_texts::signOutFailed) + joined(names, ","));
  });
  // Wraps the same cache as the sign-out store above, so both work over one set of cached secrets.
  keyStore_ = GatedSecretStore::make(cachedSecrets_);

  orgKey_ = topics_.account->orgKeyState(s_.buildSettings, env_.clock->now());
  // A broken key file does not stop the launch; it only becomes the notice.
  if (const auto* broken = std::get_if<OrgKeyState::Broken>(&orgKey_->value)) {
    setNotice(std::string(model_texts::orgKeyBroken) + broken->message);
  }

  timing().measure("launch.reload_sessions", [&] {
    std::optional<SessionListing> listing = early ? early->take() : std::nullopt;
    if (!listing) {
      // The launch's own listing marks the sessions in use at once, as the early listing does.
      std::vector<SessionMeta> sessions = s_.workspace->sessions();
      StringSet inUse = SessionListing::inUseAmong(sessions, *s_.locks);
      return showListing(std::move(sessions), std::move(inUse));
    }
    showListing(std::move(listing->sessions), std::move(listing->inUse));
  });

  // Read without a folder, so no project's files can decide how details first show.
  s_.detailsExpanded = chat_settings::thinkingExpanded(JSONValue(settings(std::nullopt)->merged));

  s_.managedProblem = managed_policy::problem(env_.paths.managedSettings);
  // While the managed settings have a problem, the account, the local bus and the MCP servers stay
  // down; the remote link, the recap observers and the key read below start regardless.
  if (!*s_.managedProblem) {
    timing().measure("launch.restore_account", [&] { topics_.account->restoreAccount(); });
    topics_.localBus->startLocalBus();
    timing().measure("launch.reload_mcp", [&] { topics_.mcp->reloadMCP(); });
  }

  auto [changed, taskEvent] = subagentCallbacks();
  s_.subagents->observe(std::move(changed), std::move(taskEvent));

  // The finder is shared beyond this model, so the home path is copied into the callback.
  HooksPathFinder::shared().set([home = env_.home](const std::string& folder) {
    return git_hooks_path::shared().find(folder, home);
  });

  topics_.remote->startRemote();

  startRecapObservers();
  topics_.account->startKeyRead(*keyStore_);

  timing().end("launch.model_init");
}

AppModel::~AppModel() {
  // This body runs before any member is destroyed, so the flag already stands while the topics go.
  // They go before the dispatch chain, the badge and s_, which are declared ahead of them.
  going_ = true;
  // Callbacks already on their way find the model gone; later ones are not made.
  if (s_.subagents) s_.subagents->observe({}, {});
}

std::string AppModel::osLine() { return bug_text::os(systemVersion()); }

Timing& AppModel::timing() const { return env_.timing ? *env_.timing : Timing::shared(); }

void AppModel::setSelectedID(std::optional<std::string> id) {
  // Selecting the shown session again does nothing, so its suggestion and recap stay.
  if (*s_.selectedID == id) return;
  // Copied before the overwrite, because openSelected needs to know which session is being left.
  std::optional<std::string> leaving = *s_.selectedID;
  s_.selectedID = std::move(id);
  clearSuggestion();
  dropRecap();
  openSelected(leaving);
  topics_.dispatch->updateDispatchSession();
  if (!selectedIsOpen()) return;
  if (const auto meta = selectedMeta()) topics_.mcp->refreshProjectMCP(meta->cwd);
  topics_.account->warmWrapper();
}

void AppModel::setNotice(std::optional<std::string> text) {
  // Compared before the assignment, or the texts would always match. Setting "a" twice mirrors it
  // once; "a", nothing, "a" mirrors it twice; clearing the notice is not mirrored.
  const bool mirror = text && *s_.notice != text;
  s_.notice = text;
  if (mirror) topics_.remote->remoteNotice(*text);
}

void AppModel::setSettingsRevision(int revision) {
  s_.settingsRevision = revision;
  // Cleared before the topics are told, so that settings they load in response are not served from
  // the old cache.
  s_.settingsCache->clear();
  topics_.account->warmWrapper();
  topics_.remote->remoteSettingsChanged();
  topics_.dispatch->setupDispatch();
}

std::shared_ptr<const LoadedSettings> AppModel::settings(const std::optional<std::string>& folder) {
  if (folder && s_.heldSettings && s_.heldSettings->folder == *folder) {
    // Loaded on the first request and then kept, so one send sees the same settings throughout,
    // even if a revision change clears the cache meanwhile. Another folder, or none, bypasses the
    // held copy.
    if (!s_.heldSettings->loaded) s_.heldSettings->loaded = loadSettings(folder);
    return s_.heldSettings->loaded;
  }
  return loadSettings(folder);
}

std::shared_ptr<const LoadedSettings> AppModel::loadSettings(const std::optional<std::string>& folder) {
  return timing().sample("settings.load", [&] {
    SettingsStack stack;
    stack.user = s_.settingsFile->url();
    if (folder) stack.folder = std::filesystem::path(*folder);
    stack.managed = env_.paths.managedSettings;
    stack.trust = trustCheck();
    std::shared_ptr<const LoadedSettings> loaded = s_.settingsCache->load(stack);
    // Children started for the user's work (shell commands, git and glab) never get a key these settings name.
    key_free_env::noteSettingKeys(key_variables::named(JSONValue(loaded->merged)));
    return loaded;
  });
}

TrustCheck AppModel::trustCheck() {
  if (!s_.heldSettings) return s_.trust->check();
  // The check holds the memo and the map of answers, not the model. Checks made during one hold
  // fill the same map: if a folder is first read as trusted, later lookups give true without
  // asking the memo again.
  return [memo = s_.trust, held = s_.heldSettings->trusted](const std::string& folder) {
    if (const auto known = held->find(folder); known != held->end()) return known->second;
    const bool trusted = memo->isTrusted(folder);
    held->emplace(folder, trusted);
    return trusted;
  };
}

std::optional<SessionMeta> AppModel::selectedMeta() const {
  if (!*s_.selectedID) return std::nullopt;
  for (const SessionMeta& meta : *s_.sessions) {
    // The first star reads the published member, the second the id inside the optional. A selected
    // id that is not in the list gives nothing, so callers must handle a selection without a meta.
    if (meta.id == **s_.selectedID) return meta;
  }
  return std::nullopt;
}

bool AppModel::selectedIsOpen() const {
  if (!*s_.selectedID) return false;
  // Looks only at the open ids, not the listing, so an open session may still have no meta;
  // setSelectedID therefore tests the two separately.
  const auto& open = *s_.openIDs;
  return std::find(open.begin(), open.end(), **s_.selectedID) != open.end();
}

}  // namespace quv::app
