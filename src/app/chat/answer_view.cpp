#include "app/chat/answer_view.h"

#include <QtCore/QUrl>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QClipboard>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextTable>

#include <algorithm>
#include <unordered_map>

#include "app/chat/chat_view_texts.h"
#include "app/chat/markdown_cache.h"
#include "core/transcript/markdown_lines.h"

namespace quv::app {

namespace {

// What a frame of the answer is, for painting.
constexpr int kFrameKind = QTextFormat::UserProperty + 1;
enum class FrameKind { none, code, quote, table };

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// AnswerView::isOpenable, remembered for the targets seen last (a streaming paragraph shows its links again on
// every update). The main thread's only.
bool openable(const QString& target) {
  static std::unordered_map<QString, bool> seen;
  if (const auto found = seen.find(target); found != seen.end()) return found->second;
  if (seen.size() >= 256) seen.clear();
  return seen[target] = AnswerView::isOpenable(target);
}

// The inline text, from the cache or (a streaming answer's last block, which is only a prefix) parsed on its own,
// with the anchors of targets we do not open taken out.
StyledText guardedInline(const std::string& text, bool cached) {
  StyledText styled = cached ? *MarkdownCache::inlineText(text) : styledInline(qs(text));
  for (auto& range : styled.formats) {
    if (!range.format.isAnchor() || openable(range.format.anchorHref())) continue;
    range.format.setAnchor(false);
    range.format.clearProperty(QTextFormat::AnchorHref);
    range.format.clearProperty(QTextFormat::TextToolTip);
  }
  return styled;
}

QColor secondary(const QPalette& palette, double alpha = 0.5) {
  QColor c = palette.color(QPalette::Text);
  c.setAlphaF(static_cast<float>(c.alphaF() * alpha));
  return c;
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

QTextCharFormat chatFormat(const AnswerFonts& fonts, const QPalette& palette, bool dim) {
  QTextCharFormat f;
  f.setFont(AnswerView::familyFont(fonts.chatFamily, fonts.chatSize, false));
  f.setForeground(dim ? secondary(palette) : palette.color(QPalette::Text));
  return f;
}

QTextCharFormat codeFormat(const AnswerFonts& fonts, const QPalette& palette, bool dim) {
  QTextCharFormat f = chatFormat(fonts, palette, dim);
  f.setFont(AnswerView::familyFont(fonts.terminalFamily, fonts.terminalSize, true));
  return f;
}

// A code panel's header: its language, small and secondary.
QTextCharFormat captionFormat(const AnswerFonts& fonts, const QPalette& palette) {
  QTextCharFormat f = chatFormat(fonts, palette, false);
  f.setFont(AnswerView::familyFont(fonts.chatFamily, std::max(1.0, fonts.chatSize - 2), false));
  f.setForeground(secondary(palette));
  return f;
}

// A paragraph of code: the panel's padding beside every line, above the first and below the last.
QTextBlockFormat codeLine(bool first, bool last) {
  QTextBlockFormat format;
  format.setLeftMargin(AnswerView::kCodePadding);
  format.setRightMargin(AnswerView::kCodePadding);
  format.setTopMargin(first ? AnswerView::kCodePadding : 0);
  format.setBottomMargin(last ? AnswerView::kCodePadding : 0);
  return format;
}

// Appends code at `at`, in the code's last paragraph (`first` when that is also its first line). Each line is a
// paragraph of its own, so that a growing fence lays out only its last line again.
void appendCode(QTextCursor& at, std::string_view code, bool first, const QTextCharFormat& mono) {
  for (std::size_t start = 0;;) {
    const std::size_t end = code.find('\n', start);
    const std::string_view line = code.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty()) at.insertText(qs(line), mono);
    if (end == std::string_view::npos) return;
    at.setBlockFormat(codeLine(first, false));
    first = false;
    at.insertBlock(codeLine(false, true), mono);
    start = end + 1;
  }
}

// How many leading characters two styled texts share, in text and in style.
qsizetype agreeing(const StyledText& a, const StyledText& b) {
  const qsizetype most = std::min(a.text.size(), b.text.size());
  qsizetype same = 0;
  while (same < most && a.text[same] == b.text[same]) ++same;
  const qsizetype ranges = std::min(a.formats.size(), b.formats.size());
  for (qsizetype k = 0; k < ranges; ++k) {
    const auto& x = a.formats[k];
    const auto& y = b.formats[k];
    if (x.start >= same && y.start >= same) return same;
    if (x.start != y.start || !(x.format == y.format)) return std::min<qsizetype>({x.start, y.start, same});
    if (x.length != y.length) return std::min<qsizetype>(x.start + std::min(x.length, y.length), same);
  }
  if (a.formats.size() > ranges) same = std::min<qsizetype>(same, a.formats[ranges].start);
  if (b.formats.size() > ranges) same = std::min<qsizetype>(same, b.formats[ranges].start);
  return same;
}

// Where the run of one drawn format that holds character `at - 1` of `styled` begins, if it also holds `at`;
// else `at`.
qsizetype runStart(const StyledText& styled, qsizetype at, const QTextCharFormat& base, const QPalette& palette) {
  // The text as pieces each drawn in one format: the ranges and the plain gaps between them.
  struct Piece {
    qsizetype start;
    qsizetype end;
    const QTextCharFormat* style;  // none: plain
  };
  std::vector<Piece> pieces;
  qsizetype end = 0;
  for (const auto& range : styled.formats) {
    if (range.start > end) pieces.push_back({end, range.start, nullptr});
    if (range.length > 0) pieces.push_back({range.start, range.start + range.length, &range.format});
    end = std::max<qsizetype>(end, range.start + range.length);
  }
  if (styled.text.size() > end) pieces.push_back({end, styled.text.size(), nullptr});
  const auto drawn = [&](const Piece& piece) {
    return piece.style ? drawnFormat(base, *piece.style, palette) : base;
  };
  std::size_t k = 0;
  while (k < pieces.size() && pieces[k].end < at) ++k;
  if (k == pieces.size()) return at;
  const QTextCharFormat format = drawn(pieces[k]);
  if (pieces[k].end == at && (k + 1 == pieces.size() || !(drawn(pieces[k + 1]) == format))) return at;
  while (k > 0 && pieces[k - 1].end == pieces[k].start && drawn(pieces[k - 1]) == format) --k;
  return pieces[k].start;
}

// Characters that QTextCursor::insertText turns into paragraph or frame breaks.
bool hasBreaks(QStringView text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u'\r' || u == u'\n' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1) return true;
  }
  return false;
}

// Draws blocks at a cursor, each spaced from the one before. `reuse` says the cursor's paragraph is empty and
// takes the next block (the first of a document or frame, the one after a frame).
class Renderer {
 public:
  Renderer(QTextCursor cursor, const AnswerFonts& fonts, const QPalette& palette, double width, bool reuse,
           bool first, bool cached)
      : cursor_(std::move(cursor)), fonts_(fonts), palette_(palette), maxIndent_(std::max(0.0, width / 3)),
        reuse_(reuse), first_(first), cached_(cached) {}

  // Draws one block at `indent`; gives the frame it made, if any.
  QTextFrame* block(const MarkdownBlock& block, double indent, bool dim) {
    QTextFrame* frame = nullptr;
    std::visit(
        [&](const auto& b) {
          using T = std::decay_t<decltype(b)>;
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

  bool reuse() const { return reuse_; }
  void listItems(const MarkdownBlock::List& items, std::size_t from) { list(items, 0, false, from); }

  // The last paragraph's, heading's or list item's inline text drawn: where it starts, what it shows, and the
  // format under its styles.
  const AnswerInline& lastInline() const { return last_; }

 private:
  void inlineText(const std::string& text, const QTextCharFormat& base) {
    last_ = {cursor_.position(), guardedInline(text, cached_), base, false};
    insertStyled(cursor_, last_.shown, base, palette_);
    last_.appended = !last_.shown.text.isEmpty();
  }

  void newBlock(QTextBlockFormat format, const QTextCharFormat& chars) {
    if (!first_) format.setTopMargin(format.topMargin() + AnswerView::kBlockSpacing);
    first_ = false;
    if (reuse_) {
      cursor_.setBlockFormat(format);
      cursor_.setBlockCharFormat(chars);
      reuse_ = false;
      return;
    }
    cursor_.insertBlock(format, chars);
  }

  // A frame at the cursor, spaced like a block; the cursor goes into its first paragraph.
  QTextFrame* newFrame(QTextFrameFormat format, FrameKind kind) {
    if (!first_) format.setTopMargin(AnswerView::kBlockSpacing);
    first_ = false;
    format.setProperty(kFrameKind, static_cast<int>(kind));
    format.setBorder(0);
    format.setPadding(0);
    QTextFrame* frame = cursor_.insertFrame(format);
    reuse_ = true;
    return frame;
  }

  // Puts the cursor after `frame`, in the empty paragraph that follows it.
  void leave(QTextFrame* frame) {
    cursor_.setPosition(frame->lastPosition() + 1);
    reuse_ = true;
  }

  // The left margin, inside the current frame, of something at `indent` from the answer's edge.
  double margin(double indent) const { return std::min(indent, maxIndent_) - std::min(frameIndent_, maxIndent_); }

  // The items from `from` on; items after the first are 3 px apart.
  void list(const MarkdownBlock::List& list, double indent, bool dim, std::size_t from = 0) {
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
      format.setTextIndent(-hang);
      if (!firstItem) format.setTopMargin(3 - AnswerView::kBlockSpacing);
      firstItem = false;
      newBlock(format, chars);
      cursor_.insertText(shown, marker);
      inlineText(item.text, chars);
    }
  }

  QTextFrame* quote(const MarkdownBlock::Quote& quote, double indent) {
    QTextFrameFormat format;
    format.setLeftMargin(margin(indent + AnswerView::kQuoteIndent));
    QTextFrame* frame = newFrame(format, FrameKind::quote);
    Renderer inner(cursor_, fonts_, palette_, maxIndent_ * 3, true, true, cached_);
    inner.maxIndent_ = maxIndent_;
    inner.frameIndent_ = indent + AnswerView::kQuoteIndent;
    for (const auto& block : quote.blocks) inner.block(block, indent + AnswerView::kQuoteIndent, true);
    leave(frame);
    return frame;
  }

  QTextFrame* code(const MarkdownCode& code, double indent, bool dim) {
    QTextFrameFormat format;
    format.setLeftMargin(margin(indent));
    QTextFrame* frame = newFrame(format, FrameKind::code);
    QTextBlockFormat header;
    header.setLeftMargin(AnswerView::kCodePadding);
    header.setRightMargin(AnswerView::kCodePadding);
    header.setTopMargin(6);
    header.setBottomMargin(6);
    const QTextCharFormat caption = captionFormat(fonts_, palette_);
    cursor_.setBlockFormat(header);
    cursor_.setBlockCharFormat(caption);
    cursor_.insertText(qs(code.language), caption);
    const QTextCharFormat mono = codeFormat(fonts_, palette_, dim);
    cursor_.insertBlock(codeLine(true, true), mono);
    appendCode(cursor_, code.code, true, mono);
    leave(frame);
    return frame;
  }

  QTextFrame* table(const MarkdownTable& table, double indent, bool dim) {
    QTextTableFormat format;
    format.setLeftMargin(margin(indent));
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
    QTextTable* grid = cursor_.insertTable(rows, columns, format);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        const auto column = static_cast<std::size_t>(c);
        const auto& text = r == 0 ? table.header[column] : table.rows[static_cast<std::size_t>(r - 1)][column];
        const auto align = column < table.align.size() ? table.align[column] : MarkdownTable::Align::leading;
        QTextTableCell cell = grid->cellAt(r, c);
        QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
        cellFormat.setLeftPadding(8);
        cellFormat.setRightPadding(8);
        cellFormat.setTopPadding(4);
        cellFormat.setBottomPadding(4);
        if (r == 0) cellFormat.setBackground(secondary(palette_, 0.12));
        if (r > 0) {
          cellFormat.setTopBorder(1);
          cellFormat.setTopBorderStyle(QTextFrameFormat::BorderStyle_Solid);
          cellFormat.setTopBorderBrush(secondary(palette_, 0.3));
        }
        cell.setFormat(cellFormat);
        QTextCursor at = cell.firstCursorPosition();
        QTextBlockFormat block;
        block.setAlignment(alignmentOf(align));
        at.setBlockFormat(block);
        QTextCharFormat chars = chatFormat(fonts_, palette_, dim);
        if (r == 0) chars.setFontWeight(QFont::DemiBold);
        insertStyled(at, guardedInline(text, cached_), chars, palette_);
      }
    }
    leave(grid);
    return grid;
  }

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

}  // namespace

AnswerView::AnswerView(AnswerServices services, QWidget* parent) : DocText(parent), services_(services) {
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (isOpenable(url.toString())) services_.opener.openUrl(url);
  });
}

bool AnswerView::isOpenable(const QString& target) {
  const QString scheme = QUrl(target).scheme().toLower();
  return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}

QFont AnswerView::familyFont(const QString& family, double pixels, bool fixed) {
  QFont font = fixed ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
  if (!family.isEmpty() && QFontDatabase::hasFamily(family)) font = QFont(family);
  // Points of the design are device-independent pixels; a document keeps fractional sizes only in points.
  font.setPointSizeF(pixels * 72.0 / 96.0);
  return font;
}

QToolButton* AnswerView::copyButton(std::size_t block) const {
  const auto found = copies_.find(block);
  return found == copies_.end() ? nullptr : found->second.button.data();
}

void AnswerView::setAnswer(std::string_view text, bool streaming) {
  streaming_ = streaming;
  if (streaming) {
    const auto& blocks = stream_.update(text);
    present(blocks, false, streamed_ ? stream_.keptBlocks() : 0);
  } else {
    present(*MarkdownCache::blocks(text, false), false);
  }
  streamed_ = streaming;
}

void AnswerView::clearAnswer() {
  resets_.clear();
  copied_.clear();
  for (auto& [index, copy] : copies_) delete copy.button;
  copies_.clear();
  stream_ = MarkdownStreamSplit{};
  streamed_ = false;
  if (blocks_.empty() && drawn_.empty()) return;
  blocks_.clear();
  drawn_.clear();
  document()->clear();
}

void AnswerView::setFonts(const AnswerFonts& fonts) {
  if (fonts == fonts_) return;
  fonts_ = fonts;
  const auto blocks = blocks_;
  present(blocks, true);
}

void AnswerView::resizeEvent(QResizeEvent* event) {
  DocText::resizeEvent(event);
  // The indentation clamp follows the width.
  if (width() / 3 != renderedWidth_ / 3) {
    const auto blocks = blocks_;
    present(blocks, true);
  }
  placeButtons();
}

void AnswerView::changeEvent(QEvent* event) {
  DocText::changeEvent(event);
  // Colours are in the document's formats: a new palette (the appearance changed) draws the blocks again.
  if (event->type() == QEvent::PaletteChange && !blocks_.empty()) {
    const auto blocks = blocks_;
    present(blocks, true);
  }
}

bool AnswerView::patchInline(AnswerInline& drawn, const std::string& text) {
  const int end = document()->characterCount() - 1;
  if (drawn.start < 0 || end != drawn.start + drawn.shown.text.size()) return false;
  StyledText now = guardedInline(text, !streaming_);
  qsizetype from = agreeing(drawn.shown, now);
  // A document joins neighbouring characters of one format into one fragment only while they were inserted one
  // after the other: unless the new text just goes on from the last insertion, the run the change falls in is
  // drawn again whole, so that its fragments stay as a whole drawing makes them.
  const bool goesOn = from == drawn.shown.text.size() && drawn.appended;
  if (from > 0 && from < now.text.size() && !goesOn) from = runStart(now, from, drawn.base, palette());
  if (hasBreaks(QStringView(now.text).sliced(from))) return false;
  QTextCursor at(document());
  at.setPosition(drawn.start + static_cast<int>(from));
  if (at.position() < end) {
    at.setPosition(end, QTextCursor::KeepAnchor);
    at.removeSelectedText();
  }
  qsizetype done = from;
  const auto insert = [&](qsizetype upTo, const QTextCharFormat& format) {
    if (upTo > done) at.insertText(now.text.sliced(done, upTo - done), format);
    done = std::max(done, upTo);
  };
  for (const auto& range : now.formats) {
    if (range.start + range.length <= from) continue;
    insert(range.start, drawn.base);
    insert(range.start + range.length, drawnFormat(drawn.base, range.format, palette()));
  }
  insert(now.text.size(), drawn.base);
  inserted_ += now.text.size() - from;
  drawn.appended = from < now.text.size();
  drawn.shown = std::move(now);
  return true;
}

bool AnswerView::grow(std::size_t index, const MarkdownBlock& now) {
  const MarkdownBlock& old = blocks_[index];
  Drawn& drawn = drawn_[index];
  if (const auto* text = std::get_if<MarkdownBlock::Text>(&now.value)) {
    return std::holds_alternative<MarkdownBlock::Text>(old.value) && patchInline(drawn.last, text->text);
  }
  if (const auto* heading = std::get_if<MarkdownBlock::Heading>(&now.value)) {
    const auto* before = std::get_if<MarkdownBlock::Heading>(&old.value);
    return before && before->level == heading->level && patchInline(drawn.last, heading->text);
  }
  if (const auto* list = std::get_if<MarkdownBlock::List>(&now.value)) {
    // A list grows by its last item's text or by new items after it.
    const auto* before = std::get_if<MarkdownBlock::List>(&old.value);
    if (!before || before->items.empty() || list->items.size() < before->items.size()) return false;
    const std::size_t last = before->items.size() - 1;
    for (std::size_t i = 0; i < last; ++i) {
      if (!(list->items[i] == before->items[i])) return false;
    }
    const MarkdownListItem& was = before->items[last];
    const MarkdownListItem& is = list->items[last];
    if (was.depth != is.depth || was.marker != is.marker) return false;
    if (!(was.text == is.text) && !patchInline(drawn.last, is.text)) return false;
    if (list->items.size() > before->items.size()) {
      const qsizetype kept = document()->characterCount();
      QTextCursor end(document());
      end.movePosition(QTextCursor::End);
      Renderer renderer(end, fonts_, palette(), width(), false, false, !streaming_);
      renderer.listItems(*list, before->items.size());
      drawn.last = renderer.lastInline();
      inserted_ += document()->characterCount() - kept;
    }
    return true;
  }
  if (const auto* code = std::get_if<MarkdownCode>(&now.value)) {
    const auto* before = std::get_if<MarkdownCode>(&old.value);
    QTextFrame* frame = drawn.frame;
    if (!before || !frame) return false;
    const qsizetype kept = document()->characterCount();
    const QTextBlock header = document()->findBlock(frame->firstPosition());
    QTextCursor at(document());
    if (before->language != code->language) {
      at.setPosition(header.position());
      at.setPosition(header.position() + header.length() - 1, QTextCursor::KeepAnchor);
      at.insertText(qs(code->language), captionFormat(fonts_, palette()));
      drawn.codeAppended = false;
    }
    // The code from the start of the line where old and new part; the same line goes on in place when the
    // last change was its own.
    std::size_t same = 0;
    const std::size_t most = std::min(before->code.size(), code->code.size());
    while (same < most && before->code[same] == code->code[same]) ++same;
    while (same > 0 && same < code->code.size() && (static_cast<unsigned char>(code->code[same]) & 0xC0) == 0x80) {
      --same;
    }
    const std::string_view kept_code = std::string_view(code->code).substr(0, same);
    const std::size_t lineStart = kept_code.rfind('\n') == std::string_view::npos ? 0 : kept_code.rfind('\n') + 1;
    if (same == before->code.size() && same < code->code.size() && drawn.codeAppended) {
      at.setPosition(frame->lastPosition());
    } else {
      same = lineStart;
      at.setPosition(header.position() + header.length() + static_cast<int>(qs(kept_code.substr(0, same)).size()));
      at.setPosition(frame->lastPosition(), QTextCursor::KeepAnchor);
      if (at.hasSelection()) at.removeSelectedText();
      at.setBlockFormat(codeLine(same == 0, true));
    }
    const std::string_view added = std::string_view(code->code).substr(same);
    appendCode(at, added, kept_code.substr(0, same).find('\n') == std::string_view::npos, drawn.codeChars);
    if (!added.empty()) drawn.codeAppended = added.back() != '\n';
    inserted_ += document()->characterCount() - kept;
    if (auto found = copies_.find(index); found != copies_.end()) found->second.code = code->code;
    return true;
  }
  return false;
}

void AnswerView::present(const std::vector<MarkdownBlock>& blocks, bool whole, std::size_t same) {
  inserted_ = 0;
  std::size_t from = 0;
  if (!whole) {
    from = std::min({same, blocks.size(), blocks_.size()});
    while (from < blocks.size() && from < blocks_.size() && blocks[from] == blocks_[from]) ++from;
    if (from == blocks.size() && from == blocks_.size()) return;
    if (from + 1 == blocks.size() && from + 1 == blocks_.size()) {
      // One change, laid out once.
      QTextCursor edit(document());
      edit.beginEditBlock();
      const bool grown = grow(from, blocks[from]);
      edit.endEditBlock();
      if (grown) {
        blocks_[from] = blocks[from];
        placeButtons(from);
        return;
      }
    }
  }
  renderedWidth_ = width();
  // Everything from the first changed block on goes, then is drawn again.
  for (auto it = copies_.lower_bound(from); it != copies_.end(); it = copies_.erase(it)) delete it->second.button;
  bool reuse = true;
  if (from == 0) {
    // Nothing drawn (a row just given another answer): the document is already empty.
    if (!drawn_.empty()) document()->clear();
    drawn_.clear();
  } else {
    if (from < drawn_.size()) {
      QTextCursor cut(document());
      cut.setPosition(drawn_[from].start);
      cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
      cut.removeSelectedText();
    }
    reuse = drawn_[from - 1].endsInFrame;
    drawn_.resize(from);
    drawn_.back().last = {};  // only the last block is patched
  }
  const qsizetype kept = document()->characterCount();
  QTextCursor edit(document());
  edit.beginEditBlock();
  for (std::size_t k = from; k < blocks.size(); ++k) {
    QTextCursor at(document());
    at.movePosition(QTextCursor::End);
    Drawn drawn{at.position(), false, nullptr, {}, false, {}};
    // A streaming answer's last block is a prefix, not worth a place in the cache.
    const bool last = k + 1 == blocks.size();
    Renderer renderer(at, fonts_, palette(), width(), reuse, k == 0, !(streaming_ && last));
    drawn.frame = renderer.block(blocks[k], 0, false);
    drawn.endsInFrame = drawn.frame != nullptr;
    if (last) {
      drawn.last = renderer.lastInline();
      // A code panel's last line was the last text inserted.
      const auto* code = std::get_if<MarkdownCode>(&blocks[k].value);
      drawn.codeAppended = code && !code->code.empty() && code->code.back() != '\n';
      if (code) drawn.codeChars = codeFormat(fonts_, palette(), false);
    }
    reuse = drawn.endsInFrame;
    if (const auto* code = std::get_if<MarkdownCode>(&blocks[k].value)) {
      auto* button = new QToolButton(viewport());
      button->setAutoRaise(true);
      button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      button->setToolTip(QString::fromUtf8(chat_texts::kCopyTip));
      button->setCursor(Qt::PointingHandCursor);
      button->setIconSize(QSize(12, 12));
      button->setFont(familyFont(fonts_.chatFamily, std::max(1.0, fonts_.chatSize - 2), false));
      connect(button, &QToolButton::clicked, this, [this, k] { copy(k); });
      copies_[k] = {button, code->code};
      setCopied(k, copied_[k]);
      button->show();
    }
    drawn_.push_back(std::move(drawn));
    ++revisions_;
  }
  edit.endEditBlock();
  inserted_ = document()->characterCount() - kept;
  blocks_.resize(from);
  blocks_.insert(blocks_.end(), blocks.begin() + static_cast<std::ptrdiff_t>(from), blocks.end());
  placeButtons(from);
}

void AnswerView::setCopied(std::size_t block, bool copied) {
  copied_[block] = copied;
  const auto found = copies_.find(block);
  if (found == copies_.end() || !found->second.button) return;
  QToolButton* button = found->second.button;
  button->setText(QString::fromUtf8(copied ? chat_texts::kCopied : chat_texts::kCopy));
  button->setIcon(services_.icons.icon(copied ? "checkmark" : "doc.on.doc", secondary(palette())));
  button->adjustSize();
  placeButtons();
}

void AnswerView::copy(std::size_t block) {
  const auto found = copies_.find(block);
  if (found == copies_.end()) return;
  QGuiApplication::clipboard()->setText(qs(found->second.code));
  setCopied(block, true);
  // Every click has its own reset; the first to end turns the label back.
  std::erase_if(resets_, [](const MainTimer& t) { return !t.active(); });
  resets_.push_back(services_.timers.after(kCopiedFor, this, [this, block] { setCopied(block, false); }));
}

void AnswerView::placeButtons(std::size_t from) {
  if (copies_.lower_bound(from) == copies_.end()) return;
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  layout->documentSize();
  for (auto it = copies_.lower_bound(from); it != copies_.end(); ++it) {
    auto& [index, copy] = *it;
    if (!copy.button || index >= drawn_.size() || !drawn_[index].frame) continue;
    QTextFrame* frame = drawn_[index].frame;
    const QRectF box = layout->frameBoundingRect(frame);
    const QRectF header = layout->blockBoundingRect(document()->findBlock(frame->firstPosition()));
    const QSize size = copy.button->sizeHint();
    copy.button->resize(size);
    copy.button->move(static_cast<int>(box.right() - kCodePadding - size.width()),
                      static_cast<int>(box.top() + header.height() / 2 - size.height() / 2.0));
  }
}

void AnswerView::paintEvent(QPaintEvent* event) {
  DocText::paintEvent(event);
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  const auto paintFrames = [&](auto&& self, QTextFrame* parent) -> void {
    for (QTextFrame* frame : parent->childFrames()) {
      const auto kind = static_cast<FrameKind>(frame->frameFormat().intProperty(kFrameKind));
      const QRectF box = layout->frameBoundingRect(frame).adjusted(0.5, 0.5, -0.5, -0.5);
      if (kind == FrameKind::code) {
        QPainterPath panel;
        panel.addRoundedRect(box, 6, 6);
        painter.fillPath(panel, secondary(palette(), 0.08));
        painter.setPen(QPen(secondary(palette(), 0.2), 1));
        painter.drawPath(panel);
        const QRectF header = layout->blockBoundingRect(document()->findBlock(frame->firstPosition()));
        const double y = box.top() + header.height();
        painter.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
      } else if (kind == FrameKind::quote) {
        painter.fillRect(QRectF(box.left(), box.top(), 3, box.height()), secondary(palette(), 0.4));
      } else if (auto* table = qobject_cast<QTextTable*>(frame); table && kind == FrameKind::table) {
        // The grid's outer edge: its first and last cells' paragraphs widened by the cell padding.
        const QRectF first = layout->blockBoundingRect(table->cellAt(0, 0).firstCursorPosition().block());
        const QRectF last = layout->blockBoundingRect(
            table->cellAt(table->rows() - 1, table->columns() - 1).lastCursorPosition().block());
        const QRectF grid = QRectF(first.topLeft(), last.bottomRight()).adjusted(-8, -4, 8, 4);
        painter.setPen(QPen(secondary(palette(), 0.3), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(grid.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
      }
      self(self, frame);
    }
  };
  paintFrames(paintFrames, document()->rootFrame());
}

}  // namespace quv::app
