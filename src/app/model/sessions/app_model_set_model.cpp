// Choosing the selected session's model.
#include "app/model/app_model.h"
#include "app/model/sessions/state/model_texts.h"

namespace quv::app {

// Saves the id on the selected session, then under the settings key "model"; each failed write
// shows its own notice and stops nothing, so the refreshes and the window detection still run.
// Without a selection nothing is written.
void AppModel::setModel(const std::string& id) {
  QUV_REQUIRE_MAIN_THREAD();
  const std::optional<std::string> selected = *s_.selectedID;
  if (!selected) return;
  if (auto updated = s_.workspace->update(*selected, id, std::nullopt); !updated) {
    setNotice(std::string(model_texts::settingSaveFailed) + updated.error().describe());
  }
  if (auto written = s_.settingsFile->set({"model"}, JSONValue(id)); !written) {
    setNotice(std::string(model_texts::settingSaveFailed) + written.error().describe());
  }
  settingsChanged();
  reloadSessions();
  topics_.account->detectWindow(id);
}

}  // namespace quv::app
