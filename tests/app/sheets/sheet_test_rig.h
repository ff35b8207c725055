// The context and compact sheets over a real model: one open, shown session, signed in with one model, and an
// engine the test feeds; the views drawn light with the bundled icons.
#pragma once

#include <QtWidgets/QPushButton>

#include <memory>

#include "../model/send_rig.h"
#include "app/platform/view_env.h"
#include "support/app/recording_notifier.h"

namespace quv::app {

struct ContextSheetRig : test::SendRig {
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  SessionsAndRuns& s() { return f.s(); }
  // Starts a run of the shown session and waits until it is under way.
  void run() {
    ASSERT_TRUE(model().send("go"));
    ASSERT_TRUE(started());
  }
};

}  // namespace quv::app
