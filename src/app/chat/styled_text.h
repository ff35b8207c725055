// Inline Markdown made into text with character formats: bold, italic, monospaced, struck through, links. No
// colour or font of our own: formats only change weight, slant, pitch and strike, and a link carries its
// target (as anchor and tooltip), drawn in the palette's link colour when inserted.
#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtGui/QTextLayout>

#include "app/chat/inline_markdown.h"

class QPalette;
class QTextCursor;

namespace quv::app {

struct StyledText {
  QString text;
  QList<QTextLayout::FormatRange> formats;  // only the ranges that carry a style
};

QTextCharFormat inlineFormat(const inline_markdown::Run& run);
// The text parsed as inline Markdown; when the parse runs past its budget, the text as written, unstyled.
StyledText styledInline(QStringView text, std::size_t stepsPerChar = inline_markdown::kStepsPerChar);
// A parse's text with its runs as formats.
StyledText styledParse(inline_markdown::Parsed parsed);
// The format a range is drawn in: its style merged over `base`; links take the palette's link colour.
QTextCharFormat drawnFormat(const QTextCharFormat& base, const QTextCharFormat& style, const QPalette& palette);
// Inserts the text at the cursor, each range in its drawn format, the rest in `base`.
void insertStyled(QTextCursor& cursor, const StyledText& styled, const QTextCharFormat& base, const QPalette& palette);

}  // namespace quv::app
