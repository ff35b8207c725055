#include "app/chat/answer_view.h"

#include <QtCore/QUrl>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QClipboard>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextTable>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/chat/answer_renderer.h"
#include "app/chat/chat_view_texts.h"
#include "app/chat/markdown_cache.h"
#include "app/platform/fonts.h"

namespace quv::app {

using namespace answer_render;

namespace {

// How many leading characters two styled texts share, in text and in style.
qsizetype agreeing(const StyledText& a, const StyledText& b) {
  const qsizetype most = std::min(a.text.size(), b.text.size());
  const QChar* x = a.text.constData();
  const QChar* y = b.text.constData();
  qsizetype same = 0;
  while (same + 16 <= most && std::memcmp(x + same, y + same, 16 * sizeof(QChar)) == 0) same += 16;
  while (same < most && x[same] == y[same]) ++same;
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

// How many leading bytes two texts share.
std::size_t sharedPrefix(std::string_view a, std::string_view b) {
  const std::size_t most = std::min(a.size(), b.size());
  std::size_t same = 0;
  while (same + 64 <= most && std::memcmp(a.data() + same, b.data() + same, 64) == 0) same += 64;
  while (same < most && a[same] == b[same]) ++same;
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

}  // namespace

AnswerView::AnswerView(AnswerServices services, QWidget* parent)
    : DocText(parent), services_(services), growing_(guarded) {
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (isOpenable(url.toString())) services_.opener.openUrl(url);
  });
}

bool AnswerView::isOpenable(const QString& target) {
  const QString scheme = QUrl(target).scheme().toLower();
  return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}

QFont AnswerView::familyFont(const QString& family, double pixels, bool fixed) {
  QFont font;
  if (fixed) {
    // The terminal's face and fallbacks, so that code with Korean in it keeps its columns.
    font.setFamilies(Fonts::fixedFamilies(family));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setKerning(false);
  } else if (!family.isEmpty() && QFontDatabase::hasFamily(family)) {
    font = QFont(family);
  }
  // Points of the design are device-independent pixels; a document keeps fractional sizes only in points.
  font.setPointSizeF(pixels * 72.0 / 96.0);
  return font;
}

QToolButton* AnswerView::copyButton(std::size_t block) const {
  const auto found = copies_.find(block);
  return found == copies_.end() ? nullptr : found->second.data();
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

void AnswerView::appendAnswer(std::string_view more) {
  if (!streamed_) stream_ = MarkdownStreamSplit{};
  streaming_ = true;
  const auto& blocks = stream_.append(more);
  present(blocks, false, streamed_ ? stream_.keptBlocks() : 0);
  streamed_ = true;
}

void AnswerView::clearAnswer(bool redrawn) {
  resets_.clear();
  copied_.clear();
  for (auto& [index, button] : copies_) delete button;
  copies_.clear();
  stream_ = MarkdownStreamSplit{};
  growing_ = GrowingInline{guarded};
  streamed_ = false;
  if (blocks_.empty() && drawn_.empty() && !stale_) return;
  blocks_.clear();
  drawn_.clear();
  // A document that keeps taking other answers is cleared now and then all the same, so that the formats
  // it collects do not pile up.
  if (redrawn && ++replaced_ < kReplacedBeforeClear) {
    stale_ = true;
    return;
  }
  replaced_ = 0;
  stale_ = false;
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
  if (drawn.start < 0) return false;
  const QTextBlock paragraph = document()->findBlock(drawn.start);
  const int end = paragraph.position() + paragraph.length() - 1;
  if (end != drawn.start + drawn.shown.text.size()) return false;
  StyledText now = streaming_ ? growing_.update(qs(text)) : guardedInline(text, true);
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

bool AnswerView::growText(const MarkdownBlock& old, const MarkdownBlock& now, Drawn& drawn, bool atEnd) {
  if (const auto* text = std::get_if<MarkdownBlock::Text>(&now.value)) {
    return std::holds_alternative<MarkdownBlock::Text>(old.value) && patchInline(drawn.last, text->text);
  }
  if (const auto* heading = std::get_if<MarkdownBlock::Heading>(&now.value)) {
    const auto* before = std::get_if<MarkdownBlock::Heading>(&old.value);
    return before && before->level == heading->level && patchInline(drawn.last, heading->text);
  }
  if (const auto* quote = std::get_if<MarkdownBlock::Quote>(&now.value)) {
    // A quote grows by its last block's text.
    const auto* before = std::get_if<MarkdownBlock::Quote>(&old.value);
    if (!before || before->blocks.size() != quote->blocks.size() || quote->blocks.empty()) return false;
    for (std::size_t i = 0; i + 1 < quote->blocks.size(); ++i) {
      if (!(quote->blocks[i] == before->blocks[i])) return false;
    }
    return growText(before->blocks.back(), quote->blocks.back(), drawn, false);
  }
  if (const auto* list = std::get_if<MarkdownBlock::List>(&now.value)) {
    // A list grows by its last item's text or, at the end of the answer, by new items after it.
    const auto* before = std::get_if<MarkdownBlock::List>(&old.value);
    if (!before || before->items.empty() || list->items.size() < before->items.size()) return false;
    if (!atEnd && list->items.size() != before->items.size()) return false;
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
  return false;
}

bool AnswerView::grow(std::size_t index, const MarkdownBlock& now) {
  const MarkdownBlock& old = blocks_[index];
  Drawn& drawn = drawn_[index];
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
    std::size_t same = sharedPrefix(before->code, code->code);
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
      at.setBlockFormat(codeLine(same == 0));
    }
    const std::string_view added = std::string_view(code->code).substr(same);
    appendCode(at, added, kept_code.substr(0, same).find('\n') == std::string_view::npos, drawn.codeChars);
    if (!added.empty()) drawn.codeAppended = added.back() != '\n';
    inserted_ += document()->characterCount() - kept;
    return true;
  }
  if (const auto* table = std::get_if<MarkdownTable>(&now.value)) {
    // A table grows by its last row's cells and by new rows after it.
    const auto* before = std::get_if<MarkdownTable>(&old.value);
    auto* grid = qobject_cast<QTextTable*>(drawn.frame.data());
    if (!before || !grid || before->header != table->header || before->align != table->align ||
        table->rows.size() < before->rows.size()) {
      return false;
    }
    const std::size_t settled = before->rows.empty() ? 0 : before->rows.size() - 1;
    for (std::size_t r = 0; r < settled; ++r) {
      if (before->rows[r] != table->rows[r]) return false;
    }
    const qsizetype kept = document()->characterCount();
    Renderer renderer(QTextCursor(document()), fonts_, palette(), width(), false, false, !streaming_);
    const int columns = static_cast<int>(table->header.size());
    if (settled < before->rows.size()) {
      const int row = static_cast<int>(settled) + 1;
      for (int c = 0; c < columns; ++c) {
        const auto column = static_cast<std::size_t>(c);
        if (before->rows[settled][column] == table->rows[settled][column]) continue;
        const QTextTableCell cell = grid->cellAt(row, c);
        QTextCursor content = cell.firstCursorPosition();
        content.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        content.removeSelectedText();
        renderer.tableCell(grid, *table, row, c, false);
      }
    }
    if (table->rows.size() > before->rows.size()) {
      const int rows = static_cast<int>(before->rows.size()) + 1;
      grid->appendRows(static_cast<int>(table->rows.size() - before->rows.size()));
      for (int r = rows; r < grid->rows(); ++r) {
        for (int c = 0; c < columns; ++c) renderer.tableCell(grid, *table, r, c, false);
      }
    }
    inserted_ += document()->characterCount() - kept;
    return true;
  }
  return growText(old, now, drawn, true);
}

void AnswerView::present(const std::vector<MarkdownBlock>& blocks, bool whole, std::size_t same) {
  inserted_ = 0;
  std::size_t from = 0;
  if (!whole) {
    from = std::min({same, blocks.size(), blocks_.size()});
    while (from < blocks.size() && from < blocks_.size() && blocks[from] == blocks_[from]) ++from;
    if (from == blocks.size() && from == blocks_.size() && !stale_) return;
    if (from + 1 == blocks_.size() && from < blocks.size() && !stale_) {
      // The last block drawn grows in place when it can, and blocks new after it are drawn; laid out once.
      QTextCursor edit(document());
      edit.beginEditBlock();
      const bool grown = grow(from, blocks[from]);
      if (grown) {
        blocks_[from] = blocks[from];
        if (from + 1 < blocks.size()) redraw(blocks, from + 1);
      }
      edit.endEditBlock();
      if (grown) {
        placeButtons(from);
        return;
      }
    }
  }
  redraw(blocks, from);
  placeButtons(from);
}

void AnswerView::redraw(const std::vector<MarkdownBlock>& blocks, std::size_t from) {
  renderedWidth_ = width();
  // Everything from the first changed block on goes, then is drawn again.
  for (auto it = copies_.lower_bound(from); it != copies_.end(); it = copies_.erase(it)) delete it->second;
  bool reuse = true;
  if (from == 0) {
    // Nothing drawn (a row just given another answer): the document is already empty, or holds the drawing
    // that goes below.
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
    // Only the last block is patched, and the last insertion is no longer this one's.
    drawn_.back().last = {};
    drawn_.back().codeAppended = false;
  }
  QTextCursor edit(document());
  edit.beginEditBlock();
  if (stale_) {
    // The answer shown before goes in the same edit as the new one is drawn: the document is laid out once.
    // Its first paragraph is left as a cleared document's.
    edit.select(QTextCursor::Document);
    edit.removeSelectedText();
    edit.setBlockFormat(QTextBlockFormat());
    edit.setBlockCharFormat(QTextCharFormat());
    stale_ = false;
  }
  const qsizetype kept = document()->characterCount();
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
    if (std::holds_alternative<MarkdownCode>(blocks[k].value)) {
      auto* button = new QToolButton(viewport());
      button->setAutoRaise(true);
      button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      button->setToolTip(QString::fromUtf8(chat_texts::kCopyTip));
      button->setCursor(Qt::PointingHandCursor);
      button->setIconSize(QSize(12, 12));
      button->setFont(familyFont(fonts_.chatFamily, std::max(1.0, fonts_.chatSize - 2), false));
      connect(button, &QToolButton::clicked, this, [this, k] { copy(k); });
      copies_[k] = button;
      setCopied(k, copied_[k]);
      button->show();
    }
    drawn_.push_back(std::move(drawn));
    ++revisions_;
  }
  edit.endEditBlock();
  inserted_ += document()->characterCount() - kept;
  blocks_.resize(from);
  blocks_.insert(blocks_.end(), blocks.begin() + static_cast<std::ptrdiff_t>(from), blocks.end());
}

void AnswerView::setCopied(std::size_t block, bool copied) {
  copied_[block] = copied;
  const auto found = copies_.find(block);
  if (found == copies_.end() || !found->second) return;
  QToolButton* button = found->second;
  button->setText(QString::fromUtf8(copied ? chat_texts::kCopied : chat_texts::kCopy));
  button->setIcon(services_.icons.icon(copied ? "checkmark" : "doc.on.doc", secondary(palette())));
  button->adjustSize();
  // Its new size moves it alone.
  placeButtons(block, block + 1);
}

void AnswerView::copy(std::size_t block) {
  const auto* code = block < blocks_.size() ? std::get_if<MarkdownCode>(&blocks_[block].value) : nullptr;
  if (!code || !copies_.contains(block)) return;
  QGuiApplication::clipboard()->setText(qs(code->code));
  setCopied(block, true);
  // Every click has its own reset; the first to end turns the label back.
  std::erase_if(resets_, [](const MainTimer& t) { return !t.active(); });
  resets_.push_back(services_.timers.after(kCopiedFor, this, [this, block] { setCopied(block, false); }));
}

void AnswerView::placeButtons(std::size_t from, std::size_t to) {
  const auto end = copies_.lower_bound(to);
  if (copies_.lower_bound(from) == end) return;
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  layout->documentSize();
  for (auto it = copies_.lower_bound(from); it != end; ++it) {
    auto& [index, button] = *it;
    if (!button || index >= drawn_.size() || !drawn_[index].frame) continue;
    const CodePanel panel = panelOf(drawn_[index].frame);
    const QSize size = button->sizeHint();
    button->resize(size);
    // Level with the language line.
    button->move(static_cast<int>(panel.edge.right() - kCodePadding - size.width()),
                 static_cast<int>(std::lround(panel.language.center().y() - size.height() / 2.0)));
  }
}

namespace {

// Where a frame's edge is drawn: its box without the margins above and below that space it from the blocks
// around it (the left margin is its indent, which a quote's bar stands in).
QRectF frameEdge(QAbstractTextDocumentLayout* layout, QTextFrame* frame) {
  const QTextFrameFormat format = frame->frameFormat();
  return layout->frameBoundingRect(frame).adjusted(0, format.topMargin(), 0, -format.bottomMargin());
}

}  // namespace

AnswerView::CodePanel AnswerView::panelOf(QTextFrame* frame) const {
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  CodePanel panel;
  panel.edge = frameEdge(layout, frame);
  const QTextBlock header = document()->findBlock(frame->firstPosition());
  panel.language = layout->blockBoundingRect(header);
  panel.rule = panel.language.bottom() + kCodeHeaderGap;
  return panel;
}

void AnswerView::paintEvent(QPaintEvent* event) {
  DocText::paintEvent(event);
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  const auto paintFrames = [&](auto&& self, QTextFrame* parent) -> void {
    for (QTextFrame* frame : parent->childFrames()) {
      const auto kind = static_cast<FrameKind>(frame->frameFormat().intProperty(kFrameKind));
      const QRectF box = frameEdge(layout, frame).adjusted(0.5, 0.5, -0.5, -0.5);
      if (kind == FrameKind::code) {
        const CodePanel drawn = panelOf(frame);
        QPainterPath panel;
        panel.addRoundedRect(box, 6, 6);
        painter.fillPath(panel, secondary(palette(), 0.08));
        painter.setPen(QPen(secondary(palette(), 0.2), 1));
        painter.drawPath(panel);
        const double y = std::floor(drawn.rule) + 0.5;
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
