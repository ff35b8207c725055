// Answers drawn by the answer view: a finished one with headings, a nested list, a quote holding code, a code
// panel, a table and links; one streaming inside an open fence; one whose code was just copied; a code panel
// whose Korean comments keep the columns of the lines around them.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>

#include "app/chat/answer_view.h"
#include "app/platform/view_env.h"
#include "engine/base/clock.h"
#include "support/app/test_env.h"

namespace quv::scenarios {

class AnswerWindow final : public QWidget {
 public:
  enum class State { finished, streaming, copied, hangulCode };
  AnswerWindow(app::ViewEnv& view, State state, QWidget* parent = nullptr);
  ~AnswerWindow() override;

 private:
  test::RecordingOpener opener_;
  ManualClock clock_{ManualClock::Sleeps::wait};  // time stands still: a copied label stays
  std::unique_ptr<app::MainTimers> timers_;
};

}  // namespace quv::scenarios
