// The new-project run's environment, built afresh for the session selected at that moment.
#include <filesystem>

#include "app/model/app_model.h"
#include "core/update/check/update_source.h"
#include "engine/workflow/newproject/workflow_new_live.h"

namespace quv::app {

std::optional<workflow::workflow_new::Env> AppModel::workflowNewEnv() {
  QUV_REQUIRE_MAIN_THREAD();
  const std::optional<SessionMeta> meta = selectedMeta();
  if (!meta) return std::nullopt;
  const BuildSettings adjusted = s_.buildSettings.with(orgKey());
  std::optional<std::string> buildUpdateURL;
  if (env_.info) {
    if (const auto found = env_.info->find(UpdateSource::infoKey); found != env_.info->end()) {
      if (const std::string* text = found->second.asString()) buildUpdateURL = *text;
    }
  }
  const bool release = BuildSettings::isRelease(env_.info);
  return workflow::WorkflowNewLive::env(std::filesystem::path(meta->cwd), adjusted.orgUpdateURL,
                                        adjusted.orgUpdateAllowInsecure, buildUpdateURL, release);
}

}  // namespace quv::app
