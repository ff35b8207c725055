// What the app model says about the tools under a session: a folder's language server that cannot give
// diagnostics, and whether the shell sandbox works here.
#include "app/model/app_model.h"
#include "core/status/lsp_text.h"

namespace quv::app {

std::optional<std::string> AppModel::runningCwd() const {
  if (!*s_.selectedID || !s_.runs->contains(**s_.selectedID)) return std::nullopt;
  if (const auto meta = selectedMeta()) return meta->cwd;
  return std::nullopt;
}

void AppModel::lspWarning(const std::string& folder, const std::string& reason) {
  QUV_REQUIRE_MAIN_THREAD();
  std::string text = lsp_text::warning(reason);
  if (runningCwd() == folder) {
    editTranscript(**s_.selectedID, [text](ChatTranscript& transcript) { transcript.addNotice(text); });
  } else {
    setNotice(std::move(text));
  }
}

const ::quv::sandbox::Detection& AppModel::sandbox() { return ::quv::sandbox::detected(); }

}  // namespace quv::app
