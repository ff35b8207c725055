/*
 * Draws parsed Markdown blocks into a QTextDocument as paragraphs, frames and tables at a cursor
 * that moves forward. Renderer::block picks the method by the block's type; paragraphs pass
 * through newBlock and inlineText, while quotes and code panels open with newFrame and close with
 * leave, as tables also do. Two flags link one block to the next: `reuse_` says an empty paragraph
 * is waiting to be filled, `first_` that no space goes above. Inline text has its links filtered
 * by guardedInline before it is inserted.
 */
#include "app/chat/answer_renderer.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>

#include <algorithm>
#include <unordered_map>

#include "app/chat/code_columns.h"
#include "app/chat/markdown_cache.h"
#include "core/transcript/markdown_lines.h"

namespace quv::app::answer_render {

namespace {

// AnswerView::isOpenable, remembered for the targets seen last (a streaming paragraph shows its links again on
// every update). The main thread's only.
bool openable(const QString& target) {
  static std::unordered_map<QString, bool> seen;
  if (const auto found = seen.find(target); found != seen.end()) return found->second;
  // The map is emptied whole when full: the 257th distinct target clears it and becomes its only
  // entry.
  if (seen.size() >= 256) seen.clear();
  return seen[target] = AnswerView::isOpenable(target);
}

Qt::Alignment alignmentOf(MarkdownTable::Align align) {
  switch (align) {
    case MarkdownTable::Align::center:
      return Qt::AlignHCenter;
    case MarkdownTable::Align::trailing:
      return Qt::AlignRight;
    default:
      return Qt::AlignLeft;
  }
}

}  // namespace

// The length is passed along because a string_view need not end in a NUL.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Works on its own copy and changes only the anchor properties, so the link's text and its other
// styles stay.
StyledText guarded(StyledText styled) {
  for (auto& range : styled.formats) {
    if (!range.format.isAnchor() || openable(range.format.anchorHref())) continue;
    range.format.setAnchor(false);
    // Turning the anchor flag off leaves the target and tooltip in the format, so both are cleared
    // as well.
    range.format.clearProperty(QTextFormat::AnchorHref);
    range.format.clearProperty(QTextFormat::TextToolTip);
  }
  return styled;
}

StyledText guardedInline(const std::string& text, bool cached) {
  // Both sources pass through guarded, so links in cached text are checked again on each draw,
  // with openable's map answering for repeated targets.
  return guarded(cached ? *MarkdownCache::inlineText(text) : styledInline(qs(text)));
}

QColor secondary(const QPalette& palette, double alpha) {
  QColor c = palette.color(QPalette::Text);
  // Scales the palette's own alpha instead of replacing it: 0.8 at a factor of 0.5 gives 0.4.
  c.setAlphaF(static_cast<float>(c.alphaF() * alpha));
  return c;
}

QTextCharFormat chatFormat(const AnswerFonts& fonts, const QPalette& palette, bool dim) {
  QTextCharFormat f;
  f.setFont(AnswerView::familyFont(fonts.chatFamily, fonts.chatSize, false));
  f.setForeground(dim ? secondary(palette) : palette.color(QPalette::Text));
  return f;
}

QTextCharFormat codeFormat(const AnswerFonts& fonts, const QPalette& palette, bool dim) {
  // Starts from the chat format for its colour, dimmed or not, and then replaces the font.
  QTextCharFormat f = chatFormat(fonts, palette, dim);
  f.setFont(AnswerView::familyFont(fonts.terminalFamily, fonts.terminalSize, true));
  return f;
}

QTextCharFormat captionFormat(const AnswerFonts& fonts, const QPalette& palette) {
  QTextCharFormat f = chatFormat(fonts, palette, false);
  // Two sizes below the chat text but at least 1: 13 gives 11, and 2.5 gives 1.
  f.setFont(AnswerView::familyFont(fonts.chatFamily, std::max(1.0, fonts.chatSize - 2), false));
  f.setForeground(secondary(palette));
  return f;
}

QTextBlockFormat codeLine(bool first) {
  QTextBlockFormat format;
  // The header's margin below it and this one meet in the larger: the rule stands between them.
  format.setTopMargin(first ? AnswerView::kCodeHeaderGap + AnswerView::kCodePadding : 0);
  return format;
}

// Each newline closes the current paragraph and opens the next. "a\nb" writes a, opens a paragraph
// and writes b; "a\n" ends in an empty paragraph that later code can continue. The cursor is taken
// by reference, so the caller's ends up after the last text.
void appendCode(QTextCursor& at, std::string_view code, bool first, const QTextCharFormat& mono) {
  for (std::size_t start = 0;;) {
    const std::size_t end = code.find('\n', start);
    // After a final newline `start` equals the size, which substr accepts and answers with an
    // empty view.
    const std::string_view line = code.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty()) code_columns::insert(at, qs(line), mono);
    if (end == std::string_view::npos) return;
    at.setBlockFormat(codeLine(first));
    first = false;
    at.insertBlock(codeLine(false), mono);
    start = end + 1;
  }
}

// Indents are capped at a third of the width, so deep nesting still leaves room for text: 600
// gives 200, and a negative width gives 0. Fonts and palette are held by reference and must
// outlive the renderer.
Renderer::Renderer(QTextCursor cursor, const AnswerFonts& fonts, const QPalette& palette, double width, bool reuse,
                   bool first, bool cached)
    : cursor_(std::move(cursor)), fonts_(fonts), palette_(palette), maxIndent_(std::max(0.0, width / 3)),
      reuse_(reuse), first_(first), cached_(cached) {}

QTextFrame* Renderer::block(const MarkdownBlock& block, double indent, bool dim) {
  QTextFrame* frame = nullptr;
  std::visit(
      [&](const auto& b) {
        using T = std::decay_t<decltype(b)>;
        // Used by text, headings and rules only; the other kinds build their own formats from
        // `indent`. Those three and lists return a null frame.
        QTextBlockFormat format;
        format.setLeftMargin(margin(indent));
        if constexpr (std::is_same_v<T, MarkdownBlock::Text>) {
          const QTextCharFormat chars = chatFormat(fonts_, palette_, dim);
          newBlock(format, chars);
          inlineText(b.text, chars);
        } else if constexpr (std::is_same_v<T, MarkdownBlock::Heading>) {
          QTextCharFormat chars = chatFormat(fonts_, palette_, dim);
          chars.setFont(AnswerView::familyFont(fonts_.chatFamily,
                                               fonts_.chatSize * markdown_blocks::headingScale(b.level), false));
          chars.setFontWeight(QFont::Bold);
          // Levels 1 and 2 get extra room above, to which newBlock adds the usual spacing.
          if (b.level < 3) format.setTopMargin(AnswerView::kHeadingSpace);
          newBlock(format, chars);
          inlineText(b.text, chars);
        } else if constexpr (std::is_same_v<T, MarkdownBlock::List>) {
          list(b, indent, dim);
        } else if constexpr (std::is_same_v<T, MarkdownBlock::Quote>) {
          frame = quote(b, indent);
        } else if constexpr (std::is_same_v<T, MarkdownBlock::Rule>) {
          format.setTopMargin(2);
          format.setBottomMargin(2);
          // A rule is an empty paragraph with a trailing line across its full width.
          format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                             QTextLength(QTextLength::PercentageLength, 100));
          newBlock(format, chatFormat(fonts_, palette_, dim));
        } else if constexpr (std::is_same_v<T, MarkdownCode>) {
          frame = code(b, indent, dim);
        } else if constexpr (std::is_same_v<T, MarkdownTable>) {
          frame = table(b, indent, dim);
        }
      },
      block.value);
  return frame;
}

void Renderer::inlineText(const std::string& text, const QTextCharFormat& base) {
  // The position is taken before the insertion moves the cursor. `appended` stays false when there
  // was no text to insert.
  last_ = {cursor_.position(), guardedInline(text, cached_), base, false};
  insertStyled(cursor_, last_.shown, base, palette_);
  last_.appended = !last_.shown.text.isEmpty();
}

// Block spacing is added to the caller's top margin, not put in its place, and the first block
// gets none.
void Renderer::newBlock(QTextBlockFormat format, const QTextCharFormat& chars) {
  if (!first_) format.setTopMargin(format.topMargin() + AnswerView::kBlockSpacing);
  first_ = false;
  // A waiting empty paragraph is reformatted instead of followed by a new one, which would leave a
  // blank line above the block.
  if (reuse_) {
    cursor_.setBlockFormat(format);
    cursor_.setBlockCharFormat(chars);
    reuse_ = false;
    return;
  }
  cursor_.insertBlock(format, chars);
}

QTextFrame* Renderer::newFrame(QTextFrameFormat format, FrameKind kind, double padding) {
  if (!first_) format.setTopMargin(AnswerView::kBlockSpacing);
  first_ = false;
  format.setProperty(kFrameKind, static_cast<int>(kind));
  format.setBorder(0);
  format.setPadding(padding);
  QTextFrame* frame = cursor_.insertFrame(format);
  // Qt creates a frame with one empty paragraph inside and puts the cursor there, ready for the
  // next block.
  reuse_ = true;
  return frame;
}

void Renderer::leave(QTextFrame* frame) {
  // The position just past a frame's last one belongs to the paragraph after it, which newBlock
  // then fills.
  cursor_.setPosition(frame->lastPosition() + 1);
  reuse_ = true;
}

double Renderer::margin(double indent) const {
  // Both sides are capped alike, so content at or beyond the frame's indent never gets a negative
  // margin. With a cap of 200, indent 30 in a frame at 20 gives 10, and 250 in a frame at 220
  // gives 0.
  return std::min(indent, maxIndent_) - std::min(frameIndent_, maxIndent_);
}

void Renderer::list(const MarkdownBlock::List& list, double indent, bool dim, std::size_t from) {
  // When drawing starts at a later item, that item follows one already drawn and gets the item
  // gap.
  bool firstItem = from == 0;
  for (std::size_t i = from; i < list.items.size(); ++i) {
    const auto& item = list.items[i];
    const QTextCharFormat chars = chatFormat(fonts_, palette_, dim);
    QTextCharFormat marker = chars;
    marker.setForeground(secondary(palette_));
    const QString shown = qs(item.marker) + QStringLiteral(" ");
    const double hang = QFontMetricsF(chars.font()).horizontalAdvance(shown);
    QTextBlockFormat format;
    // Wrapped lines sit under the text, not under the marker.
    format.setLeftMargin(margin(indent + item.depth * AnswerView::kListIndent) + hang);
    // The negative indent pulls the first line back by the marker's width. With a margin of 20 and
    // a marker 14 wide, the marker starts at 20 and all the text at 34.
    format.setTextIndent(-hang);
    // newBlock adds kBlockSpacing back, which leaves 3. This relies on `first_` being false by
    // then.
    if (!firstItem) format.setTopMargin(3 - AnswerView::kBlockSpacing);
    firstItem = false;
    newBlock(format, chars);
    cursor_.insertText(shown, marker);
    inlineText(item.text, chars);
  }
}

QTextFrame* Renderer::quote(const MarkdownBlock::Quote& quote, double indent) {
  QTextFrameFormat format;
  format.setLeftMargin(margin(indent + AnswerView::kQuoteIndent));
  QTextFrame* frame = newFrame(format, FrameKind::quote);
  // The inner renderer starts in the frame's empty paragraph with no space above, and draws
  // everything dimmed.
  Renderer inner(cursor_, fonts_, palette_, maxIndent_ * 3, true, true, cached_);
  // Sets the cap exactly, with no rounding from multiplying and dividing by three. The quote keeps
  // the answer's cap instead of a third of its own width.
  inner.maxIndent_ = maxIndent_;
  // Blocks are drawn at this same indent, so their margin inside the frame comes to 0 and the
  // quote's indent isn't applied twice.
  inner.frameIndent_ = indent + AnswerView::kQuoteIndent;
  for (const auto& block : quote.blocks) inner.block(block, indent + AnswerView::kQuoteIndent, true);
  // Lets lastInline reach text drawn inside the quote.
  last_ = inner.last_;
  // The inner renderer moved its own cursor, so this one is placed by the frame's end.
  leave(frame);
  return frame;
}

QTextFrame* Renderer::code(const MarkdownCode& code, double indent, bool dim) {
  QTextFrameFormat format;
  format.setLeftMargin(margin(indent));
  // Padded inside the panel's edge all round: a frame leaves its last paragraph's margin below out.
  QTextFrame* frame = newFrame(format, FrameKind::code, AnswerView::kCodePadding);
  QTextBlockFormat header;
  header.setBottomMargin(AnswerView::kCodeHeaderGap);
  const QTextCharFormat caption = captionFormat(fonts_, palette_);
  // The header takes the frame's first paragraph directly. It is there even when the language is
  // empty, so the code starts in the second paragraph.
  cursor_.setBlockFormat(header);
  cursor_.setBlockCharFormat(caption);
  cursor_.insertText(qs(code.language), caption);
  const QTextCharFormat mono = codeFormat(fonts_, palette_, dim);
  cursor_.insertBlock(codeLine(true), mono);
  appendCode(cursor_, code.code, true, mono);
  leave(frame);
  return frame;
}

QTextFrame* Renderer::table(const MarkdownTable& table, double indent, bool dim) {
  QTextTableFormat format;
  format.setLeftMargin(margin(indent));
  // insertTable makes its own frame, so the spacing and the kind that newFrame would set are set
  // here.
  if (!first_) format.setTopMargin(AnswerView::kBlockSpacing);
  first_ = false;
  format.setCellPadding(0);
  format.setCellSpacing(0);
  format.setBorder(0);
  format.setBorderCollapse(true);
  format.setHeaderRowCount(1);
  format.setProperty(kFrameKind, static_cast<int>(FrameKind::table));
  const int columns = static_cast<int>(table.header.size());
  const int rows = 1 + static_cast<int>(table.rows.size());
  // Qt makes no table without columns, so the header must hold at least one cell.
  QTextTable* grid = cursor_.insertTable(rows, columns, format);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) tableCell(grid, table, r, c, dim);
  }
  leave(grid);
  return grid;
}

void Renderer::tableCell(QTextTable* grid, const MarkdownTable& table, int r, int c, bool dim) {
  const auto column = static_cast<std::size_t>(c);
  // Row 0 is the header, so grid row 3 reads rows[2]. Each body row must have at least as many
  // cells as the header; alignments may be fewer, and the missing ones count as leading.
  const auto& text = r == 0 ? table.header[column] : table.rows[static_cast<std::size_t>(r - 1)][column];
  const auto align = column < table.align.size() ? table.align[column] : MarkdownTable::Align::leading;
  QTextTableCell cell = grid->cellAt(r, c);
  // A row added to a drawn table starts with its neighbour's format: every property set here is set anew.
  QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
  cellFormat.setLeftPadding(8);
  cellFormat.setRightPadding(8);
  cellFormat.setTopPadding(4);
  cellFormat.setBottomPadding(4);
  if (r == 0) {
    cellFormat.setBackground(secondary(palette_, 0.12));
  } else {
    // Removes the header's shading when a new row took its format from the header.
    cellFormat.clearBackground();
    cellFormat.setTopBorder(1);
    cellFormat.setTopBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    cellFormat.setTopBorderBrush(secondary(palette_, 0.3));
  }
  // `cellFormat` is a copy, so nothing set above shows until it is written back.
  cell.setFormat(cellFormat);
  QTextCursor at = cell.firstCursorPosition();
  QTextBlockFormat block;
  block.setAlignment(alignmentOf(align));
  at.setBlockFormat(block);
  QTextCharFormat chars = chatFormat(fonts_, palette_, dim);
  if (r == 0) chars.setFontWeight(QFont::DemiBold);
  // Inserted without inlineText, so lastInline still refers to the last text drawn outside a
  // table.
  insertStyled(at, guardedInline(text, cached_), chars, palette_);
}

}  // namespace quv::app::answer_render
