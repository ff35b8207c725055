#include "app/chat/code_columns.h"

#include <QtGui/QFontMetricsF>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace quv::app::code_columns {

bool isWide(char32_t c) {
  // The wide and full-width blocks of Unicode's East Asian Width table, coarsely: Hangul Jamo leads, CJK
  // radicals to Yi (with kana, Hangul compatibility Jamo and the ideographs), Hangul syllables, compatibility
  // ideographs, vertical and small forms, full-width forms and signs, the pictographs a terminal draws wide,
  // and the supplementary ideographic planes.
  static constexpr std::array<std::pair<char32_t, char32_t>, 13> wide{{
      {0x1100, 0x115F},
      {0x231A, 0x231B},
      {0x2E80, 0x303E},
      {0x3041, 0xA4CF},
      {0xA960, 0xA97F},
      {0xAC00, 0xD7A3},
      {0xF900, 0xFAFF},
      {0xFE30, 0xFE4F},
      {0xFF00, 0xFF60},
      {0xFFE0, 0xFFE6},
      {0x1F300, 0x1F64F},
      {0x1F900, 0x1F9FF},
      {0x20000, 0x3FFFD},
  }};
  return std::ranges::any_of(wide, [c](const auto& range) { return c >= range.first && c <= range.second; });
}

void insert(QTextCursor& at, const QString& line, const QTextCharFormat& mono) {
  const bool anyWide = std::ranges::any_of(line, [](QChar c) { return c.unicode() >= 0x1100; });
  if (!anyWide) {
    at.insertText(line, mono);
    return;
  }
  const QFontMetricsF metrics(mono.font());
  const qreal column = metrics.horizontalAdvance(QLatin1Char('M'));
  // The spacing each character needs: none for a narrow one.
  auto spacingOf = [&](const QString& character, char32_t code) -> qreal {
    if (!isWide(code)) return 0;
    return 2 * column - metrics.horizontalAdvance(character);
  };
  QString run;
  qreal runSpacing = 0;
  auto flush = [&] {
    if (run.isEmpty()) return;
    if (std::abs(runSpacing) < 0.01) {
      at.insertText(run, mono);
    } else {
      QTextCharFormat spaced = mono;
      spaced.setFontLetterSpacingType(QFont::AbsoluteSpacing);
      spaced.setFontLetterSpacing(runSpacing);
      at.insertText(run, spaced);
    }
    run.clear();
  };
  for (qsizetype i = 0; i < line.size();) {
    const qsizetype length = line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate() ? 2 : 1;
    const QString character = line.mid(i, length);
    const char32_t code = length == 2 ? QChar::surrogateToUcs4(line[i], line[i + 1]) : line[i].unicode();
    const qreal spacing = spacingOf(character, code);
    if (!run.isEmpty() && std::abs(spacing - runSpacing) >= 0.01) flush();
    runSpacing = spacing;
    run += character;
    i += length;
  }
  flush();
}

}  // namespace quv::app::code_columns
