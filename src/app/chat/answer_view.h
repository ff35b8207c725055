// One assistant answer drawn as one document on a DocText: paragraphs, headings, lists, quotes, rules, code
// panels and tables, with inline Markdown from the cache, selectable as a whole. A finished answer takes its
// blocks from the cache, a streaming one from its own MarkdownStreamSplit. Only http, https and mailto links
// become anchors, opened through the opener; other targets are plain text.
#pragma once

#include <QtCore/QString>

#include <string>
#include <string_view>
#include <vector>

#include "app/chat/doc_text.h"
#include "app/model/runtime/opener.h"
#include "core/transcript/markdown_block.h"
#include "core/transcript/markdown_stream_split.h"

namespace quv::app {

// The chat and terminal fonts an answer draws with; an empty family is the system's (fixed, for code).
struct AnswerFonts {
  QString chatFamily;
  double chatSize = 13;
  QString terminalFamily;
  double terminalSize = 12;
  friend bool operator==(const AnswerFonts&, const AnswerFonts&) = default;
};

class AnswerView : public DocText {
  Q_OBJECT
 public:
  static constexpr double kBlockSpacing = 8;
  static constexpr double kHeadingSpace = 4;  // above levels 1 and 2
  static constexpr double kListIndent = 18;   // per depth
  static constexpr double kQuoteIndent = 12;
  static constexpr double kCodePadding = 10;

  explicit AnswerView(Opener& opener, QWidget* parent = nullptr);

  void setAnswer(std::string_view text, bool streaming);
  // Draws again with other fonts (the blocks stay).
  void setFonts(const AnswerFonts& fonts);
  const std::vector<MarkdownBlock>& blocks() const { return blocks_; }

  static bool isOpenable(const QString& target);
  // The font of a family (empty or unknown: the system's, fixed-pitch for `fixed`) at `pixels`.
  static QFont familyFont(const QString& family, double pixels, bool fixed);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();

  Opener& opener_;
  AnswerFonts fonts_;
  MarkdownStreamSplit stream_;
  std::vector<MarkdownBlock> blocks_;
  int renderedWidth_ = -1;
};

}  // namespace quv::app
