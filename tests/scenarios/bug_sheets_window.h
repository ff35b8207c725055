// The bug-report sheet and the status sheet, for the screenshots: the list of reports over the fake board,
// the form with a secret warning, its confirmation and its screenshots, and the status sheet with and
// without a shown session.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>

#include "scenario.h"

namespace quv::app {
struct BugRig;
struct ContextSheetRig;
}  // namespace quv::app

namespace quv::scenarios {

class BugSheetsWindow : public QWidget {
 public:
  enum class State { list, formWarning, confirm, captures, status, statusNoSession };
  BugSheetsWindow(Context& context, State state, QWidget* parent = nullptr);
  ~BugSheetsWindow() override;

 private:
  std::unique_ptr<app::BugRig> bugs_;
  std::unique_ptr<app::ContextSheetRig> session_;
};

}  // namespace quv::scenarios
