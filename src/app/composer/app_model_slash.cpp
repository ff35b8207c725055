/*
 * Gives the slash commands their view of the app and carries out what they ask for. Session, goal
 * and persona work goes to the app model, while account, remote, dispatch and loop work goes to
 * the model's topics. Where a topic's interface lacks what is needed, the topic is cast to its
 * concrete class, and a failed cast becomes a default answer or no action. Sheets and menus are
 * opened by setting state or through the dispatch topic, and what a sheet is to show is stored
 * before it is opened. Settings, updates, restart and quitting go through optional callbacks in
 * services_.
 */
#include "app/composer/app_model_slash.h"

#include <utility>

#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/model/dispatch/dispatch_model.h"
#include "app/model/remote/remote_model.h"
#include "core/remote/remote_settings.h"
#include "core/remote/remote_status_text.h"
#include "core/status/dispatch_text.h"

namespace quv::app {
namespace {

// Gives null when the topic is some other implementation or absent, so every caller tests the
// result before using it.
DispatchModel* dispatchOf(AppModel& model) { return dynamic_cast<DispatchModel*>(model.topics().dispatch.get()); }
AccountModels* accountOf(AppModel& model) { return dynamic_cast<AccountModels*>(model.topics().account.get()); }

}  // namespace

AppModelSlash::AppModelSlash(AppModel& model, SlashServices services)
    : model_(model), services_(std::move(services)) {}

std::optional<std::string> AppModelSlash::selectedID() const { return *model_.state().selectedID; }
bool AppModelSlash::selectedIsOpen() const { return model_.selectedIsOpen(); }

bool AppModelSlash::selectedRuns() const {
  const auto& id = *model_.state().selectedID;
  // The id is tested first because contains needs a value; with no selection the answer is false.
  return id && model_.state().runs->contains(*id);
}

bool AppModelSlash::canCompact() const { return model_.canCompact(); }
bool AppModelSlash::signedIn() const { return model_.topics().account->hasAccount(); }

std::vector<SignInServer> AppModelSlash::signInServers() const {
  return model_.state().buildSettings.with(model_.orgKey()).servers();
}

bool AppModelSlash::remoteAllowed() const { return RemotePolicy::allows(model_.orgKey()); }

std::string AppModelSlash::remoteLine() const {
  // The state the paired-device topic published; a topic that publishes none is off.
  const auto* remote = dynamic_cast<const RemoteModel*>(model_.topics().remote.get());
  // The cast gives null for another kind of remote topic, and a default-made state then stands in,
  // so there is always a line to show.
  return RemoteStatusText::line(remote ? *remote->remoteState : RemoteLinkState{});
}

bool AppModelSlash::hasDispatchSession() const { return model_.topics().dispatch->hasDispatchSession(); }

std::string AppModelSlash::dispatchAddress() const {
  const DispatchModel* dispatch = dispatchOf(model_);
  // Without the concrete dispatch model this passes an empty session, the same value as when that
  // model has none, so the text function deals with both.
  return dispatch_text::address(dispatch ? *dispatch->dispatchSession : std::nullopt);
}

std::vector<std::string> AppModelSlash::modelIDs() const {
  std::vector<std::string> ids;
  for (const QuvModel& model : model_.topics().account->models()) ids.push_back(model.id);
  return ids;
}

std::optional<std::string> AppModelSlash::savedModel() const {
  const auto meta = model_.selectedMeta();
  // A session without a saved model has an empty string there; it is turned into no value, so
  // callers need only one test.
  if (!meta || meta->model.empty()) return std::nullopt;
  return meta->model;
}

std::optional<std::string> AppModelSlash::defaultModel() const { return model_.topics().account->defaultModel(); }

std::vector<std::string> AppModelSlash::sessionIDs() const {
  std::vector<std::string> ids;
  for (const SessionMeta& meta : *model_.state().sessions) ids.push_back(meta.id);
  return ids;
}

std::optional<std::string> AppModelSlash::notice() const { return *model_.state().notice; }
// An unset callback counts as not working. The order matters, since calling an empty std::function
// throws.
bool AppModelSlash::updaterWorking() const { return services_.updaterWorking && services_.updaterWorking(); }

std::filesystem::path AppModelSlash::relaunchLog() const {
  // An empty path tells the caller that there is no log location.
  return services_.relaunchLog ? services_.relaunchLog() : std::filesystem::path();
}

void AppModelSlash::setNotice(std::string text) { model_.setNotice(std::move(text)); }

// Reports in two places: the selected session's transcript, if there is one, and the remote topic
// in either case. So with no selection the text still reaches the remote topic.
void AppModelSlash::transcriptNotice(std::string text) {
  if (const auto& id = *model_.state().selectedID) {
    // The lambda captures its own copy of the text, which leaves the original for the remote call
    // below.
    model_.editTranscript(*id, [text](ChatTranscript& transcript) { transcript.addNotice(text); });
  }
  model_.topics().remote->remoteNotice(text);
}

void AppModelSlash::clearConversation() { model_.clearConversation(); }

QCoro::Task<> AppModelSlash::compactConversation(std::string directive) {
  return model_.compactConversation(std::move(directive));
}

void AppModelSlash::recapNow() { model_.recapNow(); }
void AppModelSlash::setGoal(std::string objective) { model_.setGoal(objective); }
void AppModelSlash::pauseGoal() { model_.pauseGoal(); }
void AppModelSlash::resumeGoal() { model_.resumeGoal(); }
void AppModelSlash::clearGoal() { model_.clearGoal(); }
void AppModelSlash::setModel(std::string id) { model_.setModel(id); }

std::string AppModelSlash::personaCommand(std::optional<std::string> argument, std::string session) {
  return model_.personaCommand(argument, session, true);
}

void AppModelSlash::openSession(std::string id) { model_.openSession(id); }

void AppModelSlash::startSignIn(SignInServer server) {
  // Starting a sign-in exists only on the concrete account model; with any other account topic the
  // request does nothing.
  if (AccountModels* account = accountOf(model_)) account->startSignIn(std::move(server));
}

void AppModelSlash::signOut() {
  if (AccountModels* account = accountOf(model_)) account->signOut();
}

std::optional<std::string> AppModelSlash::renameDispatch(std::string name) {
  DispatchModel* dispatch = dispatchOf(model_);
  // Here a missing dispatch model gives a message to show instead of silence. Otherwise the result
  // is whatever the rename returns.
  if (dispatch == nullptr) return std::string(slash_commands::noDispatch);
  return dispatch->renameDispatchSession(name);
}

// Only ever raises flags, one per call, and leaves the others as they are. A new Flag value needs
// its own case, because there is no default and it would otherwise do nothing.
void AppModelSlash::show(Flag flag) {
  SessionsAndRuns& s = model_.state();
  switch (flag) {
    case Flag::context: s.showContext = true; break;
    case Flag::status: s.showStatus = true; break;
    case Flag::goal: s.showGoal = true; break;
    case Flag::workflowMenu: s.showWorkflowMenu = true; break;
  }
}

void AppModelSlash::hideWorkflowMenu() { model_.state().showWorkflowMenu = false; }
void AppModelSlash::showDispatch(DispatchSheet sheet) { model_.topics().dispatch->showDispatchSheet(sheet); }

void AppModelSlash::showWorkgroup(std::optional<std::int64_t> number, std::optional<std::string> who) {
  // The pick and the recipient are stored before the sheet is opened, so they are in place when it
  // shows. Both are assigned even when empty, which clears what an earlier call left behind.
  if (DispatchModel* dispatch = dispatchOf(model_)) {
    dispatch->workgroupPick = number;
    dispatch->workgroupSendWho = std::move(who);
  }
  // Goes through the topic's interface, so the sheet is asked for even when the cast above failed.
  model_.topics().dispatch->showDispatchSheet(DispatchSheet::workgroup);
}

void AppModelSlash::showWorkflowNew(std::string name) {
  // The name is set before the flag, so whatever reacts to the flag finds the new name already
  // there.
  model_.state().workflowNewName = std::move(name);
  model_.state().showWorkflowNew = true;
}

// A coroutine only to fit the task return type: it awaits nothing, and a QCoro task starts at
// once, so the command has been passed on by the time the caller gets the task.
QCoro::Task<> AppModelSlash::backCommand(WorkgroupBackCommand command, std::string args, std::string session) {
  model_.topics().loops->backCommand(command, args, session);
  co_return;
}

void AppModelSlash::workgroupLoop(std::string text, std::string session) {
  model_.topics().loops->workgroupLoop(text, session);
}

std::string AppModelSlash::setWorkgroupAuto(bool on, std::string session) {
  return model_.setWorkgroupAuto(on, session);
}

void AppModelSlash::resumeBack(std::string session) { model_.topics().loops->resumeBack(session, false); }
void AppModelSlash::workgroupTick(std::string session) { model_.topics().loops->workgroupTick(session); }
void AppModelSlash::loopCommand(std::string text, std::string session) {
  model_.topics().loops->loopCommand(text, session);
}

// Sends the prompt alone, without images or blocks, and hands back the model's answer.
bool AppModelSlash::send(std::string prompt) { return model_.send(prompt); }

void AppModelSlash::openSettings(SettingsTab tab) {
  // The callback is optional, as are the three below; when it is unset the call does nothing.
  if (services_.openSettings) services_.openSettings(tab);
}

void AppModelSlash::showUpdateSheet() {
  if (services_.showUpdateSheet) services_.showUpdateSheet();
}

void AppModelSlash::restart(std::filesystem::path log) {
  if (services_.restart) services_.restart(log);
}

void AppModelSlash::quit() {
  if (services_.quit) services_.quit();
}

}  // namespace quv::app
