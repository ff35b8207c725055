// The dispatch sheets over the real app model signed in through the sign-in and account fakes, with the fake
// dispatch server as the app's dispatch server and one open, selected session announced on it. Other
// installations (their own keys, device ids and MCP clients) play the sessions that send to it.
#pragma once

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include <memory>
#include <string>

#include "../../engine/dispatch/dispatch_rig.h"
#include "../model/dispatch_rig.h"
#include "app/controls/elided_label.h"
#include "app/dispatch/dispatch_sheet_driver.h"
#include "app/platform/view_env.h"
#include "core/status/dispatch_text.h"
#include "support/app/fake_time.h"
#include "support/app/recording_notifier.h"

namespace quv::app {

struct SheetRig : DispatchRig {
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  test::FakeTime time;
  std::string self;  // the app's selected session

  // The app's clock starts at the present moment (before make()), so that what the service stamps now is today.
  ManualClock& clockAtNow() {
    auto clock = std::make_shared<ManualClock>(ManualClock::Sleeps::wait, std::chrono::system_clock::now());
    t->env.clock = clock;
    appClock = clock;
    return *clock;
  }
  std::shared_ptr<ManualClock> appClock;

  // The model running, the session open, selected and announced. Without `online` the dispatch server may
  // be one that never answers.
  void start(bool online = true) {
    self = newSession("alpha");
    makeRunning();
    open({self});
    model->setSelectedID(self);
    ASSERT_TRUE(pumpUntil([&] { return rig().d().dispatchSession->has_value(); }));
    if (online) {
      ASSERT_TRUE(pumpUntil([&] { return *d().dispatchLink == DispatchLink::online; }));
    }
  }
  DispatchRig& rig() { return *this; }

  // Time and chance fixed: the retry waits on fake time, the jitter's unit is `unit`.
  DispatchSheetOptions options(double unit = 0.5) {
    return {.timers = &time.timers(), .random = [unit] { return unit; }, .timeZone = "UTC"};
  }
  // The app's session as another installation addresses it.
  DispatchActiveSession selfAddress() const { return {"quv-mac", self, "", "", "", "", false, ""}; }
  // An installation with its keys published and its session active on the service.
  std::unique_ptr<test::Device> device(const std::string& session, const std::string& agent,
                                       const std::string& workspace) {
    auto made = std::make_unique<test::Device>(server, session);
    server.service().addSession({"quv-mac", session, agent, workspace, made->deviceID, made->loadKeys()});
    return made;
  }
};

template <class W>
W* child(QWidget* in, const char* name) {
  W* found = in->findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

inline std::string textOf(QWidget* in, const char* name) {
  auto* label = child<QLabel>(in, name);
  return label ? label->text().toStdString() : std::string();
}

}  // namespace quv::app
