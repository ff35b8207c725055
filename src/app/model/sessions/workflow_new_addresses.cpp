/*
 * Reads the update addresses out of the model and builds a folder's new-project environment from
 * them. The environment function takes a fresh reading on each call, so a changed organisation key
 * shows in the next one. A caller that works on another thread can fetch the addresses alone and
 * build the environment there.
 */
#include "app/model/sessions/workflow_new_addresses.h"

#include "app/model/app_model.h"
#include "app/model/runtime/main_thread.h"
#include "core/settings/build_settings.h"
#include "core/update/check/update_source.h"

namespace quv::app {

workflow::WorkflowNewLive::Addresses workflowNewAddresses(const AppModel& model) {
  QUV_REQUIRE_MAIN_THREAD();
  const BuildSettings build = model.state().buildSettings.with(model.orgKey());
  workflow::WorkflowNewLive::Addresses out;
  out.orgUpdateURL = build.orgUpdateURL;
  out.orgUpdateAllowInsecure = build.orgUpdateAllowInsecure;
  const std::optional<InfoDictionary>& info = model.env().info;
  if (info) {
    // A missing key or a value that is not a string leaves buildUpdateURL at its default; neither
    // counts as an error.
    if (const auto found = info->find(UpdateSource::infoKey); found != info->end() && found->second.asString()) {
      out.buildUpdateURL = *found->second.asString();
    }
  }
  out.release = BuildSettings::isRelease(info);
  return out;
}

std::optional<workflow::workflow_new::Env> workflowNewEnv(const AppModel& model, const std::string& cwd) {
  return workflow::WorkflowNewLive::env(cwd, workflowNewAddresses(model));
}

}  // namespace quv::app
