// Notice rows for a given session, wherever its transcript is kept: shown, hidden with its run, or held until
// it is shown next.
#include <utility>

#include "app/model/app_model.h"

namespace quv::app {

void AppModel::sessionNotice(const std::string& id, const std::string& text) {
  QUV_REQUIRE_MAIN_THREAD();
  const bool shown = *s_.selectedID && **s_.selectedID == id;
  if (!(shown && *s_.loadingSession == id) &&
      editTranscript(id, [text](ChatTranscript& transcript) { transcript.addNotice(text); })) {
    if (shown) topics_.remote->remoteNotice(text);
    return;
  }
  // Neither shown nor running, or shown while its transcript is still being read.
  s_.heldNotices[id].push_back(text);
}

void AppModel::showHeldNotices() {
  if (!*s_.selectedID || *s_.loadingSession == *s_.selectedID) return;
  const auto found = s_.heldNotices.find(**s_.selectedID);
  if (found == s_.heldNotices.end()) return;
  const std::string id = found->first;
  const std::vector<std::string> texts = std::move(found->second);
  s_.heldNotices.erase(found);
  for (const std::string& text : texts) sessionNotice(id, text);
}

}  // namespace quv::app
