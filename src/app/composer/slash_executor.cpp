/*
 * Carries out a parsed slash action by calling the model, and answers the user through notices or
 * transcript lines. perform picks the handler from the action's type; performLater comes to the
 * same place after a delay. The handlers ask the model for its state when they run, and the guards
 * needsSession and needsDispatch set their own notice, so a caller only has to return. refusal and
 * performWorkflow both read a workflow text through workflowStep and so agree on what it means.
 */
#include "app/composer/slash_executor.h"

#include <QtCore/QPointer>

#include <utility>

#include "app/composer/slash_executor_texts.h"
#include "core/composer/slash_replies.h"
#include "core/remote/remote_settings.h"
#include "core/status/workflow_menu.h"
#include "core/workspace/model_choice.h"
#include "engine/base/text.h"

namespace quv::app {
namespace {

using Plain = SlashAction::Plain;

// Joins lambdas into one overloaded visitor: std::visit calls the one that takes the held
// alternative, and an alternative that no lambda accepts does not compile.
template <class... F>
struct Cases : F... {
  using F::operator()...;
};

// What a /workflow text does: the menu, the new-project sheet, the missing hook, or a prompt for the model
// (nothing: the usage notice).
struct WorkflowStep {
  enum class Kind { menu, newProject, noHook, prompt } kind = Kind::menu;
  std::string text;  // the new project's name, or the prompt
  std::optional<std::string> prompt;
};

// The order of the tests decides: the words "New", "Blog", "now" give a new project named "Blog"
// and drop the third, while "new" alone gives an empty name. The hook test is a prefix of the
// whole text, so "Setup hooks" matches too. Only what is left becomes a prompt.
WorkflowStep workflowStep(const std::string& text) {
  const std::vector<std::string> pieces = workflow_menu::words(text);
  if (pieces.empty()) return {WorkflowStep::Kind::menu, {}, {}};
  if (text::lowercased(pieces.front()) == "new") {
    return {WorkflowStep::Kind::newProject, pieces.size() > 1 ? pieces[1] : std::string(), {}};
  }
  if (text::lowercased(text).starts_with("setup hook")) return {WorkflowStep::Kind::noHook, {}, {}};
  return {WorkflowStep::Kind::prompt, {}, workflow_menu::prompt(text)};
}

// Rebuilds the command from its text, because whileRunning words its answer from a SlashInput.
SlashInput workflowInput(const std::string& text) {
  return SlashInput{SlashInput::Command{SlashCommand::workflow, text}};
}

}  // namespace

SlashExecutor::SlashExecutor(SlashModel& model, MainTimers& timers, QObject* parent)
    : QObject(parent), model_(model), timers_(timers) {}

// Only a workflow text that yields a prompt can be refused here; every other action gets nothing
// and is answered by perform. A running session is reported before one that is not open. The text
// is returned and no notice is set, so asking changes nothing.
std::optional<std::string> SlashExecutor::refusal(const SlashInput& input, const SlashAction& action) const {
  const auto* workflow = std::get_if<SlashAction::Workflow>(&action.value);
  if (workflow == nullptr) return std::nullopt;
  const WorkflowStep step = workflowStep(workflow->args);
  if (step.kind != WorkflowStep::Kind::prompt || !step.prompt) return std::nullopt;
  if (model_.selectedRuns()) return slash_commands::whileRunning(input);
  if (!model_.selectedIsOpen()) return std::string(slash_commands::noSession);
  return std::nullopt;
}

// The timer's callback owns the action, so the caller's may go away. The checks in perform run
// when the timer fires: the session selected then is the one that counts.
void SlashExecutor::performLater(SlashAction action) {
  later_ = timers_.after(workflowPickDelay, this, [this, action = std::move(action)] { perform(action); });
}

// Hands back the id it checked, so a handler passes on that same session without asking again.
std::optional<std::string> SlashExecutor::needsSession() {
  auto id = model_.selectedID();
  if (!id) model_.setNotice(std::string(slash_commands::noSession));
  return id;
}

bool SlashExecutor::needsDispatch() {
  if (model_.hasDispatchSession()) return true;
  model_.setNotice(std::string(slash_commands::noDispatch));
  return false;
}

void SlashExecutor::perform(const SlashAction& action) {
  std::visit(
      Cases{
          [&](const SlashAction::Unknown& a) { model_.setNotice(slash_commands::unknown(a.text)); },
          [&](const SlashAction::Notice& a) { model_.setNotice(a.text); },
          [&](const SlashAction::Compact& a) {
            if (model_.canCompact()) {
              compact(a.directive);
            } else {
              model_.setNotice(std::string(slash_executor_texts::cannotCompact));
            }
          },
          [&](const SlashAction::GoalSet& a) { model_.setGoal(a.text); },
          [&](const SlashAction::Settings& a) { model_.openSettings(a.tab); },
          [&](const SlashAction::Remote& a) { remote(a.pair); },
          [&](const SlashAction::DispatchName& a) { dispatchName(a.name); },
          [&](const SlashAction::SetModel& a) { setModel(a.model); },
          [&](const SlashAction::Persona& a) {
            const auto id = needsSession();
            if (!id) return;
            std::string reply = model_.personaCommand(a.name, *id);
            // An empty reply leaves the notice already shown in place.
            if (!reply.empty()) model_.setNotice(std::move(reply));
          },
          [&](const SlashAction::Resume& a) { resume(a.id); },
          [&](const SlashAction::Workgroup& a) { performWorkgroup(a.action); },
          [&](const SlashAction::Loop& a) {
            if (const auto id = needsSession()) model_.loopCommand(a.args, *id);
          },
          [&](const SlashAction::Workflow& a) { performWorkflow(a.args); },
          [&](Plain a) { performPlain(a); },
      },
      action.value);
}

// The switch names its cases without a default, which lets the compiler warn when a new plain
// action has no case here.
void SlashExecutor::performPlain(Plain action) {
  switch (action) {
    case Plain::help: return model_.setNotice(slash_commands::help());
    case Plain::clear: return model_.clearConversation();
    case Plain::context: return model_.show(SlashModel::Flag::context);
    case Plain::recap: return model_.recapNow();
    case Plain::status: return model_.show(SlashModel::Flag::status);
    case Plain::goalWindow: return model_.show(SlashModel::Flag::goal);
    case Plain::goalPause:
      // Pausing and clearing a goal are confirmed in the transcript, not as a notice, and only
      // after the model has been told.
      model_.pauseGoal();
      return model_.transcriptNotice(std::string(slash_executor_texts::goalPaused));
    case Plain::goalResume: return model_.resumeGoal();
    case Plain::goalClear:
      model_.clearGoal();
      return model_.transcriptNotice(std::string(slash_executor_texts::goalCleared));
    case Plain::update: return model_.showUpdateSheet();
    case Plain::restart: return restart();
    case Plain::inbox:
      if (needsDispatch()) model_.showDispatch(DispatchSheet::inbox);
      return;
    case Plain::dispatchSessions:
      if (needsDispatch()) model_.showDispatch(DispatchSheet::sessions);
      return;
    case Plain::showModel: return showModel();
    case Plain::login: return login();
    case Plain::logout:
      if (model_.signedIn()) return model_.signOut();
      return model_.setNotice(std::string(slash_executor_texts::notSignedIn));
    case Plain::resumeHint: return model_.setNotice(std::string(slash_commands::resumeHint));
    case Plain::quit: return model_.quit();
  }
}

// Both refusals come before the model is touched; with a run and an update both going on, the run
// is the one named.
void SlashExecutor::restart() {
  if (model_.selectedRuns()) return model_.setNotice(std::string(slash_commands::restartRunning));
  if (model_.updaterWorking()) return model_.setNotice(std::string(slash_commands::restartUpdating));
  model_.restart(model_.relaunchLog());
}

// The policy is asked first, so with remote access off neither form goes further. Pairing only
// gives a notice; the plain form shows the state and opens the settings as well.
void SlashExecutor::remote(bool pair) {
  if (!model_.remoteAllowed()) {
    return model_.setNotice(std::string(slash_executor_texts::remoteHead) + std::string(RemotePolicy::offText));
  }
  if (pair) return model_.setNotice(std::string(slash_commands::remotePair));
  model_.setNotice(std::string(slash_executor_texts::remoteHead) + model_.remoteLine());
  model_.openSettings(SettingsTab::general);
}

void SlashExecutor::dispatchName(const std::optional<std::string>& name) {
  if (!needsDispatch()) return;
  if (!name) return model_.setNotice(std::string(slash_executor_texts::dispatchHead) + model_.dispatchAddress());
  // renameDispatch returns a text only when it refuses. The address is read after the rename, so
  // the confirmation shows the one now in force.
  if (auto refused = model_.renameDispatch(*name)) return model_.setNotice(std::move(*refused));
  model_.setNotice(std::string(slash_executor_texts::dispatchRenamedHead) + model_.dispatchAddress());
}

void SlashExecutor::showModel() {
  const std::vector<std::string> offered = model_.modelIDs();
  // The saved model counts only with a session selected; without one the choice rests on the
  // default and the offered models, so this command needs no session.
  const auto saved = model_.selectedID() ? model_.savedModel() : std::nullopt;
  const auto current = model_choice::pick(saved, model_.defaultModel(), offered);
  model_.setNotice(slash_commands::modelInfo(current, offered));
}

void SlashExecutor::setModel(const std::string& id) {
  if (!needsSession()) return;
  const std::vector<std::string> offered = model_.modelIDs();
  const auto chosen = slash_commands::pickModel(id, offered);
  if (!chosen) return model_.setNotice(slash_commands::unknownModel(id, offered));
  // The matched entry is stored and named, not the text as typed.
  model_.setModel(*chosen);
  model_.transcriptNotice(std::string(slash_commands::modelHead) + *chosen);
}

void SlashExecutor::resume(const std::string& id) {
  const std::vector<std::string> matches = slash_commands::sessions(id, model_.sessionIDs());
  // Opens a session only on a single match: none and several each get their own notice, and
  // nothing is opened on a guess.
  if (matches.size() == 1) return model_.openSession(matches.front());
  model_.setNotice(matches.empty() ? slash_commands::noSuchSession(id) : slash_commands::manySessions(id));
}

void SlashExecutor::login() {
  if (model_.signedIn()) return model_.setNotice(std::string(slash_executor_texts::alreadySignedIn));
  std::vector<SignInServer> servers = model_.signInServers();
  if (servers.empty()) return model_.setNotice(std::string(slash_executor_texts::noSignInServers));
  // A single server is signed in to at once; with two or more the user chooses in the account
  // settings.
  if (servers.size() == 1) return model_.startSignIn(std::move(servers.front()));
  model_.openSettings(SettingsTab::account);
}

void SlashExecutor::performWorkgroup(const WorkgroupAction& action) {
  // Every workgroup action needs a session, even the windows that do not use its id. With neither
  // session nor dispatch, the session notice is therefore the one shown.
  const auto sid = needsSession();
  if (!sid) return;
  std::visit(
      Cases{
          [&](const WorkgroupAction::Window& a) {
            if (needsDispatch()) model_.showWorkgroup(a.number, std::nullopt);
          },
          [&](const WorkgroupAction::Send& a) {
            if (needsDispatch()) model_.showWorkgroup(a.number, a.who);
          },
          [&](const WorkgroupAction::Back& a) {
            if (model_.selectedIsOpen()) {
              back(a.command, a.args, *sid);
            } else {
              model_.setNotice(std::string(slash_commands::noSession));
            }
          },
          [&](const WorkgroupAction::Loop& a) { model_.workgroupLoop(a.interval, *sid); },
          [&](WorkgroupAction::Plain a) {
            switch (a) {
              case WorkgroupAction::Plain::stop: return model_.setNotice(model_.setWorkgroupAuto(false, *sid));
              case WorkgroupAction::Plain::start:
                // Automatic running is switched on before the resume, and the model's answer to
                // the switch becomes the notice.
                model_.setNotice(model_.setWorkgroupAuto(true, *sid));
                return model_.resumeBack(*sid);
              case WorkgroupAction::Plain::tick: return model_.workgroupTick(*sid);
            }
          },
      },
      action.value);
}

void SlashExecutor::performWorkflow(const std::string& text) {
  if (!needsSession()) return;
  const WorkflowStep step = workflowStep(text);
  switch (step.kind) {
    case WorkflowStep::Kind::menu: return model_.show(SlashModel::Flag::workflowMenu);
    case WorkflowStep::Kind::newProject: return model_.showWorkflowNew(step.text);
    case WorkflowStep::Kind::noHook: return model_.setNotice(std::string(workflow_menu::noHook));
    case WorkflowStep::Kind::prompt: break;
  }
  if (!step.prompt) return model_.setNotice(workflow_menu::usage());
  // Taken before the send, so that a reason set by send itself shows as a changed notice and is
  // kept.
  const auto before = model_.notice();
  // A refused send that did not say why would leave the user with nothing: the line is gone from the input.
  if (!model_.send(*step.prompt) && model_.notice() == before) {
    model_.setNotice(slash_commands::whileRunning(workflowInput(text)));
  }
}

// perform does not await this: a QCoro task runs at once up to its first suspension and goes on
// after the returned task is dropped. The directive is taken by value because the action it came
// from may be gone by then.
QCoro::Task<> SlashExecutor::compact(std::string directive) {
  QPointer self(this);
  SlashModel& model = model_;
  co_await model.compactConversation(std::move(directive));
  if (!self) co_return;
}

// Takes its strings by value for the same reason as compact: they must live across the suspension,
// after performWorkgroup has returned.
QCoro::Task<> SlashExecutor::back(WorkgroupBackCommand command, std::string args, std::string session) {
  QPointer self(this);
  SlashModel& model = model_;
  co_await model.backCommand(command, std::move(args), std::move(session));
  if (!self) co_return;
}

}  // namespace quv::app
