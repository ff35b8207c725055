// The chat column in named states for the screenshots: the welcome panel of an empty open session, a long
// conversation at its end, the same scrolled up while new output arrives, and a closed session that another
// instance holds. A model over the scenario's environment with recording topics and the session listed.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>

#include "app/model/app_model.h"
#include "scenario.h"
#include "support/app/recording_topics.h"

namespace quv::scenarios {

class ChatColumnWindow final : public QWidget {
 public:
  enum class State { welcome, longConversation, scrolledNewOutput, previewInUse, failedRunDetail };
  ChatColumnWindow(Context& context, State state, QWidget* parent = nullptr);
  ~ChatColumnWindow() override;

 private:
  test::RecordingTopicsSetup setup_;
  std::unique_ptr<app::AppModel> model_;
};

}  // namespace quv::scenarios
