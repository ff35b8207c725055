// How an answer's blocks are drawn into a document: the formats of text, code and captions, and a renderer
// that draws blocks at a cursor, each spaced from the one before. Only http, https and mailto links stay
// anchors (see AnswerView::isOpenable).
#pragma once

#include <QtCore/QString>
#include <QtGui/QPalette>
#include <QtGui/QTextCharFormat>
#include <QtGui/QTextCursor>
#include <QtGui/QTextFrame>
#include <QtGui/QTextTable>

#include <cstddef>
#include <string>
#include <string_view>

#include "app/chat/answer_view.h"
#include "app/chat/styled_text.h"
#include "core/transcript/markdown_block.h"

namespace quv::app::answer_render {

// What a frame of the answer is, for painting.
inline constexpr int kFrameKind = QTextFormat::UserProperty + 1;
enum class FrameKind { none, code, quote, table };

QString qs(std::string_view s);
// The anchors of targets we do not open taken out.
StyledText guarded(StyledText styled);
// The inline text, from the cache or (a streaming answer's last block, which is only a prefix) parsed on its own.
StyledText guardedInline(const std::string& text, bool cached);
QColor secondary(const QPalette& palette, double alpha = 0.5);
QTextCharFormat chatFormat(const AnswerFonts& fonts, const QPalette& palette, bool dim);
QTextCharFormat codeFormat(const AnswerFonts& fonts, const QPalette& palette, bool dim);
// A code panel's header: its language, small and secondary.
QTextCharFormat captionFormat(const AnswerFonts& fonts, const QPalette& palette);
// A paragraph of code: below the header's rule, the panel's padding above the first line (the panel's frame
// pads the rest).
QTextBlockFormat codeLine(bool first);
// Appends code at `at`, in the code's last paragraph (`first` when that is also its first line). Each line is a
// paragraph of its own, so that a growing fence lays out only its last line again.
void appendCode(QTextCursor& at, std::string_view code, bool first, const QTextCharFormat& mono);

// Draws blocks at a cursor, each spaced from the one before. `reuse` says the cursor's paragraph is empty and
// takes the next block (the first of a document or frame, the one after a frame).
class Renderer {
 public:
  Renderer(QTextCursor cursor, const AnswerFonts& fonts, const QPalette& palette, double width, bool reuse,
           bool first, bool cached);

  // Draws one block at `indent`; gives the frame it made, if any.
  QTextFrame* block(const MarkdownBlock& block, double indent, bool dim);
  void listItems(const MarkdownBlock::List& items, std::size_t from) { list(items, 0, false, from); }
  // Formats the cell at row `r` (0: the header), column `c` of `grid`, which is empty, and fills it.
  void tableCell(QTextTable* grid, const MarkdownTable& table, int r, int c, bool dim);

  // The last paragraph's, heading's or list item's inline text drawn: where it starts, what it shows, and the
  // format under its styles.
  const AnswerInline& lastInline() const { return last_; }

 private:
  void inlineText(const std::string& text, const QTextCharFormat& base);
  void newBlock(QTextBlockFormat format, const QTextCharFormat& chars);
  // A frame at the cursor, spaced like a block and padded by `padding` inside; the cursor goes into its first
  // paragraph.
  QTextFrame* newFrame(QTextFrameFormat format, FrameKind kind, double padding = 0);
  // Puts the cursor after `frame`, in the empty paragraph that follows it.
  void leave(QTextFrame* frame);
  // The left margin, inside the current frame, of something at `indent` from the answer's edge.
  double margin(double indent) const;
  // The items from `from` on; items after the first are 3 px apart.
  void list(const MarkdownBlock::List& list, double indent, bool dim, std::size_t from = 0);
  QTextFrame* quote(const MarkdownBlock::Quote& quote, double indent);
  QTextFrame* code(const MarkdownCode& code, double indent, bool dim);
  QTextFrame* table(const MarkdownTable& table, double indent, bool dim);

  QTextCursor cursor_;
  const AnswerFonts& fonts_;
  const QPalette& palette_;
  double maxIndent_;
  double frameIndent_ = 0;  // where the current frame's content starts, from the answer's edge
  bool reuse_;
  bool first_;  // nothing drawn yet in the current frame: no space above
  bool cached_;
  AnswerInline last_;
};

}  // namespace quv::app::answer_render
