// The dispatch sessions sheet over the real app model and the fake dispatch server: this session's row, the
// hints, picking and what a reload does to the pick, sending typed Hangul byte for byte, the limits of a
// message, and renaming.
#include <QtGui/QInputMethodEvent>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include "app/dispatch/dispatch_sessions_sheet.h"
#include "app/dispatch/dispatch_sheet_texts.h"
#include "app/model/dispatch/dispatch_model.h"
#include "sheet_rig.h"

namespace quv::app {
namespace {

namespace texts = dispatch_sheet_texts;
using test::pumpUntil;

// Triggers a reload with an activation event and waits for its end. The count is read first:
// before the new load starts the sheet isn't busy either, so busy() alone could end the wait too
// early.
void reload(SheetRig& rig, DispatchSessionsSheet& sheet) {
  const int loads = sheet.driver().loads();
  rig.model->connectionEvents().broadcast(ReconnectEvent::appBecameActive);
  ASSERT_TRUE(pumpUntil([&] { return sheet.driver().loads() > loads && !sheet.busy(); }));
}

// Waits for the first load to end, not for it to succeed: a failed load also leaves a session
// list, an empty one.
void loaded(DispatchSessionsSheet& sheet) {
  ASSERT_TRUE(pumpUntil([&] { return sheet.sessions().has_value() && !sheet.busy(); }));
}

// Types `text` through the input method: each piece first as pre-edit, then committed.
void typeThroughInputMethod(QWidget* target, const QString& text) {
  // One UTF-16 unit at a time. That fits the Hangul syllables used here, each a single unit; a
  // character that needs two would be split.
  for (const QChar c : text) {
    QInputMethodEvent preedit(QString(c), {});
    QCoreApplication::sendEvent(target, &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(QString(c));
    QCoreApplication::sendEvent(target, &commit);
  }
}

// No device is registered, so the service reports the app's own session and nothing to send to.
TEST(DispatchSessionsSheet, ThisSessionAloneDisablesItsRowTheEditorAndSend) {
  SheetRig rig;
  rig.start();
  DispatchSessionsSheet sheet(*rig.model, *rig.view, rig.options());
  sheet.show();
  EXPECT_EQ(sheet.size(), QSize(600, 520));
  // Checked before the event loop has turned, so the first load can't have ended yet.
  EXPECT_EQ(textOf(&sheet, "hint"), std::string(texts::hintLoading));
  loaded(sheet);
  ASSERT_EQ(sheet.rows().size(), 1u);
  QPushButton* row = sheet.rows()[0];
  EXPECT_FALSE(row->isEnabled());
  EXPECT_EQ(row->toolTip().toStdString(), std::string(texts::selfHelp));
  EXPECT_EQ(textOf(row, "selfMark"), "(이 세션)");
  EXPECT_FALSE(sheet.editor()->isEnabled());
  EXPECT_EQ(textOf(&sheet, "hint"), std::string(texts::hintNoOthers));
  // Picks by key, which goes past the disabled row and tests that pick() itself refuses this
  // session.
  sheet.pick(DispatchSessionsSheet::keyOf(sheet.sessions()->front()));
  EXPECT_EQ(sheet.picked(), std::nullopt) << "this session is never picked";
  EXPECT_FALSE(sheet.sendButton()->isEnabled());
}

// A pick is held by its key, not by its row: it outlives a reload as long as the key is still
// listed for another session.
TEST(DispatchSessionsSheet, PickingMarksTheRowAndAReloadDropsAPickThatWentOrBecameThisSession) {
  SheetRig rig;
  rig.start();
  auto b = rig.device("SB", "beta", "wb");
  auto c = rig.device("SC", "gamma", "wc");
  DispatchSessionsSheet sheet(*rig.model, *rig.view, rig.options());
  sheet.show();
  loaded(sheet);
  // The app's own session and the two devices.
  ASSERT_EQ(sheet.rows().size(), 3u);
  EXPECT_EQ(textOf(&sheet, "hint"), std::string(texts::hintPick));
  sheet.rows()[1]->click();
  // The key is read from the row, so the checks below hold for whichever device stands there.
  const std::string picked = sheet.rows()[1]->property("key").toString().toStdString();
  EXPECT_EQ(sheet.picked(), picked);
  EXPECT_TRUE(sheet.rows()[1]->property("picked").toBool());
  EXPECT_EQ(sheet.rows()[1]->findChild<QLabel*>(QStringLiteral("mark"))->property("symbol").toString(),
            "checkmark.circle.fill");
  EXPECT_FALSE(sheet.rows()[2]->property("picked").toBool());
  EXPECT_EQ(textOf(&sheet, "hint"), std::string(texts::hintReady));

  reload(rig, sheet);
  EXPECT_EQ(sheet.picked(), picked) << "still reported";
  // A key is the client kind, a slash and the session id: "quv-mac/SB" gives "SB", the id the
  // service removes.
  rig.server.service().removeSession("quv-mac", picked.substr(picked.find('/') + 1));
  reload(rig, sheet);
  EXPECT_EQ(sheet.picked(), std::nullopt);
  EXPECT_EQ(sheet.rows().size(), 2u);

  // The service now reports the picked key as this session: the pick goes.
  sheet.pick("quv-mac/SC");
  ASSERT_EQ(sheet.picked(), "quv-mac/SC");
  // Answers the reload with the picked key still listed but marked as self, so the pick can't go
  // merely because the key is missing.
  rig.server.service().script("dispatch_sessions",
                              {MCPToolAnswer{R"({"sessions":[{"client_kind":"quv-mac","session_id":"SC",)"
                                             R"("agent":"gamma","workspace":"wc","self":true}]})",
                                             false}});
  reload(rig, sheet);
  EXPECT_EQ(sheet.picked(), std::nullopt);
}

// The first line of the editor becomes the title and the rest the body. Plain Return breaks the
// line; Return with Control sends.
TEST(DispatchSessionsSheet, SendingCarriesTypedHangulAndKeepsTheRecipient) {
  SheetRig rig;
  rig.start();
  auto b = rig.device("SB", "beta", "wb");
  DispatchSessionsSheet sheet(*rig.model, *rig.view, rig.options());
  sheet.show();
  loaded(sheet);
  sheet.pick("quv-mac/SB");
  sheet.editor()->setFocus();
  typeThroughInputMethod(sheet.editor(), QStringLiteral("안녕하세요"));
  QTest::keyClick(sheet.editor(), Qt::Key_Return);
  typeThroughInputMethod(sheet.editor(), QStringLiteral("본문입니다"));
  EXPECT_EQ(sheet.editor()->toPlainText(), QStringLiteral("안녕하세요\n본문입니다"));
  QTest::keyClick(sheet.editor(), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(pumpUntil([&] { return sheet.doneText().has_value() && !sheet.busy(); }));

  const auto stored = rig.server.service().unread("quv-mac", "SB");
  EXPECT_EQ(stored, 1);
  // Read through the recipient's own tools, so the text compared is what arrived there and not
  // what the sheet meant to send.
  auto inbox = b->tools().inbox(50);
  ASSERT_TRUE(inbox) << inbox.error().describe();
  ASSERT_EQ(inbox->messages.size(), 1u);
  EXPECT_EQ(inbox->messages[0].title, "안녕하세요");
  EXPECT_EQ(inbox->messages[0].body, "본문입니다");
  const std::string done = *sheet.doneText();
  EXPECT_TRUE(done.starts_with("보냈습니다: beta · 작업 공간 wb · ")) << done;
  EXPECT_NE(done.find("(1개 세션)"), std::string::npos) << done;
  EXPECT_EQ(textOf(&sheet, "done"), done);
  // Only the text is cleared. The pick stays, so a further message can go to the same session.
  EXPECT_TRUE(sheet.editor()->toPlainText().isEmpty());
  EXPECT_EQ(sheet.picked(), "quv-mac/SB");
}

// A refused message must not cost the user the text, and text of white space alone must not be
// sendable at all.
TEST(DispatchSessionsSheet, AnOverlongTitleKeepsTheTextAndBlankTextKeepsSendOff) {
  SheetRig rig;
  rig.start();
  auto b = rig.device("SB", "beta", "wb");
  DispatchSessionsSheet sheet(*rig.model, *rig.view, rig.options());
  sheet.show();
  loaded(sheet);
  sheet.pick("quv-mac/SB");
  sheet.editor()->setPlainText(" \n\t \n");
  EXPECT_FALSE(sheet.sendButton()->isEnabled());

  // A first line of 201 syllables over a short body, so only the title can be too long.
  const QString longTitle = QString(201, QChar(u'가')) + QStringLiteral("\nbody");
  sheet.editor()->setPlainText(longTitle);
  // The length doesn't disable the button; the refusal comes from the send itself.
  ASSERT_TRUE(sheet.sendButton()->isEnabled());
  sheet.sendButton()->click();
  pumpUntil([&] { return !sheet.busy(); });
  ASSERT_TRUE(sheet.error().has_value());
  EXPECT_EQ(*sheet.error(), "보내지 못했습니다: " + DispatchError::tooLong().describe());
  EXPECT_TRUE(sheet.error()->starts_with("보내지 못했습니다: 너무 깁니다")) << *sheet.error();
  EXPECT_EQ(sheet.editor()->toPlainText(), longTitle);
  // The refusal comes before the service is called, so nothing of the message went out.
  EXPECT_TRUE(rig.server.service().calls("dispatch_send").empty());
}

// An empty name and "-" both clear the name, and the field then shows it empty. A refused name
// leaves the session as it was and shows the rule as the error.
TEST(DispatchSessionsSheet, RenamingTakesEmptyOrDashAndRefusesBadNamesWithTheRule) {
  SheetRig rig;
  rig.start();
  DispatchSessionsSheet sheet(*rig.model, *rig.view, rig.options());
  sheet.show();
  loaded(sheet);
  struct Case {
    std::string typed;
    bool accepted;
  };
  const std::string rule = "이름은 " + std::string(dispatch::nameRule);
  // The accepted names run first, so the missing error they expect doesn't depend on clearing one
  // from a refused name. The last name is 65 letters long.
  for (const Case& c : {Case{"api", true}, Case{"", true}, Case{"-", true}, Case{".x", false},
                        Case{std::string(65, 'a'), false}}) {
    SCOPED_TRACE(c.typed);
    // A copy from before the typing, to compare with after a refusal.
    const auto before = *rig.d().dispatchSession;
    sheet.nameField()->setText(QString::fromStdString(c.typed));
    QTest::keyClick(sheet.nameField(), Qt::Key_Return);
    if (c.accepted) {
      EXPECT_EQ(sheet.error(), std::nullopt);
      // What the session should hold: "api" stays "api", while "-" becomes the empty name.
      const std::string agent = c.typed == "-" ? "" : c.typed;
      EXPECT_EQ((*rig.d().dispatchSession)->agent, agent);
      EXPECT_EQ(sheet.nameField()->text().toStdString(), agent);
      EXPECT_EQ(*sheet.doneText(), "이름을 바꿨습니다 · " + dispatch_text::address(*rig.d().dispatchSession));
      if (agent.empty()) {
        EXPECT_TRUE(sheet.doneText()->starts_with("이름을 바꿨습니다 · 이름 없음 · ")) << *sheet.doneText();
      }
      // Lets a load that is still running end before the next name is typed.
      loaded(sheet);
    } else {
      EXPECT_EQ(sheet.error(), rule);
      EXPECT_EQ(textOf(&sheet, "error"), rule);
      EXPECT_EQ(*rig.d().dispatchSession, before);
    }
  }
}

}  // namespace
}  // namespace quv::app
