// The new-project sheet's environment: the live one of the session selected at that moment.
#include "app/model/app_model.h"
#include "app/model/sessions/workflow_new_addresses.h"

namespace quv::app {

std::optional<workflow::workflow_new::Env> AppModel::workflowNewEnv() {
  QUV_REQUIRE_MAIN_THREAD();
  const std::optional<SessionMeta> meta = selectedMeta();
  if (!meta) return std::nullopt;
  return ::quv::app::workflowNewEnv(*this, meta->cwd);
}

}  // namespace quv::app
