// The context and compact sheets and the slash executor's notice, for the screenshots: over a model with one
// open, shown session that has talked a little, signed in with one model.
#pragma once

#include <QtWidgets/QWidget>

#include <coroutine>
#include <memory>

#include "scenario.h"

namespace quv::app {
struct ContextSheetRig;
}

namespace quv::scenarios {

class ContextSheetsWindow : public QWidget {
 public:
  enum class State { context, compacting, helpNotice };
  ContextSheetsWindow(Context& context, State state, QWidget* parent = nullptr);
  ~ContextSheetsWindow() override;

 private:
  std::unique_ptr<app::ContextSheetRig> rig_;
  // The compaction shown under way, ended when the window goes.
  std::coroutine_handle<> compaction_;
};

}  // namespace quv::scenarios
