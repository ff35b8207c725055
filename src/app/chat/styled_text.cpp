/*
 * Carries inline Markdown from parsed runs to text in a document. styledInline() parses and hands
 * over to styledParse(), which turns runs into format ranges over the plain text; insertStyled()
 * then writes that text at a cursor, merging each range's format over the caller's base through
 * drawnFormat().
 */
#include "app/chat/styled_text.h"

#include <QtGui/QPalette>
#include <QtGui/QTextCursor>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "app/platform/fonts.h"

namespace quv::app {

QTextCharFormat inlineFormat(const inline_markdown::Run& run) {
  QTextCharFormat format;
  if (run.bold) format.setFontWeight(QFont::Bold);
  if (run.italic) format.setFontItalic(true);
  if (run.strike) format.setFontStrikeOut(true);
  if (run.mono) {
    format.setFontFixedPitch(true);
    format.setFontFamilies(Fonts::fixedFamilies());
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
  return styledParse(std::move(*parsed));
}

StyledText styledParse(inline_markdown::Parsed parsed) {
  StyledText out{std::move(parsed.text), {}};
  // Runs of one style (and target) share one format, made once.
  std::array<std::optional<QTextCharFormat>, 16> styles;
  // Indexed by the same style key as above, then searched by target: one target in bold and in
  // plain text needs two formats.
  std::vector<std::pair<QString, QTextCharFormat>> links[16];
  for (const auto& run : parsed.runs) {
    if (!run.bold && !run.italic && !run.mono && !run.strike && !run.link) continue;
    // Each style is one bit, so bold and monospaced give 1 | 4 = 5, and the largest key, 15, fits
    // the 16 slots.
    const int key = (run.bold ? 1 : 0) | (run.italic ? 2 : 0) | (run.mono ? 4 : 0) | (run.strike ? 8 : 0);
    const QTextCharFormat* format = nullptr;
    if (run.link) {
      auto& seen = links[key];
      auto found = std::find_if(seen.begin(), seen.end(), [&](const auto& link) { return link.first == *run.link; });
      if (found == seen.end()) found = seen.insert(seen.end(), {*run.link, inlineFormat(run)});
      // Points into the vector, which a later insertion may move; the format is copied into the
      // range before the next run is looked at.
      format = &found->second;
    } else {
      if (!styles[key]) styles[key] = inlineFormat(run);
      format = &*styles[key];
    }
    out.formats.append({static_cast<int>(run.start), static_cast<int>(run.length), *format});
  }
  return out;
}

QTextCharFormat drawnFormat(const QTextCharFormat& base, const QTextCharFormat& style, const QPalette& palette) {
  QTextCharFormat format = base;
  format.merge(style);
  // Set after the merge, so the link colour wins over the foreground of the base.
  if (format.isAnchor()) format.setForeground(palette.link());
  return format;
}

void insertStyled(QTextCursor& cursor, const StyledText& styled, const QTextCharFormat& base,
                  const QPalette& palette) {
  // Ranges must be in ascending order and must not overlap, or text would be inserted twice. With
  // 8 characters and one range at 3 of length 2, this inserts 0–3 plain, 3–5 styled and 5–8 plain.
  qsizetype at = 0;
  const auto plain = [&](qsizetype end) {
    if (end > at) cursor.insertText(styled.text.sliced(at, end - at), base);
  };
  for (const auto& range : styled.formats) {
    plain(range.start);
    cursor.insertText(styled.text.sliced(range.start, range.length), drawnFormat(base, range.format, palette));
    at = range.start + range.length;
  }
  plain(styled.text.size());
}

}  // namespace quv::app
