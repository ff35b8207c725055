// One assistant answer drawn as one document on a DocText: paragraphs, headings, lists, quotes, rules, code
// panels and tables, with inline Markdown from the cache, selectable as a whole. A finished answer takes its
// blocks from the cache, a streaming one from its own MarkdownStreamSplit. Each top-level block keeps where it
// starts in the document: an update redraws from the first block that changed, and a last block that only
// grew (a paragraph whose styled text extends the old, a fence's code) takes just its new characters.
// Only http, https and mailto links become anchors, opened through the opener; other targets are plain text.
#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QTextFrame>
#include <QtWidgets/QToolButton>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/chat/doc_text.h"
#include "app/chat/growing_inline.h"
#include "app/chat/styled_text.h"
#include "app/model/runtime/main_timers.h"
#include "app/model/runtime/opener.h"
#include "app/platform/icons.h"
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

// The inline text a paragraph, heading or list ends with, as drawn: where it starts in the document, what it
// shows, the format under its styles, and whether the document's last insertion ended it.
struct AnswerInline {
  int start = -1;
  StyledText shown;
  QTextCharFormat base;
  bool appended = false;
};

struct AnswerServices {
  Opener& opener;
  MainTimers& timers;
  const Icons& icons;
};

class AnswerView : public DocText {
  Q_OBJECT
 public:
  static constexpr double kBlockSpacing = 8;
  static constexpr double kHeadingSpace = 4;  // above levels 1 and 2
  static constexpr double kListIndent = 18;   // per depth
  static constexpr double kQuoteIndent = 12;
  static constexpr double kCodePadding = 10;
  static constexpr double kCodeHeaderGap = 6;  // between the language line and the rule under it
  static constexpr std::chrono::milliseconds kCopiedFor{1500};
  static constexpr std::size_t kReplacedBeforeClear = 64;

  explicit AnswerView(AnswerServices services, QWidget* parent = nullptr);

  void setAnswer(std::string_view text, bool streaming);
  // Goes on with the streaming answer shown, which `more` extends, at a cost that does not grow with the answer
  // (setAnswer compares the whole text with the last); a view that shows no streaming answer starts one.
  void appendAnswer(std::string_view more);
  // Shows nothing and forgets the answer before: its blocks, the stream's state and the copy marks. With
  // `redrawn`, another answer is given right after: the old drawing stays until that one replaces it.
  void clearAnswer(bool redrawn = false);
  // Draws again with other fonts (the blocks stay).
  void setFonts(const AnswerFonts& fonts);
  const std::vector<MarkdownBlock>& blocks() const { return blocks_; }

  // Characters the last update inserted, and top-level blocks drawn afresh since the view was made.
  qsizetype insertedCharacters() const { return inserted_; }
  std::size_t blockRevisions() const { return revisions_; }
  // The copy button of the code block at top-level position `block`, if it is one.
  QToolButton* copyButton(std::size_t block) const;

  static bool isOpenable(const QString& target);
  // The font of a family (empty or unknown: the system's, fixed-pitch for `fixed`) at `pixels`.
  static QFont familyFont(const QString& family, double pixels, bool fixed);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Drawn {
    int start = 0;               // where the block begins in the document
    bool endsInFrame = false;    // its end is the empty paragraph after a frame
    QPointer<QTextFrame> frame;  // a code panel's or quote's frame, a table's
    AnswerInline last;           // kept for the last block only, which may grow in place
    bool codeAppended = false;   // the document's last insertion ended this code panel's last line
    QTextCharFormat codeChars;   // a code panel's text format
  };
  // Shows `blocks`; the first `same` of them are known to equal those shown. With `whole`, draws all afresh.
  void present(const std::vector<MarkdownBlock>& blocks, bool whole, std::size_t same = 0);
  // Draws `blocks` from `from` on afresh, in place of those shown from there.
  void redraw(const std::vector<MarkdownBlock>& blocks, std::size_t from);
  // Takes the last block's new form in place of its old one, if that can be done by a local edit.
  bool grow(std::size_t index, const MarkdownBlock& now);
  // The same for a paragraph, heading, list or quote, by its last inline text; `atEnd` says it ends the
  // document, where a list may also take new items.
  bool growText(const MarkdownBlock& old, const MarkdownBlock& now, Drawn& drawn, bool atEnd);
  // Shows `text` as the inline text `drawn`, which ends its paragraph: redraws from where the two differ.
  bool patchInline(AnswerInline& drawn, const std::string& text);
  // Moves the copy buttons of the code panels at top-level positions from `from` up to `to`.
  void placeButtons(std::size_t from = 0, std::size_t to = SIZE_MAX);
  void setCopied(std::size_t block, bool copied);
  // A code panel as it is drawn, in the document's coordinates: its edge, the height of the rule under its
  // language line, and that line.
  struct CodePanel {
    QRectF edge;
    double rule = 0;
    QRectF language;
  };
  CodePanel panelOf(QTextFrame* frame) const;
  void copy(std::size_t block);

  AnswerServices services_;
  AnswerFonts fonts_;
  MarkdownStreamSplit stream_;
  GrowingInline growing_;  // the streaming answer's last inline text, its anchors guarded
  std::vector<MarkdownBlock> blocks_;
  std::vector<Drawn> drawn_;
  std::map<std::size_t, QPointer<QToolButton>> copies_;  // by block position
  std::map<std::size_t, bool> copied_;  // by block position, kept across redraws
  std::vector<MainTimer> resets_;
  bool streamed_ = false;  // the blocks shown came from stream_
  bool streaming_ = false;  // the answer is still growing
  bool stale_ = false;      // the document holds a forgotten answer, to go when the next one is drawn
  std::size_t replaced_ = 0;  // forgotten answers replaced in place since the document was last cleared
  int renderedWidth_ = -1;
  qsizetype inserted_ = 0;
  std::size_t revisions_ = 0;
};

}  // namespace quv::app
