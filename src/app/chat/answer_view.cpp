#include "app/chat/answer_view.h"

#include <QtCore/QUrl>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtGui/QFontMetricsF>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextFrame>
#include <QtGui/QTextTable>

#include <algorithm>

#include "app/chat/markdown_cache.h"
#include "core/transcript/markdown_lines.h"

namespace quv::app {

namespace {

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

QColor secondary(const QPalette& palette) {
  QColor c = palette.color(QPalette::Text);
  c.setAlphaF(0.5f);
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

class Renderer {
 public:
  Renderer(QTextDocument& doc, const AnswerFonts& fonts, const QPalette& palette, double width)
      : cursor_(&doc), fonts_(fonts), palette_(palette), maxIndent_(std::max(0.0, width / 3)) {
    base_.setFont(AnswerView::familyFont(fonts.chatFamily, fonts.chatSize, false));
    base_.setForeground(palette.color(QPalette::Text));
  }

  void blocks(const std::vector<MarkdownBlock>& blocks, double indent, bool dim) {
    for (const auto& block : blocks) this->block(block, indent, dim);
  }

 private:
  QTextCharFormat textFormat(bool dim) const {
    QTextCharFormat f = base_;
    if (dim) f.setForeground(secondary(palette_));
    return f;
  }

  // A new paragraph at the end, spaced from the one before unless it is the first of the document.
  void newBlock(QTextBlockFormat format, const QTextCharFormat& chars) {
    if (!first_) {
      format.setTopMargin(format.topMargin() + AnswerView::kBlockSpacing);
      cursor_.insertBlock(format, chars);
    } else {
      cursor_.setBlockFormat(format);
      cursor_.setBlockCharFormat(chars);
      first_ = false;
    }
  }

  void block(const MarkdownBlock& block, double indent, bool dim) {
    const double clamped = std::min(indent, maxIndent_);
    std::visit(
        [&](const auto& b) {
          using T = std::decay_t<decltype(b)>;
          QTextBlockFormat format;
          format.setLeftMargin(clamped);
          if constexpr (std::is_same_v<T, MarkdownBlock::Text>) {
            const QTextCharFormat chars = textFormat(dim);
            newBlock(format, chars);
            insertStyled(cursor_, guardedInline(b.text), chars, palette_);
          } else if constexpr (std::is_same_v<T, MarkdownBlock::Heading>) {
            QTextCharFormat chars = textFormat(dim);
            chars.setFont(AnswerView::familyFont(fonts_.chatFamily,
                                                 fonts_.chatSize * markdown_blocks::headingScale(b.level), false));
            chars.setFontWeight(QFont::Bold);
            if (b.level < 3) format.setTopMargin(AnswerView::kHeadingSpace);
            newBlock(format, chars);
            insertStyled(cursor_, guardedInline(b.text), chars, palette_);
          } else if constexpr (std::is_same_v<T, MarkdownBlock::List>) {
            list(b, clamped, dim);
          } else if constexpr (std::is_same_v<T, MarkdownBlock::Quote>) {
            blocks(b.blocks, indent + AnswerView::kQuoteIndent, true);
          } else if constexpr (std::is_same_v<T, MarkdownBlock::Rule>) {
            format.setTopMargin(2);
            format.setBottomMargin(2);
            format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
            newBlock(format, textFormat(dim));
          } else if constexpr (std::is_same_v<T, MarkdownCode>) {
            code(b, clamped, dim);
          } else if constexpr (std::is_same_v<T, MarkdownTable>) {
            table(b, clamped, dim);
          }
        },
        block.value);
  }

  void list(const MarkdownBlock::List& list, double indent, bool dim) {
    bool firstItem = true;
    for (const auto& item : list.items) {
      const QTextCharFormat chars = textFormat(dim);
      QTextCharFormat marker = chars;
      marker.setForeground(secondary(palette_));
      const QString shown = qs(item.marker) + QStringLiteral(" ");
      const double hang = QFontMetricsF(chars.font()).horizontalAdvance(shown);
      QTextBlockFormat format;
      // Wrapped lines sit under the text, not under the marker.
      format.setLeftMargin(std::min(indent + item.depth * AnswerView::kListIndent, maxIndent_) + hang);
      format.setTextIndent(-hang);
      if (!firstItem) format.setTopMargin(3 - AnswerView::kBlockSpacing);
      firstItem = false;
      newBlock(format, chars);
      cursor_.insertText(shown, marker);
      insertStyled(cursor_, guardedInline(item.text), chars, palette_);
    }
  }

  void code(const MarkdownCode& code, double indent, bool dim) {
    QTextBlockFormat header;
    header.setLeftMargin(indent + AnswerView::kCodePadding);
    header.setRightMargin(AnswerView::kCodePadding);
    header.setProperty(kCodeHeader, true);
    QTextCharFormat caption = textFormat(dim);
    QFont captionFont = caption.font();
    captionFont.setPixelSize(std::max(1, static_cast<int>(fonts_.chatSize) - 2));
    caption.setFont(captionFont);
    caption.setForeground(secondary(palette_));
    newBlock(header, caption);
    cursor_.insertText(qs(code.language), caption);

    QTextCharFormat mono = textFormat(dim);
    mono.setFont(AnswerView::familyFont(fonts_.terminalFamily, fonts_.terminalSize, true));
    QTextBlockFormat body;
    body.setLeftMargin(indent + AnswerView::kCodePadding);
    body.setRightMargin(AnswerView::kCodePadding);
    body.setTopMargin(AnswerView::kCodePadding - AnswerView::kBlockSpacing);
    body.setBottomMargin(AnswerView::kCodePadding);
    body.setProperty(kCodeBody, true);
    QString text = qs(code.code);
    text.replace(u'\n', QChar(QChar::LineSeparator));
    newBlock(body, mono);
    cursor_.insertText(text, mono);
  }

  void table(const MarkdownTable& table, double indent, bool dim) {
    newBlock(QTextBlockFormat(), textFormat(dim));
    QTextTableFormat format;
    format.setLeftMargin(indent);
    format.setCellPadding(0);
    format.setCellSpacing(0);
    format.setBorder(0);
    format.setHeaderRowCount(1);
    const int columns = static_cast<int>(table.header.size());
    const int rows = 1 + static_cast<int>(table.rows.size());
    QTextTable* grid = cursor_.insertTable(rows, columns, format);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        const auto& text = r == 0 ? table.header[static_cast<std::size_t>(c)]
                                  : table.rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c)];
        const MarkdownTable::Align align = static_cast<std::size_t>(c) < table.align.size()
                                               ? table.align[static_cast<std::size_t>(c)]
                                               : MarkdownTable::Align::leading;
        QTextTableCell cell = grid->cellAt(r, c);
        QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
        cellFormat.setLeftPadding(8);
        cellFormat.setRightPadding(8);
        cellFormat.setTopPadding(4);
        cellFormat.setBottomPadding(4);
        if (r == 0) {
          QColor shade = palette_.color(QPalette::Text);
          shade.setAlphaF(0.12f);
          cellFormat.setBackground(shade);
        }
        cell.setFormat(cellFormat);
        QTextCursor at = cell.firstCursorPosition();
        QTextBlockFormat block;
        block.setAlignment(alignmentOf(align));
        at.setBlockFormat(block);
        QTextCharFormat chars = textFormat(dim);
        if (r == 0) chars.setFontWeight(QFont::DemiBold);
        insertStyled(at, guardedInline(text), chars, palette_);
      }
    }
    cursor_.movePosition(QTextCursor::End);
  }

 public:
  static constexpr int kCodeHeader = QTextFormat::UserProperty + 1;
  static constexpr int kCodeBody = QTextFormat::UserProperty + 2;

 private:
  QTextCursor cursor_;
  const AnswerFonts& fonts_;
  const QPalette& palette_;
  double maxIndent_;
  QTextCharFormat base_;
  bool first_ = true;
};

}  // namespace

AnswerView::AnswerView(Opener& opener, QWidget* parent) : DocText(parent), opener_(opener) {
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (isOpenable(url.toString())) opener_.openUrl(url);
  });
}

bool AnswerView::isOpenable(const QString& target) {
  const QString scheme = QUrl(target).scheme().toLower();
  return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}

QFont AnswerView::familyFont(const QString& family, double pixels, bool fixed) {
  QFont font = fixed ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
  if (!family.isEmpty() && QFontDatabase::hasFamily(family)) font = QFont(family);
  // Points of the spec are device-independent pixels; the document keeps a fractional size in points.
  font.setPointSizeF(pixels * 72.0 / 96.0);
  return font;
}

void AnswerView::setAnswer(std::string_view text, bool streaming) {
  if (streaming) {
    blocks_ = stream_.update(text);
  } else {
    blocks_ = *MarkdownCache::blocks(text, false);
  }
  render();
}

void AnswerView::setFonts(const AnswerFonts& fonts) {
  if (fonts == fonts_) return;
  fonts_ = fonts;
  render();
}

void AnswerView::resizeEvent(QResizeEvent* event) {
  DocText::resizeEvent(event);
  // The indentation clamp follows the width.
  if (width() / 3 != renderedWidth_ / 3) render();
}

void AnswerView::render() {
  renderedWidth_ = width();
  document()->clear();
  Renderer(*document(), fonts_, palette(), width()).blocks(blocks_, 0, false);
}

}  // namespace quv::app
