// Sending a message: the guards in their fixed order, the model choice, the run's set-up and the start of its
// run task; with canSend and stop beside it.
#include <algorithm>

#include "app/model/app_model.h"
#include "app/model/model_texts.h"
#include "core/composer/image_attachments.h"
#include "core/settings/managed_policy.h"
#include "core/status/dispatch_text.h"
#include "core/workspace/model_choice.h"
#include "engine/base/text.h"
#include "engine/telemetry/tracing_provider.h"
#include "engine/workgroups/workgroup_replies.h"

namespace quv::app {

// Looks only at the shown session and a few conditions; send has more guards, so true here does
// not promise that a run starts.
bool AppModel::canSend() const {
  return topics_.account->hasAccount() && selectedMeta() && !isRunning() && !topics_.account->models().empty();
}

void AppModel::stop() {
  if (!*s_.selectedID) return;
  const auto found = s_.runs->find(**s_.selectedID);
  if (found == s_.runs->end()) return;
  // Nothing here takes the run out of `runs`, so send keeps refusing the session until that
  // happens elsewhere. The copied pointer holds the record meanwhile.
  const std::shared_ptr<SessionRun> run = found->second;
  run->approvals->cancelAll(ApprovalCenter::runStopped);
  // The engine stops and still writes its outcome; the run task reads on to the stream's end.
  if (run->task) run->task->request_stop();
}

// Gives true when the prompt was taken, by a started run or by being held while offline, and false
// when a guard refused it. `session` names the target, else the selected session is used.
// `alsoTook` lists further prompts taken off the queue with this one; they are not sent here,
// drainQueue puts them into the new run's queue afterwards.
bool AppModel::send(const std::string& message, std::vector<PreparedImage> images, std::vector<std::string> attachments,
                    const std::optional<std::string>& session, std::vector<std::string> alsoTook) {
  QUV_REQUIRE_MAIN_THREAD();
  timing().begin("send.sync");
  std::string prompt(text::trim(message, text::TrimSet::whitespacesAndNewlines));
  if (*s_.managedProblem) return false;
  if (prompt.empty()) return false;
  const std::optional<std::string> target = session ? session : *s_.selectedID;
  if (!target) return false;
  const std::string id = *target;
  if (std::ranges::find(*s_.openIDs, id) == s_.openIDs->end()) return false;
  const auto listed = std::ranges::find_if(*s_.sessions, [&](const SessionMeta& meta) { return meta.id == id; });
  if (listed == s_.sessions->end()) return false;
  // A copy, because the steps below change its mode and model along with the store, and
  // reloadSessions may replace the list that `listed` points into.
  SessionMeta meta = *listed;
  // Every step of the send reads the folder's settings as they were at its first read.
  const HeldSettings::Scope heldSettings(s_.heldSettings, meta.cwd);
  if (!topics_.account->hasAccount()) return false;
  if (s_.runs->contains(id)) return false;
  const bool shown = *s_.selectedID == id;
  if (shown && isOpening()) {
    setNotice(std::string(model_texts::sendOpening));
    return false;
  }
  if (s_.shellRunning->contains(id)) {
    setNotice(std::string(model_texts::sendShellRunning));
    return false;
  }
  // A session stored in bypass mode while its folder's settings disable that mode is lowered to
  // the default, in the store and in this copy, and the send goes on.
  if (meta.permissionMode == permission_mode::rawValue(PermissionMode::bypassPermissions) &&
      settings(meta.cwd)->bypassDisabled()) {
    (void)s_.workspace->update(id, std::nullopt, PermissionMode::defaultMode);
    meta.permissionMode = std::string(permission_mode::rawValue(PermissionMode::defaultMode));
    reloadSessions();
    setNotice(std::string(managed_text::yoloLowered));
  }
  // Tells holdWhileOffline that more than the text belongs to this send: images, attachments,
  // further queued prompts or, for the shown session, an attached dispatch request.
  const bool extras = !images.empty() || !attachments.empty() || !alsoTook.empty() ||
                      (shown && topics_.dispatch->attachedDispatchRequest().has_value());
  switch (holdWhileOffline(prompt, id, extras)) {
    case Hold::held:
      // Held counts as taken although no run was started, so a caller that needs the run must
      // still look it up in `runs`, as drainQueue does.
      return true;
    case Hold::refused:
      return false;
    case Hold::goOn:
      break;
  }

  const auto& models = topics_.account->models();
  std::vector<std::string> offered;
  offered.reserve(models.size());
  for (const QuvModel& model : models) offered.push_back(model.id);
  const std::optional<std::string> saved =
      meta.model.empty() ? std::nullopt : std::optional<std::string>(meta.model);
  // Asked before the pick, because a pick that differs from the saved model is written to the
  // session below.
  if (model_choice::waiting(saved, offered, topics_.account->modelListsLoading())) {
    setNotice(std::string(model_texts::sendModelsLoading));
    return false;
  }
  const std::optional<std::string> picked = model_choice::pick(saved, topics_.account->defaultModel(), offered);
  const auto chosen = picked ? std::ranges::find_if(models, [&](const QuvModel& m) { return m.id == *picked; })
                             : models.end();
  // No pick at all and a picked id that is not among `models` both end up as end(), so one check
  // covers them.
  if (chosen == models.end()) {
    setNotice(std::string(model_texts::sendNoModel));
    return false;
  }
  const QuvModel model = *chosen;
  if (!images.empty() && !model.imagesAllowed()) {
    setNotice(std::string(ImageAttachments::refusedByModel));
    return false;
  }
  // Hooks and diagnostics are asked for before the model is stored and the dispatch request is
  // used up, so a failure in either leaves both as they were.
  auto hooks = sessionHooks(meta);
  if (!hooks) {
    setNotice(hooks.error().message);
    return false;
  }
  auto diagnostics = topics_.mcp->lspService(meta.cwd);
  if (!diagnostics) {
    setNotice(diagnostics.error());
    return false;
  }
  // Also true when no model was saved: with an empty model and "m1" picked, "m1" is stored, and
  // the session's next send starts from it as the saved choice.
  if (*picked != meta.model) {
    (void)s_.workspace->update(id, *picked, std::nullopt);
    meta.model = *picked;
  }
  if (shown) {
    if (auto request = topics_.dispatch->attachedDispatchRequest()) {
      // Replaces the prompt itself, so the trace, the transcript row, the workgroup replies and
      // the run task all get the combined text.
      prompt = dispatch_text::attach(*request, prompt);
      topics_.dispatch->clearAttachedRequest();
    }
  }
  auto provider = topics_.account->provider(model, meta.cwd);
  if (!provider) {
    setNotice(provider.error());
    return false;
  }
  // Nothing refuses from here on: the run's record exists (not in `runs` yet) and an unseen session's
  // transcript is seeded before anything is added to it.
  auto run = std::make_shared<SessionRun>(id, env_.clock->now());
  if (!shown) seedHidden(*run, id);
  // The run is not in `runs` yet: its transcript edits go through it directly.
  const auto edit = [&](const std::function<void(ChatTranscript&)>& change) {
    // Three ways for an edit: the shown session's goes through editTranscript, a hidden run still
    // being read keeps it for later, and any other hidden run is changed at once.
    if (shown) {
      editTranscript(id, change);
    } else if (run->seeding) {
      run->waitingEdits.push_back(change);
    } else {
      editRunTranscript(*run, change);
    }
  };

  RunTracing tracing = startTracing(meta, prompt, [&](std::string notice) {
    edit([notice = std::move(notice)](ChatTranscript& transcript) { transcript.addNotice(notice); });
  });
  std::shared_ptr<ModelProvider> traced =
      tracing.trace ? std::make_shared<TracingProvider>(*provider, tracing.trace) : *provider;
  topics_.mcp->refreshProjectMCP(meta.cwd);

  // With a trace the fourth argument is the tracing wrapper and the fifth the bare provider;
  // without one both are the same provider.
  RunSetup setup = runSetup(meta, model, *picked, std::move(traced), *provider, *hooks, true, run, tracing.trace);
  if (*diagnostics) {
    // Diagnostics are part of the config an agent is built from, so the agent is built again from
    // a changed copy. This has to happen before the setup moves into the run task.
    AgentConfig config = setup.agent->config();
    config.diagnostics = *diagnostics;
    setup.agent = std::make_shared<Agent>(std::move(config));
  }
  if (shown) clearSuggestion();
  // Edits that wait for a seeding read own what they use.
  edit([prompt, images, attachments, problem = setup.agentsProblem](ChatTranscript& transcript) {
    transcript.addPrompt(prompt, images, attachments);
    if (problem) transcript.addNotice(*problem);
  });
  if (shown) timing().arm("input.user_row");
  const auto known = s_.instructionNotices.find(id);
  const std::optional<std::string> before =
      known == s_.instructionNotices.end() ? std::nullopt : std::optional<std::string>(known->second);
  // A notice is added only when it differs from the session's last one. The same text in the next
  // run adds nothing; a run without a notice forgets the old one, so if it comes back it is shown
  // again.
  if (setup.instructionsNotice != before) {
    if (setup.instructionsNotice) {
      s_.instructionNotices.insert_or_assign(id, *setup.instructionsNotice);
      edit([notice = *setup.instructionsNotice](ChatTranscript& transcript) { transcript.addNotice(notice); });
    } else {
      s_.instructionNotices.erase(id);
    }
  }

  run->maxTurns = setup.maxTurns;
  // Takes the session's pending mark away and remembers whether there was one, so a mark is used
  // by one run only.
  const bool tick = s_.tickPending.erase(id) > 0;
  QPointer<AppModel> self(this);
  // Captures the id, not the run: the run owns the centre, and a callback holding the run would
  // keep both alive for good. approvalChanged looks the run up again.
  run->approvals->setOnChange([self, id] {
    // On the thread that changed the centre.
    postToMain([self, id] {
      if (self) self->approvalChanged(id);
    });
  });
  // Prompts the session's last run left unsent are this run's queued prompts.
  if (const auto kept = s_.keptQueues.find(id); kept != s_.keptQueues.end()) {
    run->queue->set(kept->second->takeAll());
    s_.keptQueues.erase(kept);
  }
  // Published once its callback and queue are in place. From here stop and approvalChanged find
  // the run, and another send to the session is refused.
  s_.runs.modify([&](StringMap<std::shared_ptr<SessionRun>>& runs) { runs.insert_or_assign(id, run); });
  topics_.remote->remoteSync();
  if (const auto replies = topics_.loops->workgroupReplies(id)) {
    // The replies are told of this prompt first and then of those taken off the queue with it,
    // though only the first one starts the run.
    std::vector<std::string> prompts{prompt};
    prompts.insert(prompts.end(), alsoTook.begin(), alsoTook.end());
    replies->runStarts(prompts);
  }
  if (shown) syncShownRun();
  topics_.account->refreshUsage();
  if (env_.terminals) {
    env_.terminals->setAgentOutput(id, [self, id](const std::string& text) {
      if (!self || !self->topics_.remote->remoteOn()) return;
      const auto bash = self->s_.remoteBash.find(id);
      if (bash != self->s_.remoteBash.end()) self->topics_.remote->remoteToolOutput(id, bash->second, text);
    });
  }

  // stop() reaches the task only through this source; while it is empty a stop would just cancel
  // approvals. So it is made before the run task starts.
  run->task.emplace();
  // The prompt, images, attachments, setup and tracing are moved away and must not be read after
  // this; `run` is copied, so the task and `runs` share one record.
  runTask(RunStart{id, meta.cwd, std::move(prompt), std::move(images), std::move(attachments), std::move(setup), run,
                   tick, std::move(tracing)});
  timing().end("send.sync");
  timing().begin("stream.first_token");
  return true;
}

}  // namespace quv::app
