// The mode recommendation: the classifier model (the folder's "auto_permission.model", else the session's own)
// is asked which of the modes default, acceptEdits and plan suits the selected session. The transcript read
// and the blocking call run on a worker, so a long transcript never holds the window; quitting stops the call.
// The answer is kept for the session it was asked for, with the mode the session had then.
#include <algorithm>

#include "app/model/app_model.h"
#include "app/model/runtime/on_worker.h"
#include "app/model/sessions/state/model_texts.h"
#include "core/settings/mode_label.h"
#include "core/settings/permission_stats.h"
#include "core/settings/quv_strings.h"
#include "engine/policy/permissions/mode_recommendation.h"

namespace quv::app {

void AppModel::recommendMode() {
  QUV_REQUIRE_MAIN_THREAD();
  const auto meta = selectedMeta();
  if (!meta || !topics_.account->hasAccount() || *s_.recommendingMode) return;
  const std::string modelID = settings(meta->cwd)->classifierModel().value_or(meta->model);
  const auto& models = topics_.account->models();
  const auto entry = std::ranges::find_if(models, [&](const QuvModel& model) { return model.id == modelID; });
  if (entry == models.end()) {
    setNotice(std::string(model_texts::recommendModelLead) + modelID + std::string(model_texts::recommendModelMissing));
    return;
  }
  auto provider = topics_.account->provider(*entry, std::nullopt);
  if (!provider) {
    setNotice(std::string(model_texts::recommendModelLead) + modelID + ": " + provider.error());
    return;
  }
  const PermissionMode current = permission_mode::fromRaw(meta->permissionMode).value_or(PermissionMode::defaultMode);
  s_.recommendingMode = true;
  recommendCall(meta->id, meta->cwd, current, std::move(*provider), entry->remote.value_or(entry->id));
}

namespace {

std::string_view recommendFailureKey(mode_recommendation::Failure::Kind kind) {
  using Kind = mode_recommendation::Failure::Kind;
  switch (kind) {
    case Kind::call: return "desktop.modeRecommend.call";
    case Kind::stream: return "desktop.modeRecommend.stream";
    case Kind::nothing: return "desktop.modeRecommend.nothing";
    case Kind::outside: return "desktop.modeRecommend.outside";
  }
  return "desktop.modeRecommend.call";
}

}  // namespace

QCoro::Task<> AppModel::recommendCall(std::string id, std::string cwd, PermissionMode current,
                                      std::shared_ptr<ModelProvider> provider, std::string model) {
  QPointer self(this);
  auto ask = [store = s_.workspace->store(), clock = env_.clock, id, cwd, current, provider,
              model](std::stop_token stop) {
    // A transcript that cannot be read is asked about with no events.
    auto events = store.read(id);
    const std::vector<SessionEvent> read = events ? std::move(*events) : std::vector<SessionEvent>{};
    return mode_recommendation::recommend(*provider, model, cwd, current, read, recommendTimeoutSeconds, stop,
                                          *clock);
  };
  auto answer = co_await onWorker(*env_.workers, this, std::move(ask));
  if (!self) co_return;
  if (answer && *answer) {
    s_.modeRecommendation = ModeRecommendationRequest{env_.uuid(), id, current, **answer};
  } else if (answer) {
    // The user's words first; the classifier's own text under them, as the detail.
    const mode_recommendation::Failure& failure = answer->error();
    setNotice(std::string(model_texts::recommendFailed) + QuvStrings::t(recommendFailureKey(failure.kind)) + "\n" +
              failure.describe());
  }
  s_.recommendingMode = false;
}

void AppModel::applyRecommendation(const ModeRecommendationRequest& request) {
  QUV_REQUIRE_MAIN_THREAD();
  s_.modeRecommendation = std::nullopt;
  if (!*s_.selectedID || **s_.selectedID != request.sessionID) {
    setNotice(std::string(model_texts::recommendOtherSession));
    return;
  }
  if (isRunning()) {
    setNotice(std::string(model_texts::recommendRunning));
    return;
  }
  setMode(request.suggestion.mode);
  setNotice(std::string(model_texts::recommendApplied) + std::string(mode_label::name(request.suggestion.mode)) +
            " (" + std::string(mode_recommendation_text::applied) + ")");
}

}  // namespace quv::app
