// The sidebar's session list over an app model of its own in the scenario's temporary home: 1,000 sessions
// with every kind of row, signed out, or no sessions; and the pieces that open over it, drawn inside the
// window so a grab shows them: the delete confirmation, the model menu with two sections and the mode menu
// with yolo mode locked.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>

#include "scenario.h"

namespace quv::scenarios {

class SessionListWindow final : public QWidget {
 public:
  enum class State { busy, signedOut, empty, deleting, modelMenu, modeMenu };
  SessionListWindow(Context& context, State state, QWidget* parent = nullptr);
  ~SessionListWindow() override;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace quv::scenarios
