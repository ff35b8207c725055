// The rows of tool calls as one line each: a block of grouped calls shows its summary (while it runs, the
// call in progress), a call on its own its tool name and what it works on. The tool group and card views
// take their place with folding, outputs and diffs.
#pragma once

#include "app/chat/chat_row.h"

class QLabel;

namespace quv::app {

class ElidedLabel;

class ToolLineRow final : public ChatRow {
  Q_OBJECT
 public:
  ToolLineRow(const ChatRowServices& services, RowFlags& flags, QWidget* parent = nullptr);
  void setValue(const ChatRowValue& value) override;
  int rowHeight(int width) const override;
  ElidedLabel* line() const { return line_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  ElidedLabel* line_;
};

}  // namespace quv::app
