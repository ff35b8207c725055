// The composer at the foot of a stand-in chat column, over a recording composer model: idle, running with a
// draft, an input method composing a syllable, messages held while offline, and a compaction under way.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>

#include "app/platform/view_env.h"

namespace quv::scenarios {

class ComposerWindow final : public QWidget {
 public:
  enum class State { idle, running, preedit, offline, compacting };
  ComposerWindow(app::ViewEnv& view, State state, QWidget* parent = nullptr);
  ~ComposerWindow() override;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace quv::scenarios
