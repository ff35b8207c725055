/*
 * Builds the diff view, the tool card and the tool group from plain values and reads back what
 * they show: text blocks, character formats, labels, colours and grabbed pixels. Each of the three
 * has a fixture whose make() creates the view, hands it its value, sizes it to the height it asks
 * for, shows it and runs pending events, so the checks see a settled widget. A further make()
 * replaces the view, and references from the earlier call are dead after it. The group's fixture
 * adds a fake clock and a table of running commands, so its timers step without real waiting.
 */
#include <gtest/gtest.h>

#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QToolButton>

#include <chrono>

#include "app/chat/edit_diff_view.h"
#include "app/chat/tool_card_view.h"
#include "app/chat/tool_group_view.h"
#include "app/chat/tool_view_texts.h"
#include "app/controls/elided_label.h"
#include "app/style/quv_colors.h"
#include "chat_rows_fixture.h"
#include "engine/goals/subagent_turn_limit.h"
#include "support/app/fake_time.h"

namespace quv::app {
namespace {

using namespace std::chrono_literals;
using namespace test_rows;
using Kind = EditDiff::Kind;
using Status = ToolCard::Status;

// Takes the length along with the pointer, since a string_view need not end in a zero byte.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Number and range are left out by default, which gives a line without a gutter number or a marked
// stretch.
EditDiff::Line line(Kind kind, std::string text, std::optional<std::int64_t> number = std::nullopt,
                    std::optional<EditDiff::Range> changed = std::nullopt) {
  return EditDiff::Line{kind, std::move(text), number, changed};
}

// The document's blocks as text.
std::vector<QString> blocks(const EditDiffView& view) {
  std::vector<QString> out;
  // The closing line of a capped diff is a block of the document too, so it comes out as the last
  // entry.
  for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) out.push_back(block.text());
  return out;
}

// The background of the character at `index` of block `number`; none when it has no background.
std::optional<QColor> charBackground(const EditDiffView& view, int number, int index) {
  const QTextBlock block = view.document()->findBlockByNumber(number);
  QTextCursor cursor(block);
  // QTextCursor::charFormat() describes the character before the cursor, hence the + 1. The index
  // counts UTF-16 units from the start of the block, including the tabs and the sign before the
  // text.
  cursor.setPosition(block.position() + index + 1);
  const QTextCharFormat format = cursor.charFormat();
  // Tells "no background set" from a background with a colour; background() alone would hand out a
  // default brush.
  if (!format.hasProperty(QTextFormat::BackgroundBrush)) return std::nullopt;
  return format.background().color();
}

struct DiffFixture : RowsFixture {
  std::unique_ptr<EditDiffView> view;
  EditDiffView& make(const EditDiff& diff, const Appearance& look) {
    // Assigning deletes the previous view, so a test has to finish with one before it makes the
    // next.
    view = std::make_unique<EditDiffView>(look, services.fonts);
    view->setDiff(diff);
    // The height is asked for after setDiff(), because it depends on the lines in the document.
    view->resize(400, view->sizeHint().height());
    view->show();
    settle();
    return *view;
  }
  EditDiffView& make(const EditDiff& diff) { return make(diff, services.appearance); }
};

TEST(EditDiffView, GutterFollowsTheLargestNumber) {
  struct Row {
    const char* name;
    std::vector<EditDiff::Line> lines;
    double gutter;
    // A diff without numbers has one tab before the sign, a numbered one has two. A line without a
    // number keeps both, so its sign stays in the same column.
    QString firstBlock;
  };
  // The width follows the digits of the largest number at 7.5 each: 9 gives 7.5, 12 gives 15, 120
  // gives 22.5, and no numbers give 0.
  const std::vector<Row> rows = {
      {"no numbers", {line(Kind::added, "x")}, 0, QStringLiteral("\t+ x")},
      {"up to 9", {line(Kind::context, "a", 8), line(Kind::added, "b", 9)}, 7.5, QStringLiteral("\t8\t  a")},
      {"120", {line(Kind::removed, "a", 120)}, 22.5, QStringLiteral("\t120\t- a")},
      {"an empty cell in a numbered diff", {line(Kind::added, "x"), line(Kind::added, "y", 12)}, 15,
       QStringLiteral("\t\t+ x")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DiffFixture f;
    EditDiff diff{.lines = row.lines, .added = 1};
    EXPECT_DOUBLE_EQ(EditDiffView::gutterWidth(diff), row.gutter);
    EditDiffView& view = f.make(diff);
    EXPECT_EQ(blocks(view).front(), row.firstBlock);
    const QList<QTextOption::Tab> tabs = view.document()->begin().blockFormat().tabPositions();
    if (row.gutter == 0) {
      ASSERT_EQ(tabs.size(), 1);
      EXPECT_DOUBLE_EQ(tabs[0].position, EditDiffView::kPad);
    } else {
      ASSERT_EQ(tabs.size(), 2);
      // The first stop is right-aligned at the gutter's end, so numbers of different lengths end
      // in one column; for 120 it lies at kPad + 22.5. The second stop starts the sign after the
      // gap.
      EXPECT_DOUBLE_EQ(tabs[0].position, EditDiffView::kPad + row.gutter);
      EXPECT_EQ(tabs[0].type, QTextOption::RightTab);
      EXPECT_DOUBLE_EQ(tabs[1].position, EditDiffView::kPad + row.gutter + EditDiffView::kGutterGap);
    }
  }
}

TEST(EditDiffView, ChangedRangesMarkOnlyWhatFits) {
  DiffFixture f;
  const EditDiffView::Tints tint = EditDiffView::tints(f.services.appearance);
  // None of these lines has a number, so each block starts with one tab, a sign and a space, which
  // makes the text offset 3.
  const EditDiff diff{.lines = {
                          line(Kind::removed, "abcdef", std::nullopt, EditDiff::Range{2, 4}),
                          line(Kind::added, "abXYef", std::nullopt, EditDiff::Range{2, 4}),
                          line(Kind::added, "short", std::nullopt, EditDiff::Range{3, 9}),  // past the end
                          line(Kind::added, "empty", std::nullopt, EditDiff::Range{2, 2}),
                          line(Kind::context, "ctx line", std::nullopt, EditDiff::Range{0, 3}),
                      }};
  EditDiffView& view = f.make(diff);
  const int text = 3;  // "\t- " before the text
  // Ranges are half-open: {2, 4} covers "c" and "d" of "abcdef", so offsets 2 and 3 are marked and
  // 1 and 4 are not.
  EXPECT_EQ(charBackground(view, 0, text + 2), tint.removedMark);
  EXPECT_EQ(charBackground(view, 0, text + 1), std::nullopt);
  EXPECT_EQ(charBackground(view, 0, text + 4), std::nullopt);
  EXPECT_EQ(charBackground(view, 1, text + 3), tint.addedMark);
  // A range that runs past the end is dropped whole, not cut to the text: {3, 9} on five
  // characters leaves even offset 3 unmarked. The empty range {2, 2} marks nothing either.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(charBackground(view, 2, text + i), std::nullopt) << i;
    EXPECT_EQ(charBackground(view, 3, text + i), std::nullopt) << i;
  }
  // A context line's stretch takes the added mark; the line itself has no tint.
  EXPECT_EQ(charBackground(view, 4, text), tint.addedMark);
  EXPECT_FALSE(view.document()->findBlockByNumber(4).blockFormat().hasProperty(QTextFormat::BackgroundBrush));
  // The line's tint is a block format and the mark a character format, so one line can carry both
  // and they are asked for separately.
  EXPECT_EQ(view.document()->findBlockByNumber(0).blockFormat().background().color(), tint.removedLine);
  EXPECT_EQ(view.document()->findBlockByNumber(1).blockFormat().background().color(), tint.addedLine);
}

TEST(EditDiffView, GraphemeRangesBecomeUtf16Spans) {
  // "a", thumbs up with a skin tone (four UTF-16 units), "b"; then Hangul as three conjoining jamo.
  const QString emoji = QString::fromUtf8("a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" "b");
  // Emoji and skin tone are one grapheme made of two surrogate pairs, so grapheme 1 covers units 1
  // to 4 and the span ends at 5, where "b" begins.
  EXPECT_EQ(EditDiffView::utf16Span(emoji, {1, 2}), (std::pair{1, 5}));
  EXPECT_EQ(EditDiffView::utf16Span(emoji, {2, 3}), (std::pair{5, 6}));
  EXPECT_EQ(EditDiffView::utf16Span(emoji, {0, 3}), (std::pair{0, 6}));
  // The text has three graphemes, so an end of 4 is refused as a whole, and so is the empty range
  // after it.
  EXPECT_EQ(EditDiffView::utf16Span(emoji, {1, 4}), std::nullopt);
  EXPECT_EQ(EditDiffView::utf16Span(emoji, {1, 1}), std::nullopt);
  // The three jamo take one UTF-16 unit each but form one grapheme: "x" is unit 0, the syllable
  // units 1 to 3, "y" unit 4.
  const QString jamo = QString::fromUtf8("x\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xABy");
  EXPECT_EQ(EditDiffView::utf16Span(jamo, {1, 2}), (std::pair{1, 4}));
  EXPECT_EQ(EditDiffView::utf16Span(jamo, {2, 3}), (std::pair{4, 5}));

  DiffFixture f;
  EditDiffView& view = f.make(EditDiff{.lines = {line(Kind::added, emoji.toStdString(), std::nullopt, EditDiff::Range{1, 2})}});
  const int text = 3;
  const QColor mark = EditDiffView::tints(f.services.appearance).addedMark;
  EXPECT_EQ(charBackground(view, 0, text + 0), std::nullopt);
  // All four units of the emoji carry the mark, so no surrogate pair is split between two formats.
  for (int i = 1; i < 5; ++i) EXPECT_EQ(charBackground(view, 0, text + i), mark) << i;
  EXPECT_EQ(charBackground(view, 0, text + 5), std::nullopt);
}

TEST(EditDiffView, ClosingLineAndLabelCountTheWholeEdit) {
  DiffFixture f;
  // With nothing left out there is no closing line, so the one line is the one block.
  EditDiffView& none = f.make(EditDiff{.lines = {line(Kind::added, "x")}, .more = 0, .added = 1});
  EXPECT_EQ(blocks(none).size(), 1U);
  std::string content;
  for (int i = 0; i < 50; ++i) content += "line " + std::to_string(i) + "\n";
  const EditDiff capped = *EditDiff::make("Write", JSONObject{{"file_path", "/p/a.txt"}, {"content", content}}, std::nullopt);
  EditDiffView& view = f.make(capped);
  // Twenty lines are shown and the closing line makes 21 blocks; 50 − 20 leaves the +30. The
  // newline at the end of the content does not count as a 51st line.
  EXPECT_EQ(blocks(view).size(), 21U);
  EXPECT_EQ(blocks(view).back(), QStringLiteral("… +30줄"));
  // The spoken label counts the lines that were left out as well: 50 added, though 20 are drawn.
  EXPECT_EQ(view.accessibleName(), QStringLiteral("바뀐 내용: 더한 줄 50개, 지운 줄 0개"));
  // Both texts take their counts from the diff's own fields, not from its lines: one removed line
  // is drawn, yet the label says four added and two removed.
  EditDiffView& three = f.make(EditDiff{.lines = {line(Kind::removed, "x")}, .more = 3, .added = 4, .removed = 2});
  EXPECT_EQ(blocks(three).back(), QStringLiteral("… +3줄"));
  EXPECT_EQ(three.accessibleName(), QStringLiteral("바뀐 내용: 더한 줄 4개, 지운 줄 2개"));
}

// `over` composited onto `under`.
QColor over(const QColor& under, const QColor& top) {
  // Blends each channel as top × a + under × (1 − a): an alpha of 0 gives `under` back and 1 gives
  // `top`. The result is opaque.
  const double a = top.alphaF();
  return QColor::fromRgbF(static_cast<float>(top.redF() * a + under.redF() * (1 - a)),
                          static_cast<float>(top.greenF() * a + under.greenF() * (1 - a)),
                          static_cast<float>(top.blueF() * a + under.blueF() * (1 - a)));
}

// Alpha is left out of the comparison. The slack of 3 steps per channel absorbs rounding in the
// blending and drawing.
bool near(const QColor& a, const QColor& b, int slack = 3) {
  return std::abs(a.red() - b.red()) <= slack && std::abs(a.green() - b.green()) <= slack &&
         std::abs(a.blue() - b.blue()) <= slack;
}

TEST(EditDiffView, TintsAreProbedInBothAppearances) {
  for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
    SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
    DiffFixture f;
    // Declared before the window that owns the view, so the appearance outlives the view built
    // with it.
    Appearance look(scheme);
    QWidget window;
    // The tints are compared as blends over what lies beneath, so the window needs a background of
    // known colour behind the view.
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, look.resolve(QuvColors::paper));
    window.setPalette(palette);
    auto* view = new EditDiffView(look, f.services.fonts, &window);
    view->setDiff(EditDiff{.lines = {line(Kind::context, "a"), line(Kind::added, "b"), line(Kind::removed, "c")}});
    window.resize(300, 200);
    view->setGeometry(0, 0, 300, view->sizeHint().height());
    window.show();
    f.settle();
    const QImage image = window.grab().toImage();
    const int lineHeight = view->contentHeight() / 3;
    const int x = 250;  // right of the text: only the line's tint
    // The context line has no tint, so this pixel is the ground that the two tints are blended
    // over.
    const QColor base = image.pixelColor(x, lineHeight / 2);
    const EditDiffView::Tints tint = EditDiffView::tints(look);
    EXPECT_TRUE(near(base, look.resolve(QuvColors::paper))) << base.name().toStdString();
    const QColor added = image.pixelColor(x, lineHeight + lineHeight / 2);
    EXPECT_TRUE(near(added, over(base, tint.addedLine))) << added.name().toStdString();
    const QColor removed = image.pixelColor(x, 2 * lineHeight + lineHeight / 2);
    EXPECT_TRUE(near(removed, over(base, tint.removedLine))) << removed.name().toStdString();
    // The rounded corner is clipped: the window shows through.
    EXPECT_TRUE(near(image.pixelColor(0, lineHeight + 1), over(base, tint.addedLine)));
  }
}

// Cards

ToolCard card(std::string name, JSONValue input, Status status, std::optional<std::string> output = std::nullopt) {
  ToolCard out;
  out.id = "toolu_1";
  out.name = std::move(name);
  out.input = std::move(input);
  out.status = status;
  out.output = std::move(output);
  return out;
}

struct CardFixture : RowsFixture {
  // The view is given this flag when it is built and flips it on a click on the chevron. It is
  // declared before the view, so it outlives it.
  bool toggled = false;
  std::unique_ptr<ToolCardView> view;
  ToolCardView& make(const ToolCard& c, bool expanded = false) {
    view = std::make_unique<ToolCardView>(services, toggled);
    view->setCard(c, expanded, row.cwd);
    // heightForWidth() depends on the card's content, so it is asked after setCard().
    view->resize(600, view->heightForWidth(600));
    view->show();
    settle();
    return *view;
  }
};

TEST(ToolCardView, StatusIconsByState) {
  // The output begins with the turn-limit mark. The two done "Agent" cases below differ just in
  // their output, so this mark is what turns the check mark into the half circle.
  const std::string cutOff = goals::subagent_turn_limit::mark(8) + "\npartial";
  struct Row {
    const char* name;
    ToolCard c;
    const char* symbol;  // "" for the spinner
    // Null for the running case, which shows a spinner; the loop goes on to the next row before it
    // would be dereferenced.
    const ColorPair* tint;
    QString tip;
  };
  const JSONValue ls = JSONObject{{"command", "ls"}};
  const std::vector<Row> rows = {
      {"queued", card("Bash", ls, Status::queued), "clock", &QuvColors::secondary, {}},
      {"waiting", card("Bash", ls, Status::waitingForApproval), "hand.raised.fill", &QuvColors::warning, {}},
      {"judging", card("Bash", ls, Status::judging), "shield.lefthalf.filled", &QuvColors::accent,
       q(tool_texts::judgingTip)},
      {"running", card("Bash", ls, Status::running), "", nullptr, {}},
      {"done, cut off", card("Agent", JSONObject{}, Status::done, cutOff), "circle.lefthalf.filled",
       &QuvColors::warning, q(tool_texts::cutOffTip)},
      {"done", card("Agent", JSONObject{}, Status::done, "all good"), "checkmark.circle.fill", &QuvColors::success, {}},
      {"failed", card("Bash", ls, Status::failed, "no"), "xmark.octagon.fill", &QuvColors::danger, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CardFixture f;
    ToolCardView& view = f.make(row.c);
    const bool spinner = std::string_view(row.symbol).empty();
    EXPECT_EQ(view.spinner()->isVisible(), spinner);
    EXPECT_EQ(view.statusIcon()->isVisible(), !spinner);
    if (spinner) continue;
    // The icon keeps its symbol and its resolved tint as dynamic properties, so neither has to be
    // read from pixels.
    EXPECT_EQ(view.statusIcon()->property("symbol").toString(), QString::fromUtf8(row.symbol));
    EXPECT_EQ(view.statusIcon()->property("tint").value<QColor>(), f.services.appearance.resolve(*row.tint));
    EXPECT_EQ(view.statusIcon()->toolTip(), row.tip);
  }
}

TEST(ToolCardView, HeaderOutputAndNotesFollowTheCard) {
  // One line, longer than the 600 characters a preview holds, so the cut comes from the length and
  // not from the line count.
  std::string longLine(700, 'x');
  struct Row {
    const char* name;
    ToolCard c;
    // Receives the fixture too, as its appearance is needed to resolve the expected colours.
    std::function<void(CardFixture&, ToolCardView&)> check;
  };
  auto timed = [](ToolCard c, std::optional<double> took) {
    // The running case is given a duration of 90 s as well, so it is the state that hides the
    // label there and not a missing value.
    c.took = took;
    c.startedAt = WallTime{};
    return c;
  };
  const JSONValue ls = JSONObject{{"command", "ls -la"}};
  // One of the two lines changes, "b" to "c", which gives the "+1 −1" expected in the label.
  const JSONValue edit = JSONObject{{"file_path", "/home/ann/src/a.txt"}, {"old_string", "a\nb"}, {"new_string", "a\nc"}};
  const std::vector<Row> rows = {
      {"exit code", card("Bash", ls, Status::failed, "boom\n(exit code 2)"),
       [](CardFixture& f, ToolCardView& v) {
         EXPECT_TRUE(v.exitLabel()->isVisible());
         // The number comes from the "(exit code 2)" at the end of the output; the test sets no
         // separate field for it.
         EXPECT_EQ(v.exitLabel()->text(), QStringLiteral("종료 코드 2"));
         EXPECT_EQ(v.exitLabel()->palette().color(QPalette::WindowText), f.services.appearance.resolve(QuvColors::danger));
         // rgb() leaves the alpha out, so a translucent border of the same colour passes.
         EXPECT_EQ(v.borderColour().rgb(), f.services.appearance.resolve(QuvColors::danger).rgb());
       }},
      {"0.05 s shows no duration", timed(card("Bash", ls, Status::done, "ok"), 0.05),
       [](CardFixture&, ToolCardView& v) { EXPECT_FALSE(v.durationLabel()->isVisible()); }},
      {"running shows no duration", timed(card("Bash", ls, Status::running), 90),
       [](CardFixture&, ToolCardView& v) { EXPECT_FALSE(v.durationLabel()->isVisible()); }},
      {"done shows its duration", timed(card("Bash", ls, Status::done, "ok"), 4.2),
       [](CardFixture&, ToolCardView& v) {
         EXPECT_TRUE(v.durationLabel()->isVisible());
         EXPECT_EQ(v.durationLabel()->text(), QStringLiteral("4.2초"));
         EXPECT_EQ(v.label()->fullText(), QStringLiteral("ls -la"));
         EXPECT_EQ(v.label()->toolTip(), QStringLiteral("ls -la"));
       }},
      {"three lines", card("Bash", ls, Status::done, "1\n2\n3"),
       [](CardFixture&, ToolCardView& v) {
         EXPECT_TRUE(v.preview()->isVisible());
         EXPECT_EQ(v.preview()->text(), QStringLiteral("1\n2\n3"));
         // Three lines are what the folded preview holds, so nothing is left to report; with four,
         // the label says 4 − 3 = 1.
         EXPECT_FALSE(v.moreLabel()->isVisible());
       }},
      {"four lines", card("Bash", ls, Status::done, "1\n2\n3\n4"),
       [](CardFixture&, ToolCardView& v) {
         EXPECT_EQ(v.preview()->text(), QStringLiteral("1\n2\n3"));
         EXPECT_TRUE(v.moreLabel()->isVisible());
         EXPECT_EQ(v.moreLabel()->text(), QStringLiteral("… +1줄"));
       }},
      {"600 characters", card("Bash", ls, Status::done, longLine),
       [](CardFixture&, ToolCardView& v) { EXPECT_EQ(v.preview()->text().size(), 600); }},
      {"done Read: the count", card("Read", JSONObject{{"file_path", "/x"}}, Status::done, "a\nb\nc\nd\ne"),
       [](CardFixture&, ToolCardView& v) {
         // A Read that succeeded shows the number of its output lines instead of their text. A
         // failed one, further down, previews its output like other tools, since it holds the
         // error.
         EXPECT_FALSE(v.preview()->isVisible());
         EXPECT_TRUE(v.countLabel()->isVisible());
         EXPECT_EQ(v.countLabel()->text(), QStringLiteral("✓ 5줄"));
       }},
      {"failed Read: three lines", card("Read", JSONObject{{"file_path", "/x"}}, Status::failed, "e1\ne2\ne3\ne4"),
       [](CardFixture&, ToolCardView& v) {
         EXPECT_EQ(v.preview()->text(), QStringLiteral("e1\ne2\ne3"));
         EXPECT_FALSE(v.countLabel()->isVisible());
       }},
      {"no output: no chevron", card("Bash", ls, Status::queued),
       [](CardFixture&, ToolCardView& v) {
         // Without an output there is nothing to unfold, so the chevron is hidden.
         EXPECT_FALSE(v.chevron()->isVisible());
         EXPECT_FALSE(v.preview()->isVisible());
         EXPECT_FALSE(v.countLabel()->isVisible());
       }},
      {"empty output: chevron, nothing folded", card("Bash", ls, Status::done, ""),
       [](CardFixture&, ToolCardView& v) {
         // An empty output still counts as an output: the chevron shows although there is nothing
         // to preview or count.
         EXPECT_TRUE(v.chevron()->isVisible());
         EXPECT_FALSE(v.preview()->isVisible());
         EXPECT_FALSE(v.countLabel()->isVisible());
       }},
      {"Edit done", card("Edit", edit, Status::done, "Edited a.txt at line 4"),
       [](CardFixture&, ToolCardView& v) {
         EXPECT_TRUE(v.diffView()->isVisible());
         // The fading effect is off for an edit that is done and on while it waits or after it
         // failed. A done edit shows its diff in place of the output text; a failed one shows the
         // faded diff and its error.
         EXPECT_FALSE(v.diffOpacity()->isEnabled());
         EXPECT_FALSE(v.preview()->isVisible());
         EXPECT_FALSE(v.countLabel()->isVisible());
         EXPECT_EQ(v.label()->fullText(), QStringLiteral("a.txt +1 −1"));
       }},
      {"Edit waiting", card("Edit", edit, Status::waitingForApproval),
       [](CardFixture&, ToolCardView& v) {
         EXPECT_TRUE(v.diffOpacity()->isEnabled());
         EXPECT_DOUBLE_EQ(v.diffOpacity()->opacity(), ToolCardView::kPendingDiffOpacity);
       }},
      {"Edit failed", card("Edit", edit, Status::failed, "old_string not found"),
       [](CardFixture&, ToolCardView& v) {
         EXPECT_TRUE(v.diffOpacity()->isEnabled());
         EXPECT_TRUE(v.preview()->isVisible());
         EXPECT_EQ(v.preview()->text(), QStringLiteral("old_string not found"));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CardFixture f;
    row.check(f, f.make(row.c));
  }
}

TEST(ToolCardView, NotesAndBorders) {
  CardFixture f;
  ToolCard blocked = card("Bash", JSONObject{{"command", "rm -rf /"}}, Status::failed, "denied");
  blocked.autoNote = "auto 차단: destructive";
  ToolCardView& red = f.make(blocked);
  EXPECT_EQ(red.note()->palette().color(QPalette::WindowText), f.services.appearance.resolve(QuvColors::danger));
  // At most two lines, as a short note may fit on one; the long note below has to be cut at
  // exactly two.
  EXPECT_LE(red.note()->height(), 2 * red.note()->fontMetrics().lineSpacing());
  // The failed card's border, probed on its left edge half way down.
  const QImage failed = red.grab().toImage();
  const QColor edge = failed.pixelColor(0, red.height() / 2);
  // Looks for a clear lead of red over green instead of an exact colour. The image was taken
  // before the next make(), which deletes this view.
  EXPECT_GT(edge.red(), edge.green() + 10) << edge.name().toStdString();

  ToolCard allowed = card("Bash", JSONObject{{"command", "ls"}}, Status::done, "ok");
  allowed.autoNote = "auto 허용: " + std::string(300, 'y');
  ToolCardView& dim = f.make(allowed);
  EXPECT_EQ(dim.note()->palette().color(QPalette::WindowText), f.services.appearance.resolve(QuvColors::secondary));
  EXPECT_EQ(dim.note()->height(), 2 * dim.note()->fontMetrics().lineSpacing());
  const QImage done = dim.grab().toImage();
  const QColor grey = done.pixelColor(0, dim.height() / 2);
  // In a grey the channels lie close together, so a border drawn in the danger colour would fail
  // here.
  EXPECT_LE(std::abs(grey.red() - grey.green()), 6) << grey.name().toStdString();
}

TEST(ToolCardView, TheChevronAndExpandAllShowTheWholeOutput) {
  CardFixture f;
  std::string big;
  while (big.size() < 4 * 1024 * 1024) big += "output line with some text in it, number " + std::to_string(big.size()) + "\n";
  ToolCardView& view = f.make(card("Bash", JSONObject{{"command", "yes"}}, Status::done, big));
  // The view for the whole output does not exist until the card is first unfolded, so a folded
  // card does not lay out these 4 MiB of text.
  EXPECT_EQ(view.outputView(), nullptr);
  EXPECT_EQ(view.chevron()->property("symbol").toString(), QStringLiteral("chevron.down"));
  view.chevron()->click();
  f.settle();
  EXPECT_TRUE(f.toggled);
  ASSERT_NE(view.outputView(), nullptr);
  EXPECT_TRUE(view.outputView()->isVisible());
  // The text is far taller than the limit, so the height stops there and the rest has to be
  // scrolled to.
  EXPECT_EQ(view.outputView()->height(), ToolCardView::kOutputMax);
  // The text is plain ASCII, so its bytes and UTF-16 units are equal in number and a lost
  // character would show.
  EXPECT_EQ(view.outputView()->toPlainText().size(), static_cast<qsizetype>(big.size()));
  EXPECT_TRUE(view.outputView()->isReadOnly());
  EXPECT_EQ(view.chevron()->property("symbol").toString(), QStringLiteral("chevron.up"));
  EXPECT_FALSE(view.preview()->isVisible());
  // Expand-all with the toggle on folds this card again.
  view.setCard(view.card(), true, f.row.cwd);
  // The toggle inverts what expand-all asks for: with expand-all off it unfolded the card, with
  // expand-all on it folds it. The output view is kept and hidden, not deleted.
  EXPECT_FALSE(view.full());
  EXPECT_FALSE(view.outputView()->isVisible());
}

// Groups

// Where FakeTime starts.
constexpr WallTime kStart = ManualClock::defaultStart;

ChatItem bash(std::int64_t id, std::string command, Status status, bool started, std::string description = "list") {
  JSONObject input{{"command", std::move(command)}};
  // An empty description leaves the key out altogether instead of storing an empty string, which
  // is what the "no description" case needs.
  if (!description.empty()) input["description"] = std::move(description);
  ToolCard c = card("Bash", std::move(input), status);
  c.id = "toolu_" + std::to_string(id);
  // The start is the moment the fake clock begins, so the elapsed time equals what a test
  // advances. It is set apart from the status because a queued command has no start.
  if (started) c.startedAt = kStart;
  return ChatItem{id, ChatItem::Tool{std::move(c)}};
}

struct GroupFixture : RowsFixture {
  test::FakeTime time;
  // Opener, icons, appearance and fonts are those of the base fixture, but timers and clock come
  // from `time`. That member must stay above this one, as initialisers run in the order of
  // declaration.
  ChatRowServices timed{
      .answer = AnswerServices{opener, time.timers(), *RowsFixture::view->icons},
      .appearance = *RowsFixture::view->appearance,
      .fonts = RowsFixture::view->fonts,
      .clock = time.clock(),
      .chatFont = AnswerView::familyFont({}, 13, false),
      .answerFonts = {},
  };
  // Holds whether the block is unfolded. The view writes to it through a reference, so it has to
  // be declared before `group` and outlive it.
  RowFlags flags;
  std::unique_ptr<ToolGroupView> group;
  std::map<std::string, std::pair<std::string, std::vector<std::string>>> live;  // session → command, lines
  std::vector<std::string> reads;

  GroupFixture() {
    // Gives lines back when the session has an entry and its command is the one asked for, and an
    // empty list otherwise. The lambda captures `this`, so the fixture must stay where it was
    // built.
    timed.runningLines = [this](const std::string& session, const std::string& command) {
      reads.push_back(session + " " + command);
      const auto found = live.find(session);
      if (found == live.end() || found->second.first != command) return std::vector<std::string>{};
      return found->second.second;
    };
  }
  ChatRowValue value(std::vector<ChatItem> items, bool isLive) {
    ToolGroup made{.items = std::move(items), .summary = "", .live = isLive};
    // Computed from `made.items`, since `items` has been moved from by now and is empty.
    made.summary = chat_display::summary(made.items);
    return ChatRowValue::make(ChatSegment{made}, {}, row);
  }
  ToolGroupView& make(std::vector<ChatItem> items, bool isLive) {
    group = std::make_unique<ToolGroupView>(timed, flags);
    group->setValue(value(std::move(items), isLive));
    // The row's height depends on its value, so it is asked after setValue().
    group->resize(600, group->rowHeight(600));
    group->show();
    settle();
    return *group;
  }
};

TEST(ToolGroupView, HeaderAndShellBlockByState) {
  struct Row {
    const char* name;
    std::vector<ChatItem> items;
    bool live;
    std::optional<std::string> session = "s1";
    bool indicator;
    std::vector<std::string> shell;
  };
  // The block needs a started Bash call with a string command and a session id. While "make" runs,
  // asking for "ls" finds no lines: with a description the block still shows "$ ls", without one
  // it stays away.
  const std::vector<Row> rows = {
      {"finished", {read(1, "/a"), bash(2, "ls", Status::done, true)}, false, "s1", false, {}},
      {"live Read", {read(1, "/a"), ChatItem{2, ChatItem::Tool{[] {
                                                ToolCard c = card("Read", JSONObject{{"file_path", "/b"}}, Status::running);
                                                c.startedAt = kStart;
                                                return c;
                                              }()}}},
       true, "s1", true, {}},
      {"live Bash queued", {bash(1, "make", Status::queued, false)}, true, "s1", true, {}},
      {"live Bash started", {bash(1, "make", Status::running, true)}, true, "s1", true, {"$ make", "cc a.c", "cc b.c"}},
      {"another command runs", {bash(1, "ls", Status::running, true)}, true, "s1", true, {"$ ls"}},
      {"no description, nothing running", {bash(1, "ls", Status::running, true, "")}, true, "s1", true, {}},
      {"no session id", {bash(1, "make", Status::running, true)}, true, std::nullopt, true, {}},
      {"a command that is not a string",
       {ChatItem{1, ChatItem::Tool{[] {
                   // A number stands where a string is expected; the group must still be built,
                   // just without a shell block.
                   ToolCard c = card("Bash", JSONObject{{"command", 3.0}, {"description", "x"}}, Status::running);
                   c.startedAt = kStart;
                   return c;
                 }()}}},
       true, "s1", true, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    GroupFixture f;
    // Set before make(), because the value built there takes the session id from `row`.
    f.row.sessionID = row.session;
    f.live["s1"] = {"make", {"cc a.c", "cc b.c"}};
    ToolGroupView& view = f.make(row.items, row.live);
    EXPECT_EQ(view.busy()->isVisible(), row.indicator);
    EXPECT_EQ(view.summaryLabel()->isVisible(), !row.live);
    EXPECT_EQ(view.liveLabel()->isVisible(), row.live);
    EXPECT_EQ(view.shellLines(), row.shell);
    EXPECT_EQ(view.shellBlock()->isVisible(), !row.shell.empty());
    // The timer of the live line runs for a queued command and for a Read too, so it does not
    // depend on the shell block.
    EXPECT_EQ(view.lineTimerActive(), row.live);
    if (!row.live) {
      EXPECT_EQ(view.summaryLabel()->text().toStdString(), chat_display::summary(row.items));
    }
  }
}

TEST(ToolGroupView, LiveLineAndShellLinesFollowTheTimers) {
  GroupFixture f;
  f.live["s1"] = {"make", {"step 1"}};
  ToolGroupView& view = f.make({bash(1, "make", Status::running, true, "build")}, true);
  EXPECT_TRUE(view.shellTimerActive());
  const QString first = view.liveLabel()->fullText();
  // The command started at the moment the fake clock stands at, so no time has passed; one second
  // later the same label has to end in 1.0.
  EXPECT_TRUE(first.endsWith(QStringLiteral("0.0초"))) << first.toStdString();
  f.time.advanceBy(1.0);
  EXPECT_TRUE(view.liveLabel()->fullText().endsWith(QStringLiteral("1.0초"))) << view.liveLabel()->fullText().toStdString();
  // The table changes without the view being told. The new line appears once the shell timer asks
  // again, for which half a second on the fake clock is enough.
  f.live["s1"] = {"make", {"step 1", "step 2"}};
  f.time.advanceBy(0.5);
  EXPECT_EQ(view.shellLines(), (std::vector<std::string>{"$ make", "step 1", "step 2"}));
  // The turn ends: the summary shows and no timer runs.
  view.setValue(f.value({bash(1, "make", Status::done, true, "build")}, false));
  // Both timers have to stop with the turn, or a finished group would go on asking for lines and
  // redrawing its time.
  EXPECT_FALSE(view.lineTimerActive());
  EXPECT_FALSE(view.shellTimerActive());
  EXPECT_FALSE(view.shellBlock()->isVisible());
}

TEST(ToolGroupView, FoldingExpandAllAndGrowth) {
  GroupFixture f;
  ToolGroupView& view = f.make({read(1, "/a"), read(2, "/b")}, false);
  EXPECT_EQ(view.chevronSymbol(), QStringLiteral("chevron.right"));
  EXPECT_EQ(view.header()->toolTip(), q(tool_texts::unfoldTip));
  // The rows of the items are not built while the block is folded.
  EXPECT_TRUE(view.itemRows().empty());
  const int folded = view.rowHeight(600);
  QTest::mouseClick(view.header(), Qt::LeftButton, {}, QPoint(300, 5));
  // The click writes the unfolded state into the caller's flags, which is how it survives the new
  // value set below.
  EXPECT_TRUE(f.flags.open);
  ASSERT_EQ(view.itemRows().size(), 2U);
  EXPECT_EQ(view.itemRows()[0]->x(), ToolGroupView::kItemIndent);
  // Unfolding changes the height the row asks for, so whoever places the row has to ask again.
  EXPECT_GT(view.rowHeight(600), folded);
  EXPECT_EQ(view.chevronSymbol(), QStringLiteral("chevron.down"));
  EXPECT_EQ(view.header()->toolTip(), q(tool_texts::foldTip));

  // The block grows and keeps its unfolding (the flags live with the row, not in its value).
  const ChatRowValue grown = f.value({read(1, "/a"), read(2, "/b"), read(3, "/c")}, false);
  view.setValue(grown);
  EXPECT_EQ(view.itemRows().size(), 3U);
  // The same value drawn for a row whose flag is off stays folded: the flag is no part of the value.
  RowFlags other;
  ToolGroupView twin(f.timed, other);
  twin.setValue(grown);
  EXPECT_TRUE(twin.itemRows().empty());
  // A value built anew from the same items compares equal, so unfolding one view and drawing
  // another has left no trace in it.
  EXPECT_TRUE(grown == f.value({read(1, "/a"), read(2, "/b"), read(3, "/c")}, false));

  // Expand-all unfolds a folded block.
  GroupFixture g;
  // Set before make(), as the expand-all state travels to the view inside the value.
  g.row.detailsExpanded = true;
  ToolGroupView& all = g.make({read(1, "/a")}, false);
  // The block is open although its own flag is off: the flag and the expand-all state are separate
  // reasons to unfold, and the second does not write to the first.
  EXPECT_FALSE(g.flags.open);
  EXPECT_EQ(all.chevronSymbol(), QStringLiteral("chevron.down"));
  EXPECT_EQ(all.header()->toolTip(), q(tool_texts::foldTip));
  EXPECT_EQ(all.itemRows().size(), 1U);
}

}  // namespace
}  // namespace quv::app
