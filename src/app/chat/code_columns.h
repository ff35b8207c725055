// Code lines as a terminal lays them out: a wide character (Hangul, CJK, full-width forms) takes exactly two
// columns of the fixed-pitch face. A face's Hangul is often a little narrower than two of its Latin letters
// (Noto Sans Mono CJK's is 0.92 em against 0.5 em), and a fallback face's wider or narrower still, so that a
// Korean comment would drift from the code around it; each wide character's run is spaced to make up the
// difference.
#pragma once

#include <QtCore/QString>
#include <QtGui/QTextCharFormat>
#include <QtGui/QTextCursor>

namespace quv::app::code_columns {

// Whether the character takes two columns in a terminal (East Asian Wide or Full-width).
bool isWide(char32_t c);

// Inserts `line` at `at` in `mono`, its wide characters in runs whose letter spacing makes each two columns
// (the advance of "M") wide.
void insert(QTextCursor& at, const QString& line, const QTextCharFormat& mono);

}  // namespace quv::app::code_columns
