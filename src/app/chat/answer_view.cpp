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

#include "app/chat/chat_view_texts.h"
#include "app/chat/markdown_cache.h"
#include "core/transcript/markdown_lines.h"

namespace quv::app {

namespace {

// What a frame of the answer is, for painting.
constexpr int kFrameKind = QTextFormat::UserProperty + 1;
enum class FrameKind { none, code, quote, table };

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The cached inline text with the anchors of targets we do not open taken out.
StyledText guardedInline(const std::string& text) {
  StyledText styled = *MarkdownCache::inlineText(text);
  for (auto& range : styled.formats) {
    if (!range.format.isAnchor() || AnswerView::isOpenable(range.format.anchorHref())) continue;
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

QString codeText(const std::string& code) {
  QString text = qs(code);
  text.replace(u'\n', QChar(QChar::LineSeparator));
  return text;
}

// Whether `now` is `old` with more text after it and the same styles over the old text: the last old range may
// go on into the new text.
bool extendsStyled(const StyledText& old, const StyledText& now) {
  const qsizetype end = old.text.size();
  if (!now.text.startsWith(old.text)) return false;
  qsizetype k = 0;
  for (const auto& range : now.formats) {
    if (range.start >= end) break;
    if (k >= old.formats.size()) return false;
    const auto& before = old.formats[k++];
    const bool sameEnd = before.length == range.length || (before.start + before.length == end);
    if (before.start != range.start || before.format != range.format || !sameEnd) return false;
  }
  return k == old.formats.size();
}

// The part of `styled` from `from` on.
StyledText tail(const StyledText& styled, qsizetype from) {
  StyledText out{styled.text.mid(from), {}};
  for (const auto& range : styled.formats) {
    const qsizetype start = std::max<qsizetype>(range.start, from);
    const qsizetype end = range.start + range.length;
    if (end <= start) continue;
    out.formats.append({static_cast<int>(start - from), static_cast<int>(end - start), range.format});
  }
  return out;
}

// Draws blocks at a cursor, each spaced from the one before. `reuse` says the cursor's paragraph is empty and
// takes the next block (the first of a document or frame, the one after a frame).
class Renderer {
 public:
  Renderer(QTextCursor cursor, const AnswerFonts& fonts, const QPalette& palette, double width, bool reuse,
           bool first)
      : cursor_(std::move(cursor)), fonts_(fonts), palette_(palette), maxIndent_(std::max(0.0, width / 3)),
        reuse_(reuse), first_(first) {}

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
            insertStyled(cursor_, guardedInline(b.text), chars, palette_);
          } else if constexpr (std::is_same_v<T, MarkdownBlock::Heading>) {
            QTextCharFormat chars = chatFormat(fonts_, palette_, dim);
            chars.setFont(AnswerView::familyFont(fonts_.chatFamily,
                                                 fonts_.chatSize * markdown_blocks::headingScale(b.level), false));
            chars.setFontWeight(QFont::Bold);
            if (b.level < 3) format.setTopMargin(AnswerView::kHeadingSpace);
            newBlock(format, chars);
            insertStyled(cursor_, guardedInline(b.text), chars, palette_);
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

 private:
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
      insertStyled(cursor_, guardedInline(item.text), chars, palette_);
    }
  }

  QTextFrame* quote(const MarkdownBlock::Quote& quote, double indent) {
    QTextFrameFormat format;
    format.setLeftMargin(margin(indent + AnswerView::kQuoteIndent));
    QTextFrame* frame = newFrame(format, FrameKind::quote);
    Renderer inner(cursor_, fonts_, palette_, maxIndent_ * 3, true, true);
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
    QTextCharFormat caption = chatFormat(fonts_, palette_, dim);
    caption.setFont(AnswerView::familyFont(fonts_.chatFamily, std::max(1.0, fonts_.chatSize - 2), false));
    caption.setForeground(secondary(palette_));
    cursor_.setBlockFormat(header);
    cursor_.setBlockCharFormat(caption);
    cursor_.insertText(qs(code.language), caption);
    QTextBlockFormat body;
    body.setLeftMargin(AnswerView::kCodePadding);
    body.setRightMargin(AnswerView::kCodePadding);
    body.setTopMargin(AnswerView::kCodePadding);
    body.setBottomMargin(AnswerView::kCodePadding);
    const QTextCharFormat mono = codeFormat(fonts_, palette_, dim);
    cursor_.insertBlock(body, mono);
    cursor_.insertText(codeText(code.code), mono);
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
        insertStyled(at, guardedInline(text), chars, palette_);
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

bool AnswerView::grow(std::size_t index, const MarkdownBlock& now) {
  const MarkdownBlock& old = blocks_[index];
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  if (const auto* text = std::get_if<MarkdownBlock::Text>(&now.value)) {
    const auto* before = std::get_if<MarkdownBlock::Text>(&old.value);
    if (!before) return false;
    const StyledText oldStyled = guardedInline(before->text);
    const StyledText newStyled = guardedInline(text->text);
    if (!extendsStyled(oldStyled, newStyled)) return false;
    const StyledText added = tail(newStyled, oldStyled.text.size());
    insertStyled(end, added, chatFormat(fonts_, palette(), false), palette());
    inserted_ += added.text.size();
    return true;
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
    const StyledText oldStyled = guardedInline(was.text);
    const StyledText newStyled = guardedInline(is.text);
    if (!extendsStyled(oldStyled, newStyled)) return false;
    const qsizetype kept = document()->characterCount();
    insertStyled(end, tail(newStyled, oldStyled.text.size()), chatFormat(fonts_, palette(), false), palette());
    if (list->items.size() > before->items.size()) {
      end.movePosition(QTextCursor::End);
      Renderer(end, fonts_, palette(), width(), false, false).listItems(*list, before->items.size());
    }
    inserted_ += document()->characterCount() - kept;
    return true;
  }
  if (const auto* code = std::get_if<MarkdownCode>(&now.value)) {
    const auto* before = std::get_if<MarkdownCode>(&old.value);
    QTextFrame* frame = drawn_[index].frame;
    if (!before || !frame || before->language != code->language || !code->code.starts_with(before->code)) {
      return false;
    }
    const QString added = codeText(code->code.substr(before->code.size()));
    QTextCursor at(document());
    at.setPosition(frame->lastPosition());
    at.insertText(added, codeFormat(fonts_, palette(), false));
    inserted_ += added.size();
    if (auto found = copies_.find(index); found != copies_.end()) found->second.code = qs(code->code);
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
    if (from + 1 == blocks.size() && from + 1 == blocks_.size() && grow(from, blocks[from])) {
      blocks_[from] = blocks[from];
      placeButtons(from);
      return;
    }
  }
  renderedWidth_ = width();
  // Everything from the first changed block on goes, then is drawn again.
  for (auto it = copies_.lower_bound(from); it != copies_.end(); it = copies_.erase(it)) delete it->second.button;
  bool reuse = true;
  if (from == 0) {
    document()->clear();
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
  }
  const qsizetype kept = document()->characterCount();
  for (std::size_t k = from; k < blocks.size(); ++k) {
    QTextCursor at(document());
    at.movePosition(QTextCursor::End);
    Drawn drawn{at.position(), false, nullptr};
    Renderer renderer(at, fonts_, palette(), width(), reuse, k == 0);
    drawn.frame = renderer.block(blocks[k], 0, false);
    drawn.endsInFrame = drawn.frame != nullptr;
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
      copies_[k] = {button, qs(code->code)};
      setCopied(k, copied_[k]);
      button->show();
    }
    drawn_.push_back(drawn);
    ++revisions_;
  }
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
  QGuiApplication::clipboard()->setText(found->second.code);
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
