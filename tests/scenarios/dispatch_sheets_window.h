// The dispatch sheets drawn inside a window of their own, over the real app model signed in through the
// sign-in and account fakes, with the fake dispatch server as its dispatch server and other installations as
// the sessions that write to it: the inbox's list, a request's detail with a changed sender key, the inbox
// retrying, the sessions sheet with one session picked and a sent line, and the workgroup sheet with groups,
// a member recipient and a sent line, or with nothing to show.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

#include "scenario.h"

namespace quv::test {
struct Device;
}

namespace quv::app {
struct SheetRig;
}

namespace quv::scenarios {

class DispatchSheetsWindow : public QWidget {
  Q_OBJECT
 public:
  enum class State { inboxList, inboxDetail, inboxRetrying, sessions, workgroup, workgroupEmpty };
  DispatchSheetsWindow(Context& context, State state, QWidget* parent = nullptr);
  ~DispatchSheetsWindow() override;

 private:
  std::unique_ptr<app::SheetRig> rig_;
  std::vector<std::unique_ptr<test::Device>> devices_;
  QWidget* sheet_ = nullptr;
};

}  // namespace quv::scenarios
