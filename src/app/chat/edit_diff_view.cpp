/*
 * Turns an EditDiff into a text document with one block per line, and sizes the view to that
 * document. setDiff stores the diff and fill rebuilds everything from it: tab stops for the
 * gutter, block backgrounds for whole lines, character backgrounds for changed stretches. The
 * height then follows from contentHeight, capped by setMaxShown, and both paths call
 * updateGeometry so that the parent layout asks again. The appearance and fonts are kept by
 * reference and must outlive the view.
 */
#include "app/chat/edit_diff_view.h"

#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtGui/QTextBlock>
#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

#include "app/chat/chat_row.h"
#include "app/chat/tool_view_texts.h"
#include "app/platform/appearance.h"
#include "app/platform/fonts.h"
#include "app/style/quv_colors.h"

namespace quv::app {
namespace {

// Passes the length along, since a string_view need not end in a null character.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Context lines get a space rather than nothing, so in the fixed-pitch font their text starts in
// the same column as that of changed lines.
QChar markOf(EditDiff::Kind kind) {
  switch (kind) {
    case EditDiff::Kind::removed: return QLatin1Char('-');
    case EditDiff::Kind::added: return QLatin1Char('+');
    case EditDiff::Kind::context: break;
  }
  return QLatin1Char(' ');
}

}  // namespace

EditDiffView::Tints EditDiffView::tints(const Appearance& appearance) {
  const QColor danger = appearance.resolve(QuvColors::danger);
  const QColor success = appearance.resolve(QuvColors::success);
  // The values are matched to the fields of Tints by position: removed line, removed mark, added
  // line, added mark. Reordering the fields would swap colours without a compile error.
  return Tints{withOpacity(danger, 0.16), withOpacity(danger, 0.38), withOpacity(success, 0.16),
               withOpacity(success, 0.38)};
}

EditDiffView::EditDiffView(const Appearance& appearance, const Fonts& fonts, QWidget* parent)
    : QTextEdit(parent), appearance_(appearance), fonts_(fonts) {
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
  // The vertical policy is Fixed, so a layout gives the view exactly the height of sizeHint; any
  // change to the content or the cap has to call updateGeometry.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The lines span the view (their tints reach its right edge) and never wrap: a longer line is cut.
  setLineWrapMode(QTextEdit::WidgetWidth);
  QTextOption option = document()->defaultTextOption();
  option.setWrapMode(QTextOption::NoWrap);
  document()->setDefaultTextOption(option);
  // Without the document's own margin, kPad is the only inset and the document's height is that of
  // its lines.
  document()->setDocumentMargin(0);
  document()->setUndoRedoEnabled(false);
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
  setFont(fonts_.fixed(TextStyle::caption));
}

// Lines without a number are skipped, so numbers 8, 9 and 120 give 3, and a diff with no numbers
// gives 0, which makes fill leave the gutter out.
int EditDiffView::digits(const EditDiff& diff) {
  std::optional<std::int64_t> largest;
  for (const EditDiff::Line& line : diff.lines) {
    if (line.number && (!largest || *line.number > *largest)) largest = line.number;
  }
  if (!largest) return 0;
  return static_cast<int>(std::to_string(*largest).size());
}

QString EditDiffView::accessibleLabel(const EditDiff& diff) {
  return q(tool_texts::diffAccessible) + QString::number(diff.added) + q(tool_texts::diffAccessibleMiddle) +
         QString::number(diff.removed) + q(tool_texts::diffAccessibleTail);
}

// Walks the grapheme boundaries, because the range counts characters as a reader sees them while
// QString counts UTF-16 units. In "a😀b" the range 1 to 2 gives the span 1 to 3, since the emoji
// takes two units.
std::optional<std::pair<int, int>> EditDiffView::utf16Span(const QString& text, const EditDiff::Range& range) {
  if (range.lower >= range.upper) return std::nullopt;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  std::size_t count = 0;
  // A range from 0 starts before the first boundary the finder reports, so its start is set here;
  // any other start is found in the loop, before the end is reached because lower is below upper.
  int start = range.lower == 0 ? 0 : -1;
  while (count < range.upper) {
    const qsizetype next = finder.toNextBoundary();
    if (next < 0) return std::nullopt;  // the text is shorter than the range
    ++count;
    if (count == range.lower) start = static_cast<int>(next);
    if (count == range.upper) return std::pair{start, static_cast<int>(next)};
  }
  return std::nullopt;
}

void EditDiffView::setDiff(const EditDiff& diff) {
  // An equal diff leaves the document alone, which keeps the user's selection and scroll position.
  // The check for an empty document lets the first call through even when the diff equals the
  // default one.
  if (diff == diff_ && !document()->isEmpty()) return;
  diff_ = diff;
  fill();
}

void EditDiffView::setMaxShown(int height) {
  maxShown_ = height;
  updateGeometry();
}

void EditDiffView::fill() {
  const Tints tint = tints(appearance_);
  const QColor secondary = appearance_.resolve(QuvColors::secondary);
  const int digitCount = digits(diff_);
  const double gutter = digitCount * kDigitWidth;

  QTextDocument* doc = document();
  doc->clear();
  QTextCursor cursor(doc);
  QTextCharFormat plain;
  plain.setFont(fonts_.fixed(TextStyle::caption));
  QTextCharFormat dim = plain;
  dim.setForeground(secondary);

  // The number ends at a right tab stop (after the left padding); the mark starts at the next one.
  QList<QTextOption::Tab> stops;
  // With a largest number of 120 the gutter is 3 * 7.5 = 22.5 px: numbers end at 4 + 22.5 = 26.5
  // and marks start at 32.5. Without numbers the mark's only stop is at 4.
  if (digitCount > 0) {
    stops.append(QTextOption::Tab(kPad + gutter, QTextOption::RightTab));
    stops.append(QTextOption::Tab(kPad + gutter + kGutterGap, QTextOption::LeftTab));
  } else {
    stops.append(QTextOption::Tab(kPad, QTextOption::LeftTab));
  }

  bool first = true;
  for (const EditDiff::Line& line : diff_.lines) {
    QTextBlockFormat block;
    block.setTabPositions(stops);
    block.setRightMargin(kPad);
    switch (line.kind) {
      case EditDiff::Kind::removed: block.setBackground(tint.removedLine); break;
      case EditDiff::Kind::added: block.setBackground(tint.addedLine); break;
      case EditDiff::Kind::context: block.clearBackground(); break;
    }
    // A cleared document still holds one empty block. The first line takes it over; inserting a
    // block instead would leave a blank line on top.
    if (first) {
      cursor.setBlockFormat(block);
      first = false;
    } else {
      cursor.insertBlock(block);
    }
    if (digitCount > 0) {
      // The tab is inserted even when this line has no number, otherwise the next tab would stop
      // at the number column and the mark would be out of line.
      cursor.insertText(QStringLiteral("\t"), dim);
      if (line.number) cursor.insertText(QString::number(*line.number), dim);
    }
    cursor.insertText(QStringLiteral("\t") + markOf(line.kind) + QLatin1Char(' '), dim);
    const QString text = QString::fromStdString(line.text);
    // A range that is empty or does not fit the text yields no span, and the line is shown whole
    // with only its line tint.
    const std::optional<std::pair<int, int>> span = line.changed ? utf16Span(text, *line.changed) : std::nullopt;
    if (!span) {
      cursor.insertText(text, plain);
      continue;
    }
    QTextCharFormat marked = plain;
    marked.setBackground(line.kind == EditDiff::Kind::removed ? tint.removedMark : tint.addedMark);
    cursor.insertText(text.left(span->first), plain);
    cursor.insertText(text.mid(span->first, span->second - span->first), marked);
    cursor.insertText(text.mid(span->second), plain);
  }
  if (diff_.more > 0) {
    // A fresh block format, so the closing line inherits neither the tab stops nor the tint of the
    // diff line above it.
    QTextBlockFormat block;
    block.setTopMargin(kMoreTop);
    block.setLeftMargin(kPad);
    QTextCharFormat caption;
    caption.setFont(fonts_.font(TextStyle::caption));
    caption.setForeground(secondary);
    if (first) {
      cursor.setBlockFormat(block);
    } else {
      cursor.insertBlock(block);
    }
    cursor.insertText(q(tool_texts::moreLines) + QString::number(diff_.more) + q(tool_texts::moreLinesTail), caption);
  }
  setAccessibleName(accessibleLabel(diff_));
  updateGeometry();
}

int EditDiffView::contentHeight() const {
  QTextDocument* doc = document();
  // Before the first layout the document has no width, so it is given the viewport's, at least 1
  // px. Lines do not wrap, so the width does not change how many there are.
  if (doc->textWidth() <= 0) doc->setTextWidth(std::max(1, viewport()->width()));
  return static_cast<int>(std::ceil(doc->size().height()));
}

QSize EditDiffView::sizeHint() const { return QSize(QTextEdit::sizeHint().width(), std::min(contentHeight(), maxShown_)); }

// The width may shrink to nothing, as long lines are cut, but the height may not fall below the
// hint.
QSize EditDiffView::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void EditDiffView::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  QPainterPath path;
  path.addRoundedRect(QRectF(viewport()->rect()), kRadius, kRadius);
  // The mask clips the viewport itself, so the line tints are rounded at the corners too. It has
  // to be rebuilt for each new size.
  viewport()->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

}  // namespace quv::app
