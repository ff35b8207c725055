// The chat column's foot for the screenshots: the status bar of an idle session, the same while a run goes on
// with its goal and dispatch chips, and the two banners above it (a received request attached to the next
// message; the agent's command waiting for input). A model over the scenario's environment with recording
// topics, the real dispatch topic and fake terminal panes.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>

#include "app/model/app_model.h"
#include "scenario.h"
#include "support/app/recording_topics.h"

namespace quv::scenarios {

class StatusBarWindow final : public QWidget {
 public:
  enum class State { idle, running, attachedRequest, agentWaiting };
  StatusBarWindow(Context& context, State state, QWidget* parent = nullptr);
  ~StatusBarWindow() override;

 private:
  test::RecordingTopicsSetup setup_;
  std::unique_ptr<app::AppModel> model_;
};

}  // namespace quv::scenarios
