// The text widget of every transcript row: a read-only, selectable text browser without frame or scroll bars
// that wraps at word boundaries and, for a token longer than the line, anywhere. Its height follows its width
// (cached per width until the text changes). Its blocks keep their shaped text between layout and paint. Links
// are reported through anchorClicked, never opened here.
#pragma once

#include <QtWidgets/QTextBrowser>

#include <map>

#include "app/chat/styled_text.h"

namespace quv::app {

class DocText : public QTextBrowser {
  Q_OBJECT
 public:
  explicit DocText(QWidget* parent = nullptr);

  // Replaces the text with `styled`, in the widget's font.
  void setStyled(const StyledText& styled);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  mutable std::map<int, int> heights_;
};

// Makes the blocks that a change of `doc` touches keep their shaped lines once laid out, for drawing.
void keepShapedLines(QTextDocument& doc);

}  // namespace quv::app
