#include "app/chat/styled_text.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QPalette>
#include <QtGui/QTextCursor>

namespace quv::app {

QTextCharFormat inlineFormat(const inline_markdown::Run& run) {
  QTextCharFormat format;
  if (run.bold) format.setFontWeight(QFont::Bold);
  if (run.italic) format.setFontItalic(true);
  if (run.strike) format.setFontStrikeOut(true);
  if (run.mono) {
    format.setFontFixedPitch(true);
    format.setFontFamilies(QFontDatabase::systemFont(QFontDatabase::FixedFont).families());
  }
  if (run.link) {
    format.setAnchor(true);
    format.setAnchorHref(*run.link);
    format.setToolTip(*run.link);
  }
  return format;
}

StyledText styledInline(QStringView text, std::size_t stepsPerChar) {
  auto parsed = inline_markdown::parse(text, stepsPerChar);
  if (!parsed) return {text.toString(), {}};
  StyledText out{std::move(parsed->text), {}};
  for (const auto& run : parsed->runs) {
    if (!run.bold && !run.italic && !run.mono && !run.strike && !run.link) continue;
    out.formats.append({static_cast<int>(run.start), static_cast<int>(run.length), inlineFormat(run)});
  }
  return out;
}

void insertStyled(QTextCursor& cursor, const StyledText& styled, const QTextCharFormat& base,
                  const QPalette& palette) {
  qsizetype at = 0;
  const auto plain = [&](qsizetype end) {
    if (end > at) cursor.insertText(styled.text.sliced(at, end - at), base);
  };
  for (const auto& range : styled.formats) {
    plain(range.start);
    QTextCharFormat format = base;
    format.merge(range.format);
    if (format.isAnchor()) format.setForeground(palette.link());
    cursor.insertText(styled.text.sliced(range.start, range.length), format);
    at = range.start + range.length;
  }
  plain(styled.text.size());
}

}  // namespace quv::app
