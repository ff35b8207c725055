/*
 * Drives a ComposerController over a recording model and a ComposerDraft, with no widget in
 * between. A test sets the state of the model, passes text in through draftEdited or key, triggers
 * one action, and then compares the recorded calls, the draft and the input history. The model and
 * the draft are shared by reference, so a test can change either between two steps and the
 * controller works with the new state. Rows of a table run on a fixture of their own, which keeps
 * image numbers, paste numbers and history from carrying over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/composer/composer_controller.h"
#include "app/composer/composer_texts.h"
#include "core/composer/shell_line.h"
#include "recording_composer_model.h"
#include "support/temp_dir.h"

namespace quv::app {
namespace {

using Calls = std::vector<std::string>;

// A session folder with a text file and two images, and a file beside it (outside the folder).
struct Fixture {
  // Members are initialised in this order, and the order matters: root is built from home, and the
  // controller is handed model and draft, which must exist before it.
  test::TempDir home;
  std::filesystem::path root = home.path() / "project";
  test::RecordingComposerModel model;
  ComposerDraft draft;
  ComposerController controller{model, draft};

  Fixture() {
    home.write("project/notes.txt", "hello\n");
    home.write("project/a.png", "png");
    home.write("project/b.png", "png");
    home.write("outside.txt", "far\n");
    // The folder is optional. @ mentions are looked up from here, so @notes.txt is inside it while
    // @../outside.txt names an existing file that is not.
    model.folder = root.string();
  }
  // Reports an edit the way an input would. The first character of a message makes the controller
  // warm things up, so the calls are cleared to leave just those of the action under test.
  // Anything recorded earlier is lost as well.
  void type(const std::string& text) {
    controller.draftEdited(text);
    model.calls.clear();
  }
};

// Filled in by hand with no picture file read, for tests that need an attachment's mark and name
// but not its contents.
PreparedImage png() {
  PreparedImage image;
  image.mediaType = "image/png";
  image.data = "AA==";
  image.width = 7;
  return image;
}

TEST(ComposerSend, SendTable) {
  struct Row {
    const char* name;
    std::string draft;
    bool running = false;
    bool asIs = false;
    Calls calls;
    std::string after;
    std::vector<std::string> history;
  };
  // The expected notices are built from the program's own constants, so rewording one leaves the
  // table valid. What the rows check is which notice is chosen.
  const std::string wait(shell_line::waitForRun);
  const std::string usage(shell_line::usage);
  const std::string images(ImageAttachments::notWhileRunning);
  const std::string later(composer_texts::atFileLater);
  // In these rows a draft that was taken is emptied and enters the history, while a refused one
  // stays in place and leaves the history empty. The text is trimmed before it is queued and
  // recorded: "  more  " becomes "more" in both places.
  const std::vector<Row> rows = {
      {"a slash line while running reaches the executor", "/help", true, false, {}, "", {"/help"}},
      {"alt+return queues a slash line as text", "/x", true, true, {"enqueue /x"}, "", {"/x"}},
      {"a shell line while running", "!ls", true, false, {"notice " + wait}, "!ls", {}},
      {"a lone !", "!", false, false, {"notice " + usage}, "!", {}},
      {"a shell line", "!ls -a", false, false, {"runShell ls -a"}, "", {"!ls -a"}},
      {"! and a digit is a message", "!1", false, false, {"timing input.user_row", "send !1"}, "", {"!1"}},
      {"queueing with a mentioned image", "see @a.png", true, false, {"notice " + images}, "see @a.png", {}},
      {"queueing with an attachable @", "read @notes.txt", true, false, {"notice " + later}, "read @notes.txt", {}},
      {"queueing with an @ outside the folder", "read @../outside.txt", true, false,
       {"enqueue read @../outside.txt"}, "", {"read @../outside.txt"}},
      {"a plain message while running is queued", "  more  ", true, false, {"enqueue more"}, "", {"more"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    f.model.running = row.running;
    f.type(row.draft);
    if (row.asIs) {
      EXPECT_TRUE(f.controller.sendAsIs());
    } else {
      f.controller.send(false);
    }
    // The whole list is compared in order, so an extra call fails the row just as a missing one
    // does.
    EXPECT_EQ(f.model.calls, row.calls);
    EXPECT_EQ(f.draft.text, row.after);
    EXPECT_EQ(f.model.history.entries(), row.history);
  }
}

TEST(ComposerSend, QueueingRefusesAnAttachedImageMark) {
  Fixture f;
  f.model.running = true;
  // The image has to be added before the text is typed, because add returns the mark that the text
  // must contain.
  const std::string mark = f.draft.images.add(png(), "shot.png");
  f.type("look " + mark);
  f.controller.send(false);
  EXPECT_EQ(f.model.calls, Calls{"notice " + std::string(ImageAttachments::notWhileRunning)});
  EXPECT_EQ(f.draft.text, "look [Image #1]");
  EXPECT_EQ(f.draft.images.items().size(), 1u);
}

// Attaching is all or nothing. Each mentioned image turns into a numbered mark, but if one cannot
// be prepared, the draft keeps its mentions and no image stays attached.
TEST(ComposerSend, MentionedImagesBecomeMarksAndABrokenOneSendsNothing) {
  Fixture f;
  f.type("@a.png and @b.png");
  f.controller.send(false);
  // The extra parentheses keep the preprocessor from splitting the braced list into several macro
  // arguments at its comma.
  EXPECT_EQ(f.model.calls, (Calls{"timing input.user_row", "send [Image #1] and [Image #2]"}));
  // The outer list has one entry per send, the inner one the image ids in the order of their
  // marks.
  EXPECT_EQ(f.model.sentImages, (std::vector<std::vector<std::int64_t>>{{1, 2}}));
  EXPECT_EQ(f.draft.text, "");

  Fixture g;
  g.model.brokenImages = {"b.png"};
  g.type("@a.png and @b.png");
  g.controller.send(false);
  EXPECT_EQ(g.model.calls, Calls{"notice 이미지를 붙이지 못했습니다(b.png): broken"});
  EXPECT_EQ(g.draft.text, "@a.png and @b.png");
  // a.png comes first and is not broken, yet it must not stay behind, or a second try would carry
  // an image that no mark in the text refers to.
  EXPECT_TRUE(g.draft.images.isEmpty());
  EXPECT_TRUE(g.model.history.entries().empty());
}

TEST(ComposerSend, AttachesFilesNotesTheRestAndExpandsLongPastesAfterTheMentions) {
  Fixture f;
  f.type("read @notes.txt and @missing.txt");
  f.controller.send(false);
  // An assertion that stops the test, since the next line indexes the first element.
  ASSERT_EQ(f.model.sentBlocks.size(), 1u);
  EXPECT_EQ(f.model.sentBlocks[0].size(), 1u);
  ASSERT_EQ(f.model.calls.size(), 3u);
  // A missing file does not hold up the message: notes.txt went out as the single block, and the
  // row about @missing.txt is the last of the three calls.
  EXPECT_TRUE(f.model.calls[2].starts_with("row @missing.txt를 붙이지 않았습니다")) << f.model.calls[2];

  Fixture g;
  // The text is 619 characters long with one line break. Its length makes it a placeholder, and
  // the break is what "+1 lines" counts, so two lines give 1.
  std::string pasted = "look at @notes.txt\n" + std::string(600, 'x');
  const std::string placeholder = g.controller.pastes().add(pasted);
  EXPECT_EQ(placeholder, "[Pasted text #1 +1 lines]");
  g.type("see " + placeholder);
  g.controller.send(false);
  EXPECT_EQ(g.model.calls.back(), "send see " + pasted);
  EXPECT_TRUE(g.model.sentBlocks[0].empty());  // the pasted mention is text, not a file
  // The history gets the expanded text, so a recalled entry does not depend on the paste behind a
  // placeholder.
  EXPECT_EQ(g.model.history.entries(), std::vector<std::string>{"see " + pasted});
}

TEST(ComposerSend, RefusedOrImpossibleSendsKeepTheDraft) {
  Fixture f;
  // The model turns the send down. Text, image and history must then be as they were before, so
  // that the same message can be sent again.
  f.model.sendAccepted = false;
  const std::string mark = f.draft.images.add(png(), "shot.png");
  f.type("hi " + mark);
  f.controller.send(false);
  EXPECT_EQ(f.draft.text, "hi [Image #1]");
  EXPECT_EQ(f.draft.images.items().size(), 1u);
  EXPECT_TRUE(f.model.history.entries().empty());

  Fixture none;
  // Without a folder the send ends before any call to the model, even a notice, and the draft
  // stays.
  none.model.folder.reset();
  none.type("hi");
  none.controller.send(false);
  EXPECT_TRUE(none.model.calls.empty());
  EXPECT_EQ(none.draft.text, "hi");

  Fixture opening;
  opening.model.opening = true;
  opening.type("hi");
  opening.controller.send(false);
  EXPECT_TRUE(opening.model.calls.empty());
  EXPECT_FALSE(opening.controller.sendable());
}

// Ctrl+Return also takes the queue along. While idle the controller joins the texts itself, with a
// blank line between them: "q1" and "now" go out as "q1\n\nnow", and just "now" is recorded.
// During a run it passes the draft alone to sendNow and records nothing, leaving the joining to
// the model. Mentions that cannot be queued are refused as in a plain send.
TEST(ComposerSend, CtrlReturnRows) {
  struct Row {
    const char* name;
    std::string draft;
    bool running;
    std::vector<std::string> queued;
    bool answered;
    Calls calls;
    std::string after;
    std::vector<std::string> history;
  };
  const std::string images(ImageAttachments::notWhileRunning);
  const std::string later(composer_texts::atFileLater);
  const std::vector<Row> rows = {
      {"idle: sent as Return sends it, the file attached", "read @notes.txt", false, {}, true,
       {"timing input.user_row", "send read @notes.txt"}, "", {"read @notes.txt"}},
      {"idle: queued texts in front", "now", false, {"q1"}, true, {"timing input.user_row", "send q1\n\nnow"}, "",
       {"now"}},
      {"running: joined by the model", "hello", true, {"q1"}, true, {"sendNow hello"}, "", {}},
      {"running: an image mention refused", "see @a.png", true, {}, true, {"notice " + images}, "see @a.png", {}},
      {"running: an attachable @ refused", "read @notes.txt", true, {}, true, {"notice " + later},
       "read @notes.txt", {}},
      {"running: an empty draft sends the queue", "", true, {"q1"}, true, {"sendNow "}, "", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    f.model.running = row.running;
    f.model.queuedTexts = row.queued;
    f.type(row.draft);
    EXPECT_EQ(f.controller.commandReturn(), row.answered);
    EXPECT_EQ(f.model.calls, row.calls);
    EXPECT_EQ(f.draft.text, row.after);
    EXPECT_EQ(f.model.history.entries(), row.history);
  }
  Fixture opening;
  opening.model.opening = true;
  opening.type("x");
  EXPECT_FALSE(opening.controller.commandReturn());  // the key goes on as a Return
}

// Each row sets several conditions at once to pin their order. The suggestion wins in the first
// row although account and models are both missing, and the missing account wins in the second.
// During a run the suggestion gives way to the running text.
TEST(ComposerPlaceholder, FirstMatchingRowWins) {
  struct Row {
    const char* name;
    std::optional<std::string> suggestion;
    bool account;
    bool models;
    bool running;
    // Empty stands for the suggestion itself, which is shown with the Tab hint after it.
    std::string_view text;
  };
  const std::vector<Row> rows = {
      {"a suggestion while idle", std::string("테스트를 돌려 줘"), false, false, false, ""},
      {"no account", std::nullopt, false, true, false, composer_texts::placeholderSignIn},
      {"no models", std::nullopt, true, false, false, composer_texts::placeholderNoModels},
      {"a suggestion while running is not shown", std::string("s"), true, true, true,
       composer_texts::placeholderRunning},
      {"idle", std::nullopt, true, true, false, composer_texts::placeholderIdle},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    f.model.suggested = row.suggestion;
    f.model.account = row.account;
    f.model.models = row.models;
    f.model.running = row.running;
    const std::string expected = row.text.empty() ? "테스트를 돌려 줘  (Tab)" : std::string(row.text);
    EXPECT_EQ(f.controller.placeholder(), expected);
  }
  // The rows compare with the constants, so this line alone pins the idle wording.
  EXPECT_EQ(composer_texts::placeholderIdle,
            "무엇을 할까요? (↩ 보내기, Shift+↩ 줄바꿈, / 명령, @ 파일, ! 셸 명령, ↑ 이전 입력, Ctrl+R 찾기)");
}

TEST(ComposerReactions, WarmsOncePerStartedMessage) {
  struct Row {
    const char* name;
    std::vector<std::string> drafts;
    bool running;
    Calls calls;
  };
  const std::vector<Row> rows = {
      {"the first character warms once", {"h", "he", "hel"}, false, {"warmWrapper", "preconnect"}},
      {"emptied and started again", {"h", "", "x"}, false, {"warmWrapper", "preconnect", "warmWrapper", "preconnect"}},
      {"a command line", {"/", "/he"}, false, {}},
      {"a shell line", {"!"}, false, {}},
      {"while running", {"h"}, true, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    f.model.running = row.running;
    // Calls draftEdited directly, because type would clear the very calls this test counts.
    // Warming follows the step from an empty draft to a non-empty one: "h", "", "x" takes that
    // step twice.
    for (const auto& draft : row.drafts) f.controller.draftEdited(draft);
    EXPECT_EQ(f.model.calls, row.calls);
  }
}

TEST(ComposerReactions, ALateSuggestionIsDroppedWhileTyping) {
  Fixture f;
  f.type("abc");
  f.model.suggested = "try this";
  // Setting the field tells the controller nothing, so the change is announced by hand. With text
  // in the draft the suggestion is cleared; with an empty draft it stays.
  f.controller.modelChanged();
  EXPECT_EQ(f.model.calls, Calls{"clearSuggestion"});

  Fixture empty;
  empty.model.suggested = "try this";
  empty.controller.modelChanged();
  EXPECT_TRUE(empty.model.calls.empty());
  EXPECT_EQ(empty.model.suggested, "try this");
}

TEST(ComposerReactions, SendAsIsOnlyForCommandLines) {
  Fixture f;
  f.type("plain");
  EXPECT_FALSE(f.controller.sendAsIs());  // the input breaks the line
  f.type("/help");
  f.model.opening = true;
  EXPECT_TRUE(f.controller.sendAsIs());  // handled, nothing sent while opening
  EXPECT_TRUE(f.model.calls.empty());
}

}  // namespace
}  // namespace quv::app

namespace quv::app {
namespace {

// Flattens an answer to "text|caret" for an edit and "pass" for any other alternative, so one
// string comparison covers both parts.
std::string editText(const KeyAnswer& answer) {
  const auto* edit = std::get_if<KeyAnswer::Edit>(&answer.value);
  return edit ? edit->text + "|" + std::to_string(edit->caret) : "pass";
}

TEST(ComposerKeys, HistoryWalk) {
  // The history of an earlier launch, in its file in the data folder.
  Fixture f;
  // One quoted entry per line, the oldest first.
  f.home.write("data/history", "\"first\"\n\"second\"\n");
  const std::filesystem::path file = f.home.path() / "data" / InputHistory::fileName;
  f.model.history = InputHistory(file);
  // ↑ on the second of two lines moves the caret; on the first it recalls.
  EXPECT_EQ(editText(f.controller.key(InputKey::up, "a\nb", 3)), "pass");
  // Caret 1 is still on the first line, so this starts a walk and sets "a\nb" aside. The
  // controller only answers with an edit, so each following call passes in the text and caret that
  // the last answer gave.
  EXPECT_EQ(editText(f.controller.key(InputKey::up, "a\nb", 1)), "second|6");
  EXPECT_EQ(editText(f.controller.key(InputKey::up, "second", 6)), "first|5");
  EXPECT_EQ(editText(f.controller.key(InputKey::up, "first", 5)), "first|5");  // stays on the oldest
  EXPECT_EQ(editText(f.controller.key(InputKey::down, "first", 5)), "second|6");
  EXPECT_EQ(editText(f.controller.key(InputKey::down, "second", 6)), "a\nb|3");  // the draft comes back
  EXPECT_EQ(editText(f.controller.key(InputKey::down, "a\nb", 3)), "pass");     // no walk: the caret moves

  // A recalled line opens no menu; a sent one ends the walk and is kept in the file.
  f.model.history.record("/help");
  EXPECT_EQ(editText(f.controller.key(InputKey::up, "", 0)), "/help|5");
  f.type("/help");
  EXPECT_FALSE(f.controller.slashHits());
  f.type("third");
  f.controller.send(false);
  EXPECT_FALSE(f.controller.cursor().walking());
  // A second InputHistory reads the file afresh, which shows that the entries reached the disk and
  // not just the model.
  EXPECT_EQ(InputHistory(file).entries(), (std::vector<std::string>{"first", "second", "/help", "third"}));

  // ↑ in an empty input takes the queued messages back (with the model's notice) before the history.
  Fixture g;
  g.model.history.record("old");
  g.model.queuedTexts = {"q1", "q2"};
  // The key passes although the history has an entry, because queued messages come first and
  // recall is the one that fetches them.
  EXPECT_EQ(editText(g.controller.key(InputKey::up, "", 0)), "pass");
  EXPECT_TRUE(g.controller.recall());
  EXPECT_EQ(g.draft.text, "q1\nq2");
  EXPECT_NE(std::ranges::find(g.model.calls, "recallQueue"), g.model.calls.end());
  EXPECT_FALSE(g.controller.recall());  // not in a non-empty input
  g.type("");
  EXPECT_EQ(editText(g.controller.key(InputKey::up, "", 0)), "old|3");  // nothing queued: the history
}

TEST(ComposerKeys, TokenDeletion) {
  // Each row: a draft with the long paste "[Pasted text #1]" and the images "[Image #1]" (shot.png) and
  // "[Image #2]" (kept.png), a key at a caret, the answer ("text|caret" or "pass") and the images left.
  struct Row {
    const char* name;
    InputKey key;
    std::string text;
    std::size_t caret;
    std::string answer;
    // Rows that remove no image rely on this default.
    std::vector<std::string> images = {"shot.png", "kept.png"};
  };
  // A token starting at 2 and 16 characters long ends at 18, where Backspace takes it whole. In
  // the last row the deleted mark starts at 13; the earlier copy goes too, with the space after
  // it, which is 11 characters, so the caret lands at 2.
  const std::vector<Row> rows = {
      {"backspace after a placeholder's ] removes it whole", InputKey::backspace, "a [Pasted text #1] b", 18,
       "a  b|2"},
      {"delete at a placeholder's [", InputKey::del, "a [Pasted text #1] b", 2, "a  b|2"},
      {"backspace inside a placeholder", InputKey::backspace, "a [Pasted text #1] b", 10, "pass"},
      {"a placeholder of no paste", InputKey::backspace, "[Pasted text #9]", 16, "pass"},
      {"other brackets: backspace", InputKey::backspace, "a [other] b", 9, "pass"},
      {"other brackets: delete", InputKey::del, "a [other] b", 2, "pass"},
      {"a mark removes its image", InputKey::backspace, "x [Image #2]", 12, "x |2", {"shot.png"}},
      {"delete at a mark's [", InputKey::del, "[Image #1] tail", 0, " tail|0", {"kept.png"}},
      {"a copy of the mark earlier moves the caret back", InputKey::backspace, "[Image #1] x [Image #1]y", 23,
       "x y|2", {"kept.png"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    // 501 characters on one line are enough for a placeholder, and with no line break it has no
    // "+n lines" part.
    ASSERT_EQ(f.controller.pastes().add(std::string(501, 'x')), "[Pasted text #1]");
    ASSERT_EQ(f.draft.images.add(png(), "shot.png"), "[Image #1]");
    f.draft.images.add(png(), "kept.png");
    EXPECT_EQ(editText(f.controller.key(row.key, row.text, row.caret)), row.answer);
    std::vector<std::string> left;
    for (const auto& item : f.draft.images.items()) left.push_back(item.name);
    EXPECT_EQ(left, row.images);
  }
}

TEST(ComposerKeys, PastesAndSuggestions) {
  Fixture f;
  // Two line breaks stay as typed, three make a placeholder. Numbers go to placeholders only, so
  // the paste after the untouched one is #1.
  EXPECT_EQ(f.controller.pastes().add("1\n2\n3"), "1\n2\n3");
  EXPECT_EQ(f.controller.pastes().add("1\n2\n3\n4"), "[Pasted text #1 +3 lines]");
  EXPECT_EQ(f.controller.pastes().add(std::string(501, 'y')), "[Pasted text #2]");
  f.type("[Pasted text #1 +3 lines] and [Pasted text #2]");
  f.controller.send(false);
  EXPECT_EQ(f.model.calls.back(), "send 1\n2\n3\n4 and " + std::string(501, 'y'));

  Fixture g;
  g.model.suggested = "run the tests";
  EXPECT_EQ(g.controller.suggestionKey(SuggestionKey::accept), "run the tests");
  EXPECT_EQ(g.draft.text, "run the tests");
  Fixture running;
  running.model.suggested = "s";
  running.model.running = true;
  EXPECT_EQ(running.controller.suggestionKey(SuggestionKey::accept), std::nullopt);
  // An empty string means the key was handled and there is nothing to write, while nullopt above
  // means it was not. Dismissing works during a run, accepting does not.
  EXPECT_EQ(running.controller.suggestionKey(SuggestionKey::dismiss), "");
  EXPECT_EQ(running.model.suggested, std::nullopt);
}

}  // namespace
}  // namespace quv::app
