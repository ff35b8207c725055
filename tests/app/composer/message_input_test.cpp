/*
 * Tests of the message input alone: which keys, pastes, drops and composition events it hands to
 * its owner, in what order, and what text and caret remain. A recording owner stands behind the
 * callbacks. It logs most of them as lines, keeps the latest text as its draft, and gives the
 * answers a test has set, which decide whether the input goes on to its next step. Tests set the
 * answers, install the callbacks, put text in and then send events, so the recorded lines show the
 * whole chain a key went through.
 */
#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QInputMethodEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <string>
#include <vector>

#include "app/composer/message_input.h"
#include "support/app/event_loop.h"

namespace quv::app {
namespace {

// An owner that records every callback as one line and answers as the test says.
struct Owner {
  std::vector<std::string> calls;
  std::string draft;
  // Copied as a value when callbacks() runs, so a change reaches the input only through a new
  // setCallbacks. The other answers are read through the captured pointer at the moment of the
  // call.
  bool canSend = true;
  KeyAnswer keyAnswer = KeyAnswer::pass();
  bool recall = false;
  std::optional<std::string> suggestion;
  bool sendAsIs = false;
  bool commandReturn = false;
  std::optional<std::string> images;
  std::optional<std::string> pasteText;
  std::vector<std::size_t> carets;

  // The lambdas capture this, so the owner must stay in place and outlive the input that holds
  // them.
  MessageInput::Callbacks callbacks() {
    MessageInput::Callbacks c;
    c.canSend = canSend;
    // Text changes go to the draft and not into calls, so the expected call lists stay free of
    // them. Caret moves have a list of their own for the same reason.
    c.onText = [this](const std::string& text) { draft = text; };
    c.onRecall = [this] {
      calls.push_back("recall");
      return recall;
    };
    c.onImages = [this](const QMimeData&) {
      calls.push_back("images");
      return images;
    };
    c.onSuggestion = [this](SuggestionKey key) {
      calls.push_back(key == SuggestionKey::accept ? "suggestion accept" : "suggestion dismiss");
      return suggestion;
    };
    c.onKey = [this](InputKey key, const std::string& text, std::size_t caret) {
      // Indexed by the enum's value, so the names must stand in the order of InputKey's
      // enumerators.
      static const char* names[] = {"up", "down", "tab", "enter", "escape", "backspace", "delete"};
      // Empty text leaves two spaces in a row: Up in an empty input gives "key up", a space,
      // nothing, a space and "0", hence "key up  0" in the expected lists.
      calls.push_back(std::string("key ") + names[static_cast<int>(key)] + " " + text + " " + std::to_string(caret));
      return keyAnswer;
    };
    c.onCaret = [this](std::size_t caret) { carets.push_back(caret); };
    c.onSendAsIs = [this] {
      calls.push_back("sendAsIs");
      return sendAsIs;
    };
    c.onPasteText = [this](const std::string& text) {
      calls.push_back("pasteText " + text);
      return pasteText;
    };
    c.onControlR = [this] {
      calls.push_back("controlR");
      return true;
    };
    c.onCommandReturn = [this] {
      calls.push_back("commandReturn");
      return commandReturn;
    };
    c.onSend = [this] { calls.push_back("send"); };
    return c;
  }
};

// The owner is declared before the input and so is destroyed after it, which keeps the captured
// pointer valid for the input's whole life.
struct Fixture {
  Owner owner;
  MessageInput input;
  Fixture() {
    input.resize(400, 60);
    input.show();
    refresh();
  }
  void refresh() { input.setCallbacks(owner.callbacks()); }
  // Puts text in without key events and sets the draft by hand, so that both sides agree before
  // the key under test. The caret ends up behind the text: "ab" is later reported with caret 2.
  void type(const std::string& text) {
    input.setText(text);
    owner.draft = text;
  }
};

// One key press: the text before it, the owner's calls expected in order, and the text left
// afterwards.
struct KeyRow {
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
  std::string text;
  std::vector<std::string> calls;
  std::string after;
};

TEST(MessageInput, OffersEachKeyAndModifierToTheOwnerInOrder) {
  // The owner's default answers decline everything, so each row shows how far a key travels when
  // nobody takes it. Ctrl+Return, for example, records "commandReturn" and then "send", without a
  // "key enter" between them. Delete in "ab" is offered with caret 2 but removes nothing, since
  // the caret stands at the end. The Return rows keep their "a" because this owner merely records
  // the send; emptying the input is left to the owner.
  const std::vector<KeyRow> rows = {
      {"up in an empty input: the owner, then recall", Qt::Key_Up, Qt::NoModifier, "", {"key up  0", "recall"}, ""},
      {"up with text reaches only the owner", Qt::Key_Up, Qt::NoModifier, "a", {"key up a 1"}, "a"},
      {"shift+up is the text view's", Qt::Key_Up, Qt::ShiftModifier, "a", {}, "a"},
      {"down", Qt::Key_Down, Qt::NoModifier, "a", {"key down a 1"}, "a"},
      {"tab in an empty input: the owner, then the suggestion, then a tab", Qt::Key_Tab, Qt::NoModifier, "",
       {"key tab  0", "suggestion accept"}, "\t"},
      {"tab with text never reaches the suggestion", Qt::Key_Tab, Qt::NoModifier, "a", {"key tab a 1"}, "a\t"},
      {"right only for the suggestion", Qt::Key_Right, Qt::NoModifier, "", {"suggestion accept"}, ""},
      {"escape in an empty input", Qt::Key_Escape, Qt::NoModifier, "", {"key escape  0", "suggestion dismiss"}, ""},
      {"return is enter, then the send", Qt::Key_Return, Qt::NoModifier, "a", {"key enter a 1", "send"}, "a"},
      {"keypad enter is enter too", Qt::Key_Enter, Qt::KeypadModifier, "a", {"key enter a 1", "send"}, "a"},
      {"shift+return breaks the line with a line feed", Qt::Key_Return, Qt::ShiftModifier, "a", {}, "a\n"},
      {"alt+return asks send-as-is, then breaks the line", Qt::Key_Return, Qt::AltModifier, "a", {"sendAsIs"},
       "a\n"},
      {"ctrl+return asks the owner, then goes on as a plain return", Qt::Key_Return, Qt::ControlModifier, "a",
       {"commandReturn", "send"}, "a"},
      {"ctrl+keypad enter", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, "a", {"commandReturn", "send"},
       "a"},
      {"ctrl+r", Qt::Key_R, Qt::ControlModifier, "a", {"controlR"}, "a"},
      {"ctrl+shift+r is not ctrl+r", Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier, "a", {}, "a"},
      {"backspace with an empty selection", Qt::Key_Backspace, Qt::NoModifier, "ab", {"key backspace ab 2"}, "a"},
      {"delete with an empty selection", Qt::Key_Delete, Qt::NoModifier, "ab", {"key delete ab 2"}, "ab"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new owner and input for every row, so no calls, text or caret carry over.
    Fixture f;
    f.type(row.text);
    QTest::keyClick(&f.input, static_cast<Qt::Key>(row.key), row.modifiers);
    EXPECT_EQ(f.owner.calls, row.calls);
    EXPECT_EQ(f.input.text(), row.after);
  }
}

TEST(MessageInput, BackspaceOverASelectionIsNotOffered) {
  Fixture f;
  f.type("abc");
  f.input.selectAll();
  QTest::keyClick(&f.input, Qt::Key_Backspace);
  EXPECT_TRUE(f.owner.calls.empty());
  EXPECT_EQ(f.input.text(), "");
  // The owner is not asked about the key, yet it still learns of the deletion through onText.
  EXPECT_EQ(f.owner.draft, "");
}

TEST(MessageInput, HandledAndEditAnswersAndReturnWithoutCanSend) {
  Fixture f;
  // With the default pass answer the same key goes on to "recall"; handled ends the chain after
  // the first call.
  f.owner.keyAnswer = KeyAnswer::handled();
  f.refresh();
  f.type("");
  QTest::keyClick(&f.input, Qt::Key_Up);
  EXPECT_EQ(f.owner.calls, std::vector<std::string>({"key up  0"}));  // no recall after a handled key

  Fixture g;
  // Must be set before refresh(), which copies it into the callbacks. The Return is still offered
  // to the owner, but no send follows.
  g.owner.canSend = false;
  g.refresh();
  g.type("a");
  QTest::keyClick(&g.input, Qt::Key_Return);
  EXPECT_EQ(g.owner.calls, std::vector<std::string>({"key enter a 1"}));
  EXPECT_EQ(g.input.text(), "a");  // neither a send nor a line break
}

TEST(MessageInput, AnEditAnswerIsOneUndoStepWithItsCaretClamped) {
  Fixture f;
  // Real key events make this an edit with its own undo step, which is the state the undo below
  // has to come back to.
  QTest::keyClicks(&f.input, "x");
  EXPECT_EQ(f.owner.draft, "x");
  // Caret 99 lies beyond the eight units of "replaced", so it is expected at 8. The Tab that
  // triggers the edit must insert nothing itself.
  f.owner.keyAnswer = KeyAnswer::edit("replaced", 99);
  f.refresh();
  QTest::keyClick(&f.input, Qt::Key_Tab);
  EXPECT_EQ(f.input.text(), "replaced");
  EXPECT_EQ(f.owner.draft, "replaced");
  EXPECT_EQ(f.input.caret(), 8u);
  // A single undo has to bring back "x". If removing the old text and inserting the new were
  // separate steps, it would stop halfway. The draft must follow the undo as well.
  f.input.undo();
  EXPECT_EQ(f.input.text(), "x");
  EXPECT_EQ(f.owner.draft, "x");
}

TEST(MessageInput, CaretsCountUTF16Units) {
  Fixture f;
  f.type("😀한a");
  // Two units for the emoji, one for 한 and one for a make 4. Counting code points would give 3,
  // and UTF-8 bytes 8.
  EXPECT_EQ(f.input.caret(), 4u);  // the emoji is two units
  // The same text with another caret, so the move to 2, just behind the emoji, is the visible
  // effect.
  f.owner.keyAnswer = KeyAnswer::edit("😀한a", 2);
  f.refresh();
  QTest::keyClick(&f.input, Qt::Key_Down);
  EXPECT_EQ(f.input.caret(), 2u);
  EXPECT_EQ(f.owner.carets.back(), 2u);
  // Typing at the new place proves that the real cursor moved and did not split the emoji's
  // surrogate pair.
  QTest::keyClicks(&f.input, "|");
  EXPECT_EQ(f.owner.draft, "😀|한a");
  EXPECT_EQ(f.owner.calls.front(), "key down 😀한a 4");
}

TEST(MessageInput, PreEditBlocksKeysAndHoldsTheOwnersTextUntilTheCommit) {
  Fixture f;
  f.type("a");
  // A pre-edit string without a commit string starts a composition. Its ㅎ is shown but is not part
  // of text(), which stays "a" further down.
  QInputMethodEvent preedit(QStringLiteral("ㅎ"), {});
  QApplication::sendEvent(&f.input, &preedit);
  ASSERT_TRUE(f.input.composing());
  // The input method takes the keys that edit its composition; these reach the input while it composes.
  for (auto key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Escape, Qt::Key_Return}) {
    QTest::keyClick(&f.input, key);
  }
  // Outside a composition these three would record "sendAsIs", "controlR" and "commandReturn".
  QTest::keyClick(&f.input, Qt::Key_Return, Qt::AltModifier);
  QTest::keyClick(&f.input, Qt::Key_R, Qt::ControlModifier);
  QTest::keyClick(&f.input, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(f.owner.calls.empty());

  f.input.setText("from the owner");
  EXPECT_EQ(f.input.text(), "a");  // held while composing
  // An event with a commit string and no pre-edit ends the composition. The owner's held text then
  // wins, and the committed 한 does not remain in it.
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("한"));
  QApplication::sendEvent(&f.input, &commit);
  EXPECT_FALSE(f.input.composing());
  EXPECT_EQ(f.input.text(), "from the owner");
}

// An input method that has taken Return or Escape may hand the key on before its own end of the composition
// (ibus in its synchronous mode): the input leaves the end to it, so the syllable comes once, and the key
// after is the owner's again. One that does nothing with the key leaves the composition to the input.
TEST(MessageInput, AKeyHandedOnBeforeTheInputMethodEndsTheCompositionLeavesTheEndToIt) {
  for (auto key : {Qt::Key_Escape, Qt::Key_Return}) {
    SCOPED_TRACE(key);
    Fixture f;
    QInputMethodEvent preedit(QStringLiteral("한"), {});
    QApplication::sendEvent(&f.input, &preedit);
    QTest::keyClick(&f.input, key);
    // An empty event clears the pre-edit and the syllable follows in a second event. Between the
    // two nothing is composed and nothing is committed yet.
    QInputMethodEvent cleared;
    QApplication::sendEvent(&f.input, &cleared);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("한"));
    QApplication::sendEvent(&f.input, &commit);
    // Gives work the input has put off a chance to run. A commit of its own on top of the input
    // method's would leave 한한.
    test::pumpTurns(2);
    EXPECT_FALSE(f.input.composing());
    EXPECT_EQ(f.input.text(), "한");
    EXPECT_TRUE(f.owner.calls.empty());
    // With the composition over, the same kind of key reaches the owner again, now with the
    // committed syllable and caret 1.
    QTest::keyClick(&f.input, Qt::Key_Escape);
    EXPECT_EQ(f.owner.calls, std::vector<std::string>{"key escape 한 1"});
  }
}

TEST(MessageInput, PastesGoThroughImagesThenPasteTextThenPlainText) {
  struct Row {
    const char* name;
    std::optional<std::string> images;
    std::optional<std::string> pasteText;
    QString clipboard;
    std::vector<std::string> calls;
    std::string after;
  };
  // For images, no value means "not mine" and the paste goes on to the text, while an empty string
  // means taken with nothing to insert, so "x" stays as it is. The images are asked about first
  // even when the clipboard holds just text. The last row shows that CR LF has already become a
  // line feed when onPasteText sees the text.
  const std::vector<Row> rows = {
      {"images taken", std::string("[Image #1]"), std::nullopt, "ignored", {"images"}, "x[Image #1]"},
      {"images taken, nothing to insert", std::string(), std::nullopt, "ignored", {"images"}, "x"},
      {"a placeholder for the text", std::nullopt, std::string("[Pasted text #1]"), "long",
       {"images", "pasteText long"}, "x[Pasted text #1]"},
      {"NBSP kept, CR LF a line feed", std::nullopt, std::nullopt, QString::fromUtf8("a\u00A0b\r\nc"),
       {"images", "pasteText a\u00A0b\nc"}, "xa\u00A0b\nc"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    f.owner.images = row.images;
    f.owner.pasteText = row.pasteText;
    f.refresh();
    f.type("x");
    QApplication::clipboard()->setText(row.clipboard);
    f.input.paste();
    EXPECT_EQ(f.owner.calls, row.calls);
    EXPECT_EQ(f.input.text(), row.after);
    // The draft must match too: pasted text is reported through onText like typed text.
    EXPECT_EQ(f.owner.draft, row.after);
  }
}

// The input with its drop handler in reach: a synthetic drop event does not pass the application's drag
// checks on its way to the viewport.
struct DropTarget final : MessageInput {
  // dropEvent is protected in the base class, hence the subclass that forwards to it.
  void drop(QDropEvent* event) { dropEvent(event); }
};

TEST(MessageInput, DroppedImagesTakeTheFocusAndGoInAtTheSelection) {
  Owner owner;
  owner.images = "[Image #1]";
  DropTarget input;
  input.setCallbacks(owner.callbacks());
  input.show();
  input.setText("ab");
  // textCursor() returns a copy, so the new position takes effect with setTextCursor. Position 1
  // lies between a and b.
  QTextCursor cursor = input.textCursor();
  cursor.setPosition(1);
  input.setTextCursor(cursor);
  // Takes the focus away first, so that the last check shows the drop bringing it back.
  input.clearFocus();
  QMimeData mime;
  // The recording owner answers with its fixed text and does not open the file.
  mime.setUrls({QUrl::fromLocalFile("/tmp/picture.png")});
  // The drop point is far to the right of the two letters. Inserting there would give "ab[Image
  // #1]".
  QDropEvent drop(QPointF(300, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  input.drop(&drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(input.text(), "a[Image #1]b");  // at the selection, not where it was dropped
  EXPECT_EQ(owner.draft, "a[Image #1]b");
  // focusWidget() names the child that last asked for the focus, so this holds even if the window
  // is not active.
  EXPECT_EQ(input.focusWidget(), &input);
}

TEST(MessageInput, HeightFollowsTheTextBetween44And160) {
  Fixture f;
  QApplication::processEvents();
  // The fixture asked for a height of 60, so the minimum here shows that the input sets its own
  // height.
  EXPECT_EQ(f.input.height(), MessageInput::minHeight);
  f.type("1\n2\n3\n4");
  QApplication::processEvents();
  EXPECT_GT(f.input.height(), MessageInput::minHeight);
  EXPECT_LT(f.input.height(), MessageInput::maxHeight);
  std::string many;
  // Forty line feeds make 41 lines, far more than fit, so the height has to stop at the maximum.
  for (int i = 0; i < 40; ++i) many += "line\n";
  f.type(many);
  QApplication::processEvents();
  EXPECT_EQ(f.input.height(), MessageInput::maxHeight);
}

TEST(MessageInput, PlaceholderAndFocusAfterCreation) {
  QWidget window;
  // The window is the parent and deletes the input when it goes out of scope.
  auto* input = new MessageInput(&window);
  input->setPlaceholderText(QStringLiteral("무엇을 할까요?"));
  window.show();
  // hasFocus() is true only in the active window. The test itself does not call setFocus, so the
  // focus has to come without its help.
  QApplication::setActiveWindow(&window);
  QApplication::processEvents();
  EXPECT_EQ(input->placeholderText(), QStringLiteral("무엇을 할까요?"));
  EXPECT_TRUE(input->hasFocus());
}

}  // namespace
}  // namespace quv::app
