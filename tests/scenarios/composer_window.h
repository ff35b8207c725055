// The composer at the foot of a stand-in chat column, over a recording composer model: idle, running with a
// draft, an input method composing a syllable, messages held while offline, a compaction under way, the slash and @-menus, the history search, the queued list and attached images.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>

#include "app/model/runtime/app_env.h"
#include "app/platform/view_env.h"

namespace quv::scenarios {

class ComposerWindow final : public QWidget {
 public:
  enum class State { idle, running, preedit, offline, compacting, slashMenu, atMenu, historySearch, queuedList, attachments,
                     afterError };
  ComposerWindow(app::ViewEnv& view, app::AppEnv& env, State state, QWidget* parent = nullptr);
  ~ComposerWindow() override;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace quv::scenarios
