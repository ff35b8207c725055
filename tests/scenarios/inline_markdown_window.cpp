/*
 * Draws fixed samples of inline Markdown as rows in one column, so that a single picture shows how
 * each construct is parsed and laid out. The constructor does all the work: it sets the window's
 * palette from the current appearance, then gives each row that palette, the body font and its
 * parsed text.
 */
#include "inline_markdown_window.h"

#include <QtWidgets/QVBoxLayout>

#include "app/chat/doc_text.h"
#include "app/chat/markdown_cache.h"
#include "app/style/quv_colors.h"

namespace quv::scenarios {

InlineMarkdownWindow::InlineMarkdownWindow(app::ViewEnv& view, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("inline-markdown"));
  const app::Appearance& look = *view.appearance;
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, look.resolve(app::QuvColors::paper));
  palette.setColor(QPalette::Base, look.resolve(app::QuvColors::paper));
  palette.setColor(QPalette::Text, look.resolve(app::QuvColors::ink));
  palette.setColor(QPalette::WindowText, look.resolve(app::QuvColors::ink));
  palette.setColor(QPalette::Link, look.resolve(app::QuvColors::accent));
  setPalette(palette);
  // Makes Qt fill the widget with the palette's Window colour, set to paper above, even when it is
  // a child of another widget.
  setAutoFillBackground(true);

  // One entry is one row. The last entry is three literals that the compiler joins without a
  // space, so the token has no word boundary to wrap at.
  static const char* const kTexts[] = {
      "*기울임*, **굵게**, ***둘 다***, _밑줄 기호_ 와 snake_case_name 은 그대로.",
      "코드 `auto x = load(\"key\");` 와 ``백틱 ` 하나`` 를 담은 코드.",
      "링크 [문서](https://example.com/docs \"Docs\"), 자동 링크 <https://example.com> 와 <dev@example.com>.",
      "~~지운 글~~ 과 ~한 개~ 는 그대로, 이스케이프 \\*별\\* 와 \\~~물결\\~~.",
      "엔티티: &copy; &amp; &lt;tag&gt; &#x1F600; &#44032; &nbsp;끝.",
      "# 제목 아님, > 인용 아님, 1. 목록 아님\n  줄바꿈은   공백과 함께 남습니다.",
      "긴 토큰: aVeryLongIdentifierThatKeepsGoingWithoutAnySpaceAtAllSoThatItMustWrapInsideTheColumn"
      "WidthRatherThanScrollingSidewaysOrBeingCutOffAtTheEdgeOfTheRow_0123456789_abcdefghijklmnopqrstuvwxyz"
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789_end.",
  };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  for (const char* text : kTexts) {
    auto* row = new app::DocText(this);
    row->setFont(view.fonts.font(app::TextStyle::body));
    row->setPalette(palette);
    row->setStyled(*app::MarkdownCache::inlineText(text));
    column->addWidget(row);
  }
  // Takes up the spare height, so the rows stay together at the top.
  column->addStretch(1);
}

}  // namespace quv::scenarios
