// The bug-report sheet over the real app model signed in through the sign-in and account fakes, with the
// fake dispatch server's bug board as the app's board, on the model's manual clock and in UTC.
#pragma once

#include <gtest/gtest.h>

#include <QtWidgets/QLabel>

#include <memory>

#include "../model/dispatch_rig.h"
#include "app/platform/view_env.h"
#include "app/sheets/bug_sheet.h"
#include "support/app/event_loop.h"
#include "support/app/recording_notifier.h"

namespace quv::app {

struct BugRig : DispatchRig {
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  std::unique_ptr<BugSheet> sheet;

  BugSheet& open(bool fromSettings) {
    if (!model) makeRunning();
    sheet = std::make_unique<BugSheet>(*model, *view, fromSettings, nullptr, "UTC");
    sheet->show();
    return *sheet;
  }
  // Waits for the load or send running now to end.
  bool idle() { return test::pumpUntil([&] { return !sheet->busy(); }); }
  std::string shown(const char* name) const {
    auto* label = sheet->findChild<QLabel*>(QString::fromLatin1(name));
    if (label == nullptr || !label->isVisibleTo(sheet.get())) return "<hidden>";
    return label->text().toStdString();
  }
  ~BugRig() { sheet.reset(); }
};

}  // namespace quv::app
