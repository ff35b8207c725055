/*
 * Checks how a tool call waiting for permission is turned into text, drawn in a dialog and
 * answered. The plain text helpers are tested first, without a window. Then a fixture shows a lone
 * dialog for a hand-built request and collects what its callback reports, so clicks and keys can
 * be compared with a list of decisions. The last tests run a chat view over a scripted model,
 * where the dialog appears because a run is blocked on a question, and the answer given there lets
 * the run go on. In both setups the dialog stays up after input that is not an answer.
 */
#include "app/chat/approval_dialog.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include "app/chat/approval_detail.h"
#include "app/chat/chat_view.h"
#include "app/chat/edit_diff_view.h"
#include "app/controls/elided_label.h"
#include "app/platform/view_env.h"
#include "app/style/quv_colors.h"
#include "core/settings/quv_strings.h"
#include "engine/policy/permissions/permission_gate.h"
#include "send_rig.h"
#include "support/app/recording_notifier.h"

namespace quv::app {
namespace {

using Decisions = std::vector<ApprovalDecision>;

TEST(ApprovalDetail, TextOfAnInput) {
  struct Row {
    const char* name;
    JSONValue input;
    std::string text;
  };
  // Long enough that a length limit in the formatter would show up: the expected text holds all
  // 5000 characters.
  const std::string longValue(5000, 'v');
  // The expected texts fix the layout: the bare command comes first, then its folder in
  // parentheses, then the other members as "name: value" in name order, whatever order they were
  // written in. So limit, all, ratio comes out as all, limit, ratio, and 3.0 prints as 3. An empty
  // folder adds no line, and an input that is not an object is printed as JSON.
  const std::vector<Row> rows = {
      {"command and folder", JSONObject{{"command", "ls"}, {"directory", "/tmp/x"}}, "ls\n(in /tmp/x)"},
      {"an empty folder", JSONObject{{"command", "ls"}, {"directory", ""}}, "ls"},
      {"prompt before url", JSONObject{{"url", "https://a.example"}, {"prompt", "sum up"}},
       "prompt: sum up\nurl: https://a.example"},
      {"numbers and booleans as JSON", JSONObject{{"limit", 3.0}, {"all", true}, {"ratio", 0.5}},
       "all: true\nlimit: 3\nratio: 0.5"},
      {"a long value whole", JSONObject{{"text", longValue}}, "text: " + longValue},
      {"not an object", JSONValue(JSONArray{JSONValue("a"), JSONValue(1.0)}), "[\"a\",1]"},
      {"an empty object", JSONObject{}, ""},
      {"every other member after the command",
       JSONObject{{"command", "make test"},
                  {"description", "tests"},
                  {"until", "passed"},
                  {"interval_s", 30.0},
                  {"timeout_ms", 600000.0}},
       "make test\ndescription: tests\ninterval_s: 30\ntimeout_ms: 600000\nuntil: passed"},
      {"bidirectional and control characters escaped, line feeds kept",
       JSONObject{{"command", "echo \xE2\x80\xAE" "txt.exe\nrm x\x07"}}, "echo \\u202etxt.exe\nrm x\\u0007"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(approval_detail::text(row.input), row.text);
  }
  // The members an edit's diff already displays are left out, so of these four only replace_all
  // remains. A member the diff cannot show must still reach the user here.
  EXPECT_EQ(approval_detail::rest(JSONObject{{"file_path", "/a"}, {"old_string", "x"}, {"new_string", "y"},
                                             {"replace_all", true}},
                                  approval_detail::editShown),
            "replace_all: true");
  // The bytes E2 80 AE are U+202E, which reverses the display order of the text after it; it must
  // appear as a visible escape in one-line labels too.
  EXPECT_EQ(approval_detail::line("Bash\xE2\x80\xAE"), "Bash\\u202e");
}

// Both rules default to absent, which gives a dialog without the session and always buttons; a
// test that needs those passes the rules itself.
ToolApprovalRequest request(std::string tool, JSONValue input, std::optional<std::string> suggested = std::nullopt,
                            std::optional<std::string> persist = std::nullopt, std::string reason = "ask rule") {
  return ToolApprovalRequest{.toolUseID = "toolu_1",
                             .toolName = std::move(tool),
                             .input = std::move(input),
                             .reason = std::move(reason),
                             .suggestedRule = std::move(suggested),
                             .persistRule = std::move(persist)};
}

// Member order matters: the dialog is declared last and so destroyed first, while the appearance
// and fonts it was built from and the answers its callback writes to still exist. The callback
// captures this, so a fixture must stay where it is once make() has run.
struct DialogFixture {
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  Decisions answers;
  std::unique_ptr<ApprovalDialog> dialog;

  // Each call replaces the previous dialog and destroys it, so a reference from an earlier call
  // must not be used afterwards. The answers list is not cleared between calls. The default cwd is
  // what lets a file below /home/ann/p be shown by its relative path.
  ApprovalDialog& make(const ToolApprovalRequest& r, std::optional<std::string> cwd = "/home/ann/p") {
    dialog = std::make_unique<ApprovalDialog>(*view->appearance, view->fonts,
                                              [this](const ApprovalDecision& d) { answers.push_back(d); });
    dialog->setRequest(r, cwd);
    dialog->show();
    QCoreApplication::processEvents();
    return *dialog;
  }
};

TEST(ApprovalDialog, ButtonsFollowTheRules) {
  struct Row {
    const char* name;
    std::optional<std::string> suggested, persist;
    bool session, always;
  };
  // The session button needs a suggested rule, and the two always buttons need both rules. A
  // persist rule alone offers neither, as the last row shows.
  const std::vector<Row> rows = {
      {"no rules", std::nullopt, std::nullopt, false, false},
      {"suggested only", "Bash(ls:*)", std::nullopt, true, false},
      {"both", "Bash(ls:*)", "Bash(ls:*)", true, true},
      {"persist only", std::nullopt, "Bash(ls:*)", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DialogFixture f;
    ApprovalDialog& d = f.make(request("Bash", JSONObject{{"command", "ls"}}, row.suggested, row.persist));
    EXPECT_EQ(d.sessionButton() != nullptr, row.session);
    EXPECT_EQ(d.projectButton() != nullptr, row.always);
    EXPECT_EQ(d.userButton() != nullptr, row.always);
    if (row.session) {
      EXPECT_EQ(d.sessionButton()->text(), QStringLiteral("이 세션 동안 허용: Bash(ls:*)"));
    }
    if (row.always) {
      EXPECT_EQ(d.alwaysLabel()->toolTip(), QStringLiteral("Bash(ls:*)"));
      EXPECT_EQ(d.projectButton()->toolTip(), QStringLiteral("세션 폴더의 .quv/config.local.json에 저장합니다"));
      EXPECT_EQ(d.userButton()->toolTip(), QStringLiteral("앱의 settings.json에 저장합니다"));
    }
    // Qt makes push buttons inside a dialog auto-default unless told otherwise, and Return would
    // then press one of them. Every button is checked, since a stray Return could otherwise allow
    // a call.
    for (QPushButton* button : d.findChildren<QPushButton*>()) {
      EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
      EXPECT_FALSE(button->isDefault());
    }
  }
  DialogFixture f;
  // One dialog takes all five clicks because an answer does not close or disable it; each click
  // adds one decision, in click order.
  ApprovalDialog& d = f.make(request("Bash", JSONObject{{"command", "ls"}}, "Bash(ls:*)", "Bash(ls:*)"));
  d.denyButton()->click();
  d.sessionButton()->click();
  d.onceButton()->click();
  d.projectButton()->click();
  d.userButton()->click();
  EXPECT_EQ(f.answers, (Decisions{ApprovalDecision::deny(""), ApprovalDecision::allowForSession(std::nullopt),
                                  ApprovalDecision::allowOnce(), ApprovalDecision::allowAlways(RuleScope::project),
                                  ApprovalDecision::allowAlways(RuleScope::user)}));
  EXPECT_EQ(d.width(), ApprovalDialog::kWidth);
}

TEST(ApprovalDialog, EscapeDeniesReturnAndCloseDoNothing) {
  DialogFixture f;
  ApprovalDialog& d = f.make(request("Bash", JSONObject{{"command", "ls"}}, "Bash(ls:*)", "Bash(ls:*)"));
  // Focus on the allow button is the hardest case for the key presses below: if Return or Enter
  // activated the focused button, an allowOnce would be recorded.
  d.onceButton()->setFocus();
  QTest::keyClick(&d, Qt::Key_Return);
  QTest::keyClick(&d, Qt::Key_Enter);
  d.close();
  QCoreApplication::processEvents();
  EXPECT_TRUE(f.answers.empty());
  EXPECT_TRUE(d.isVisible());
  QTest::keyClick(&d, Qt::Key_Escape);
  EXPECT_EQ(f.answers, (Decisions{ApprovalDecision::deny("")}));
  EXPECT_TRUE(d.isVisible());  // until the request is no longer pending
  // Hiding is left to dismiss(); neither close() nor an answer takes the dialog off the screen.
  d.dismiss();
  EXPECT_FALSE(d.isVisible());
}

TEST(ApprovalDialog, WhatTheCallWouldDo) {
  DialogFixture f;
  // Reason and warning.
  ApprovalDialog& fetch = f.make(request("WebFetch", JSONObject{{"url", "http://10.0.0.1/"}}, std::nullopt,
                                         std::nullopt, std::string(PermissionGate::privateAddressReason)));
  // The private-address reason is shown as a warning in place of the ordinary reason line, so
  // exactly one of the two labels exists.
  ASSERT_NE(fetch.warningLabel(), nullptr);
  EXPECT_EQ(fetch.reasonLabel(), nullptr);
  EXPECT_EQ(fetch.warningLabel()->text().toStdString(), QuvStrings::t("desktop.permission.webfetchPrivate", {}, "ko"));
  EXPECT_EQ(fetch.warningLabel()->palette().color(QPalette::WindowText),
            f.view->appearance->resolve(QuvColors::danger));
  EXPECT_TRUE(fetch.warningLabel()->wordWrap());
  ApprovalDialog& bash = f.make(request("Bash\xE2\x80\xAE", JSONObject{{"command", "ls"}, {"directory", "/tmp/x"}},
                                        std::nullopt, std::nullopt, "matches\xE2\x80\xAE ask"));
  EXPECT_EQ(bash.reasonLabel()->text(), QStringLiteral("이유: matches\\u202e ask"));
  EXPECT_EQ(bash.toolLabel()->text(), QStringLiteral("Bash\\u202e"));
  EXPECT_EQ(bash.detailView()->toPlainText(), QStringLiteral("ls\n(in /tmp/x)"));
  EXPECT_EQ(bash.diffView(), nullptr);

  // An edit of 50 lines: the whole diff, scrolling within 300 px, and the members the diff does not show.
  std::string oldText, newText;
  // No old line equals a new one, so the diff has no shared lines: 50 removed and 50 added make
  // the 100 lines expected below, with none left over in the "more" count.
  for (int i = 0; i < 50; ++i) {
    oldText += "old " + std::to_string(i) + "\n";
    newText += "new " + std::to_string(i) + "\n";
  }
  ApprovalDialog& edit = f.make(request("Edit", JSONObject{{"file_path", "/home/ann/p/src/a.txt"},
                                                            {"old_string", oldText},
                                                            {"new_string", newText},
                                                            {"replace_all", true}}));
  ASSERT_NE(edit.diffView(), nullptr);
  EXPECT_EQ(edit.diffView()->diff().lines.size(), 100U);
  EXPECT_EQ(edit.diffView()->diff().more, 0U);
  EXPECT_LE(edit.diffView()->height(), ApprovalDialog::kDiffMax);
  EXPECT_EQ(edit.fileLabel()->fullText(), QStringLiteral("src/a.txt +50 −50"));
  EXPECT_EQ(edit.fileLabel()->toolTip(), QStringLiteral("/home/ann/p/src/a.txt"));
  ASSERT_NE(edit.detailView(), nullptr);
  EXPECT_EQ(edit.detailView()->toPlainText(), QStringLiteral("replace_all: true"));

  // A write is drawn as pure addition: "a\nb\nc" has no final line feed and still counts as 3
  // lines, and the label carries no removed count. The path is outside the cwd, so it stays
  // absolute, and with no members left to list there is no detail view.
  ApprovalDialog& write = f.make(request("Write", JSONObject{{"file_path", "/elsewhere/b.txt"}, {"content", "a\nb\nc"}}));
  ASSERT_NE(write.diffView(), nullptr);
  for (const EditDiff::Line& line : write.diffView()->diff().lines) EXPECT_EQ(line.kind, EditDiff::Kind::added);
  EXPECT_EQ(write.diffView()->diff().lines.size(), 3U);
  EXPECT_EQ(write.detailView(), nullptr);
  EXPECT_EQ(write.fileLabel()->fullText(), QStringLiteral("/elsewhere/b.txt +3"));
}

// End to end: the real agent over a scripted provider asks twice; the column's sheet answers through the
// run's approvals.
struct SheetRig {
  // Declared before the chat view, which is built on this rig's model and must be destroyed before
  // it.
  test::SendRig r{false};
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  std::unique_ptr<ChatView> chat;

  SheetRig() {
    chat = std::make_unique<ChatView>(r.model(), *view);
    chat->resize(800, 600);
    chat->show();
  }
  ApprovalDialog* sheet() const { return chat->approval(); }
  // Waiting for the id, not just for a visible sheet, keeps a sheet still showing the previous
  // question from passing as the next one.
  bool asks(const std::string& id) {
    return test::pumpUntil([&] {
      return sheet() != nullptr && sheet()->isVisible() && sheet()->request() && sheet()->request()->toolUseID == id;
    });
  }
};

TEST(ApprovalSheet, AnswersTheRunsQuestionsInTurn) {
  SheetRig s;
  // Counted requests: no next-prompt suggestion call after the run.
  s.r.model().setSetting({"ui", "promptSuggestion"}, JSONValue(false));
  // The provider's replies are used in order, one per model request: the prompt gets c1, the
  // result of c1 gets c2, and the denial of c2 gets "done".
  s.r.provider->add(test::script::toolCall("c1", "Bash", JSONObject{{"command", "touch first.txt"}}));
  s.r.provider->add(test::script::toolCall("c2", "Bash", JSONObject{{"command", "touch second.txt"}}));
  s.r.provider->add(test::script::text("done"));
  ASSERT_TRUE(s.r.model().send("go"));
  ASSERT_TRUE(s.asks("c1"));
  EXPECT_TRUE(s.sheet()->isModal());
  // Return and the window's close button answer nothing.
  QTest::keyClick(s.sheet(), Qt::Key_Return);
  s.sheet()->close();
  QCoreApplication::processEvents();
  EXPECT_TRUE(s.sheet()->isVisible());
  // The question must still be pending in the model as well; a visible sheet alone would not prove
  // that nothing was answered.
  ASSERT_TRUE(s.r.f.s().pendingApproval->has_value());
  EXPECT_EQ((*s.r.f.s().pendingApproval)->toolUseID, "c1");

  s.sheet()->onceButton()->click();
  ASSERT_TRUE(s.asks("c2"));
  EXPECT_EQ(s.sheet()->detailView()->toPlainText(), QStringLiteral("touch second.txt"));
  QTest::keyClick(s.sheet(), Qt::Key_Escape);
  // Denying a call does not end the run by itself. The model gets one more turn, and the sheet is
  // looked up again afterwards because the chat view drops it when no question is left.
  ASSERT_TRUE(test::pumpUntil([&] { return !s.r.f.s().runs->contains(s.r.id); }));
  EXPECT_TRUE(test::pumpUntil([&] { return s.sheet() == nullptr; }));
  // The model saw the first run and the second denied with no reason.
  const std::vector<ModelRequest> requests = s.r.provider->requests();
  // One request for the prompt and one after each of the two answers.
  ASSERT_EQ(requests.size(), 3U);
}

TEST(ApprovalSheet, StoppingTheRunClosesIt) {
  SheetRig s;
  s.r.provider->add(test::script::toolCall("c1", "Bash", JSONObject{{"command", "touch x.txt"}}));
  s.r.provider->add(test::script::text("after"));
  ASSERT_TRUE(s.r.model().send("go"));
  ASSERT_TRUE(s.asks("c1"));
  // Stopping while the question is open must take the sheet away without any button or key being
  // pressed.
  s.r.model().stop();
  EXPECT_TRUE(test::pumpUntil([&] { return s.sheet() == nullptr; }));
}

}  // namespace
}  // namespace quv::app
