// The inbox sheet over the real app model and the fake dispatch server: rows and their times, the detail of a
// sealed request (verified, a changed sender key), reading, attaching, closing and the hand-over to the
// sessions sheet.
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

#include "app/dispatch/dispatch_sheet_texts.h"
#include "app/dispatch/dispatch_sessions_sheet.h"
#include "app/dispatch/inbox_sheet.h"
#include "app/model/dispatch/dispatch_model.h"
#include "app/program/program_views.h"
#include "app/shell/app_menus.h"
#include "app/shell/presentations.h"
#include "app/sidebar/confirmer.h"
#include "core/settings/quv_strings.h"
#include "sheet_rig.h"

namespace quv::app {
namespace {

namespace texts = dispatch_sheet_texts;
using test::pumpUntil;

// A request from `from` to the app's session; gives the stored id.
std::string request(SheetRig& rig, test::Device& from, JSONObject extra) {
  // Defaults for a plain request, addressed to the app's own session by its id.
  JSONObject arguments{{"kind", "request"},
                       {"to", JSONObject{{"kind", "session"}, {"client_kind", "quv-mac"}, {"session_id", rig.self}}},
                       {"title", "please look"},
                       {"body", "at this"}};
  // The caller's entries win: {"title", "again"} replaces the default title, while a key without a
  // default, such as "reply_to", is added.
  for (auto& [key, value] : extra) arguments.insert_or_assign(key, value);
  const auto sent = from.tools().sendMessage(arguments);
  EXPECT_TRUE(sent) << sent.error().describe();
  // The newest stored message is at the back, so this is the one just sent as long as nobody else
  // sends in between.
  return *rig.server.service().stored().back().at("id").asString();
}

// Collects the text of the label called `name` from each row, top to bottom. Each row must hold
// such a label, either an ElidedLabel or a plain QLabel.
std::vector<std::string> rowTexts(InboxSheet& sheet, const char* name) {
  std::vector<std::string> out;
  auto* list = sheet.findChild<QListWidget*>(QStringLiteral("list"));
  for (int row = 0; row < list->count(); ++row) {
    QWidget* widget = list->itemWidget(list->item(row));
    if (auto* elided = widget->findChild<ElidedLabel*>(QString::fromLatin1(name))) {
      // The full text, not the shortened one on screen, so the result doesn't depend on the width
      // of the row.
      out.push_back(elided->fullText().toStdString());
    } else {
      out.push_back(widget->findChild<QLabel*>(QString::fromLatin1(name))->text().toStdString());
    }
  }
  return out;
}

// The page now on screen; its object name tells the state: "loading", "list", "empty" or "detail".
QWidget* shown(InboxSheet& sheet) { return sheet.findChild<QStackedWidget*>(QStringLiteral("body"))->currentWidget(); }

// Follows one sheet through three loads, each of which rebuilds the view of the same inbox, then
// builds a second sheet on the next day.
TEST(InboxSheet, RowsShowSenderPrefixesAndTimesAndAReloadKeepsOrClearsThePick) {
  SheetRig rig;
  // The sheet judges "today" by this clock, so moving it on by a day below turns a time into a
  // date.
  ManualClock& clock = rig.clockAtNow();
  rig.start();
  auto b = rig.device("SB", "beta", "wb");
  const std::string first = request(rig, *b, {});
  // The tab in the title has to come out as a single space, and the kind "reply" as the prefix
  // "답장: ".
  const std::string second = request(rig, *b, {{"kind", "reply"}, {"reply_to", first}, {"title", "done\tnow"}});
  // The stamp has the form YYYY-MM-DDTHH:MM, so five characters from position 11 are the time and
  // five from position 5 are the month and day.
  const std::string created = *rig.server.service().stored().front().at("created_at").asString();

  auto sheet = std::make_unique<InboxSheet>(*rig.model, *rig.view, rig.options());
  sheet->show();
  EXPECT_EQ(sheet->size(), QSize(600, 440));
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  // Checked before the event loop turns: no answer can have come in, so the list isn't shown yet.
  EXPECT_EQ(shown(*sheet)->objectName(), "loading");
  ASSERT_TRUE(pumpUntil([&] { return sheet->inbox().has_value() && !sheet->busy(); }));
  EXPECT_EQ(textOf(sheet.get(), "title"), "받은 요청");
  EXPECT_EQ(shown(*sheet)->objectName(), "list");
  EXPECT_EQ(rowTexts(*sheet, "sender"), (std::vector<std::string>{"beta/wb", "beta/wb"}));
  EXPECT_EQ(rowTexts(*sheet, "rowTitle"), (std::vector<std::string>{"please look", "답장: done now"}));
  // Stamped today (UTC): hours and minutes only.
  EXPECT_EQ(rowTexts(*sheet, "time").front(), created.substr(11, 5));

  auto* read = child<QPushButton>(sheet.get(), "read");
  EXPECT_FALSE(read->isEnabled());
  sheet->pick(second);
  EXPECT_EQ(sheet->picked(), second);
  EXPECT_TRUE(read->isEnabled());

  // A reload that still holds the pick keeps it selected; one without it clears it and "읽기".
  rig.model->connectionEvents().broadcast(ReconnectEvent::appBecameActive);
  // The load started by show() counts as the first, so the reload is the second.
  ASSERT_TRUE(pumpUntil([&] { return sheet->driver().loads() == 2 && !sheet->busy(); }));
  EXPECT_EQ(sheet->picked(), second);
  // The service's next answer lists only the first request.
  rig.server.service().script(
      "dispatch_inbox",
      {MCPToolAnswer{JSONValue(JSONObject{{"messages", JSONArray{rig.server.service().stored().front()}}, {"unread", 0}})
                         .jsonString(),
                     false}});
  rig.model->connectionEvents().broadcast(ReconnectEvent::appBecameActive);
  ASSERT_TRUE(pumpUntil([&] { return sheet->driver().loads() == 3 && !sheet->busy(); }));
  // The pick is looked up by id in the new answer. The second request isn't in it, so the pick
  // goes and the button for reading with it.
  EXPECT_EQ(sheet->picked(), std::nullopt);
  EXPECT_FALSE(read->isEnabled());
  EXPECT_EQ(rowTexts(*sheet, "rowTitle"), (std::vector<std::string>{"please look"}));

  // A day later the same request shows its date.
  sheet.reset();
  // The old sheet is gone by now; the new one makes its rows under the new day.
  clock.advance(std::chrono::hours(24));
  InboxSheet later(*rig.model, *rig.view, rig.options());
  later.show();
  ASSERT_TRUE(pumpUntil([&] { return later.inbox().has_value() && !later.busy(); }));
  EXPECT_EQ(rowTexts(later, "time").front(), created.substr(5, 5) + " " + created.substr(11, 5));
}

// Which rows offer to accept their sender's new keys.
std::vector<bool> acceptOffers(InboxSheet& sheet) {
  // One entry for each row in list order, true if the row holds the button for accepting a key.
  std::vector<bool> out;
  auto* list = sheet.findChild<QListWidget*>(QStringLiteral("list"));
  for (int row = 0; row < list->count(); ++row) {
    out.push_back(list->itemWidget(list->item(row))->findChild<QPushButton*>(QStringLiteral("acceptKey")) != nullptr);
  }
  return out;
}

// Gives null for a row without an offer, so callers first check the offers and then click.
QPushButton* acceptButton(InboxSheet& sheet, int row) {
  auto* list = sheet.findChild<QListWidget*>(QStringLiteral("list"));
  return list->itemWidget(list->item(row))->findChild<QPushButton*>(QStringLiteral("acceptKey"));
}

// The sender reinstalls: a new key under the same device id.
void reinstall(SheetRig& rig, test::Device& b) {
  // With the stored key gone, loadKeys() below has to make a new one, while the device id stays as
  // it was.
  ASSERT_TRUE(b.store->remove("dispatch-e2e-key"));
  // The old entry goes before the new one is added under the same session id, so the service hands
  // out only the new key. The names are fixed, so this helper fits only a device made as "SB",
  // "beta", "wb".
  rig.server.service().removeSession("quv-mac", "SB");
  rig.server.service().addSession({"quv-mac", "SB", "beta", "wb", b.deviceID, b.loadKeys()});
}

// The pin is the sender's key as this app first saw it. A request sealed with another key is
// marked and not verified, and it stays so through reloads until the user accepts the key.
TEST(InboxSheet, AKeyChangeRowOffersTheNewKeyAndThePinChangesOnlyWhenTheUserAcceptsIt) {
  SheetRig rig;
  rig.start();
  auto b = rig.device("SB", "beta", "wb");
  request(rig, *b, {});
  {
    // Opening the first request pins the sender's key.
    InboxSheet sheet(*rig.model, *rig.view, rig.options());
    sheet.show();
    ASSERT_TRUE(pumpUntil([&] { return sheet.inbox().has_value() && !sheet.busy(); }));
    EXPECT_EQ(rowTexts(sheet, "rowTitle"), (std::vector<std::string>{"please look"}));
    // The first key seen is taken without a question, so there is nothing to accept.
    EXPECT_EQ(acceptOffers(sheet), (std::vector<bool>{false}));
  }
  reinstall(rig, *b);
  // Sealed with the new key, while the pin still holds the old one.
  request(rig, *b, {{"title", "again"}});
  InboxSheet sheet(*rig.model, *rig.view, rig.options());
  sheet.show();
  ASSERT_TRUE(pumpUntil([&] { return sheet.inbox().has_value() && !sheet.busy(); }));
  EXPECT_EQ(rowTexts(sheet, "rowTitle").back(), "⚠ 보낸 기기 키가 바뀜 · again");
  // Only the row with the changed key makes an offer; the older request still fits the pin.
  EXPECT_EQ(acceptOffers(sheet), (std::vector<bool>{false, true}));
  EXPECT_EQ(acceptButton(sheet, 1)->text().toStdString(), "새 키 받아들이기");
  // The rows are checked in Korean, so the English text of the button is looked up separately.
  EXPECT_EQ(QuvStrings::t("desktop.mac.dispatch.acceptNewKey", {}, "en"), "Accept new key");
  EXPECT_FALSE(sheet.inbox()->messages[1].verified());

  // Seeing it changes nothing: loaded again, the row still waits for the user.
  rig.model->connectionEvents().broadcast(ReconnectEvent::appBecameActive);
  ASSERT_TRUE(pumpUntil([&] { return sheet.driver().loads() == 2 && !sheet.busy(); }));
  // If a load moved the pin by itself, the offer would be gone here.
  EXPECT_EQ(acceptOffers(sheet), (std::vector<bool>{false, true}));

  // Accepted: the list loads again; the new key's request verifies and the old key's is now the change.
  acceptButton(sheet, 1)->click();
  // No event is sent this time: accepting the key starts the third load by itself.
  ASSERT_TRUE(pumpUntil([&] { return sheet.driver().loads() == 3 && !sheet.busy(); }));
  EXPECT_EQ(rowTexts(sheet, "rowTitle"), (std::vector<std::string>{"⚠ 보낸 기기 키가 바뀜 · please look", "again"}));
  EXPECT_EQ(acceptOffers(sheet), (std::vector<bool>{true, false}));
  EXPECT_TRUE(sheet.inbox()->messages[1].verified());
  // The pin now fits this request, so its detail has to show the note about the checked signature
  // and no key warning.
  sheet.pick(sheet.inbox()->messages[1].id);
  sheet.read();
  ASSERT_TRUE(pumpUntil([&] { return sheet.reading().has_value(); }));
  EXPECT_TRUE(textOf(&sheet, "detailHeader").ends_with(" · 암호화됨(서명 확인)")) << textOf(&sheet, "detailHeader");
  EXPECT_FALSE(sheet.findChild<QLabel*>(QStringLiteral("keyWarning")));
}

// A message can carry fields with the names the app uses for its own findings. They must not be
// believed when they come from outside.
TEST(InboxSheet, AnUnsealedRequestIsShownUnverifiedWhateverItSaysOfItself) {
  SheetRig rig;
  rig.start();
  // Puts the message into the inbox without a seal. It claims to be verified and brings along a
  // "new key" that, if taken over, would make the row offer to accept it.
  rig.server.service().deliver(
      "quv-mac", rig.self,
      JSONObject{{"kind", "request"}, {"title", "trust me"}, {"body", "b"}, {"quv_e2e", "verified"},
                 {"from", JSONObject{{"client_kind", "quv-mac"}, {"session_id", "SZ"}}},
                 {"quv_e2e_new_key", JSONObject{{"device_id", "dev-Z"}, {"keys", JSONObject{{"kem_public", "k"},
                                                                                            {"sign_public", "s"}}}}}});
  InboxSheet sheet(*rig.model, *rig.view, rig.options());
  sheet.show();
  ASSERT_TRUE(pumpUntil([&] { return sheet.inbox().has_value() && !sheet.busy(); }));
  // The key named in the message itself gives no offer.
  EXPECT_EQ(acceptOffers(sheet), (std::vector<bool>{false}));
  sheet.pick(sheet.inbox()->messages[0].id);
  sheet.read();
  ASSERT_TRUE(pumpUntil([&] { return sheet.reading().has_value(); }));
  // The claimed "verified" is dropped and the field is left empty, so the header below has no note
  // about a signature.
  EXPECT_EQ(sheet.reading()->e2e, "");
  EXPECT_FALSE(textOf(&sheet, "detailHeader").ends_with(" · 암호화됨(서명 확인)")) << textOf(&sheet, "detailHeader");
  // The request is still readable; only the claims about it are gone.
  EXPECT_EQ(textOf(&sheet, "detailTitle"), "trust me");
}

// Two requests from the same sender: one left as it was sent, and one whose stamp is changed on
// the service, so that a verified detail and a detail with a warning can be compared.
TEST(InboxSheet, TheDetailShowsTheVerifiedNoteTheWarningTheTrimmedBodyAndLinksAsText) {
  SheetRig rig;
  rig.start();
  auto b = rig.device("SB", "beta", "wb");
  const std::string plain = request(rig, *b, {});
  const std::string id =
      request(rig, *b,
              {{"body", "\n\nline one\r\n\tline two\n\n"},
               {"links", JSONArray{JSONObject{{"url", "https://example.com/a"}, {"label", "spec\u202Edoc"}}}}});
  // The service stamps it an hour off the sender's seal: the opened request carries a warning each time.
  rig.server.service().edit(id, [](JSONObject& message) {
    // Position 11 is the tens digit of the hour. A 0 becomes 1 and anything else becomes 0, so 07
    // turns into 17, 14 into 04 and 23 into 03: the stamp moves by 10 or 20 hours and stays a
    // valid time.
    const std::string at = *message.at("created_at").asString();
    message.insert_or_assign("created_at", at.substr(0, 11) + (at[11] == '0' ? "1" : "0") + at.substr(12));
  });

  {
    // This sheet ends with the block, so the second request is opened in a sheet that has shown no
    // detail before.
    InboxSheet sheet(*rig.model, *rig.view, rig.options());
    sheet.show();
    ASSERT_TRUE(pumpUntil([&] { return sheet.inbox().has_value() && !sheet.busy(); }));
    sheet.pick(plain);
    sheet.read();
    ASSERT_TRUE(pumpUntil([&] { return sheet.reading().has_value(); }));
    const std::string header = textOf(&sheet, "detailHeader");
    EXPECT_TRUE(header.starts_with("요청 · 보낸 세션 beta/wb · ")) << header;
    EXPECT_TRUE(header.ends_with(" · 암호화됨(서명 확인)")) << header;
    // The labels for a warning and for links are made only when there is something to show, so
    // they are missing here rather than empty.
    EXPECT_FALSE(sheet.findChild<QLabel*>(QStringLiteral("keyWarning")));
    EXPECT_FALSE(sheet.findChild<QLabel*>(QStringLiteral("link")));
    EXPECT_EQ(textOf(&sheet, "detailBody"), "at this");
  }

  InboxSheet sheet(*rig.model, *rig.view, rig.options());
  sheet.show();
  ASSERT_TRUE(pumpUntil([&] { return sheet.inbox().has_value() && !sheet.busy(); }));
  // The changed stamp gives the row the same mark as a changed key.
  EXPECT_EQ(rowTexts(sheet, "rowTitle").back(), "⚠ 보낸 기기 키가 바뀜 · please look");
  sheet.pick(id);
  sheet.read();
  ASSERT_TRUE(pumpUntil([&] { return sheet.reading().has_value(); }));
  EXPECT_EQ(textOf(&sheet, "title"), "받은 요청 읽기");
  EXPECT_EQ(shown(sheet)->objectName(), "detail");
  ASSERT_FALSE(sheet.reading()->e2eWarning.empty());
  // The warning's wording isn't fixed here; it is passed through the same single-line helper and
  // compared.
  EXPECT_EQ(textOf(&sheet, "keyWarning"), dispatch_text::line("⚠ " + sheet.reading()->e2eWarning));
  EXPECT_EQ(textOf(&sheet, "detailTitle"), "please look");
  // Blank lines at both ends are trimmed, the carriage return before the line break is dropped and
  // the tab becomes four spaces.
  EXPECT_EQ(textOf(&sheet, "detailBody"), "line one\n    line two");
  // U+202E would turn the direction of the text after it and could disguise the address, so it is
  // shown as a written-out escape.
  EXPECT_EQ(textOf(&sheet, "link"), "링크: spec\\u202edoc https://example.com/a");
  auto* link = child<QLabel>(&sheet, "link");
  // As plain text without external links the address can be read but not clicked, and markup in it
  // isn't rendered.
  EXPECT_EQ(link->textFormat(), Qt::PlainText);
  EXPECT_FALSE(link->openExternalLinks());
  // The detail also carries the standing warning about text from outside.
  EXPECT_EQ(textOf(&sheet, "outsideWarning"), std::string(texts::outsideWarning));
}

TEST(InboxSheet, InstructingAttachesAndClosingFromTheDetailAttachesNothing) {
  for (const bool instruct : {true, false}) {
    SCOPED_TRACE(instruct ? "instruct" : "close");
    // A new rig for each pass, since reading marks the request as read and one pass would change
    // the inbox of the other.
    SheetRig rig;
    rig.start();
    auto b = rig.device("SB", "beta", "wb");
    const std::string id = request(rig, *b, {});
    InboxSheet sheet(*rig.model, *rig.view, rig.options());
    sheet.show();
    ASSERT_TRUE(pumpUntil([&] { return sheet.inbox().has_value() && !sheet.busy(); }));
    sheet.pick(id);
    QTest::keyClick(&sheet, Qt::Key_Return);  // "읽기" is the default button
    ASSERT_TRUE(pumpUntil([&] { return sheet.reading().has_value(); }));
    // The service counts it as read as soon as the detail is open, before the user decides, so
    // this holds in both passes.
    EXPECT_EQ(rig.server.service().unread("quv-mac", rig.self), 0) << "read on the service";
    if (instruct) {
      child<QPushButton>(&sheet, "instruct")->click();
      ASSERT_TRUE(rig.d().attachedRequest->has_value());
      // Attached to the app's current session state, by the id of the request that was opened.
      EXPECT_EQ((*rig.d().attachedRequest)->id, id);
      EXPECT_EQ(sheet.result(), QDialog::Accepted);
    } else {
      // Escape on the detail leaves the whole sheet; it doesn't go back to the list.
      QTest::keyClick(&sheet, Qt::Key_Escape);
      EXPECT_FALSE(rig.d().attachedRequest->has_value());
      EXPECT_EQ(sheet.result(), QDialog::Rejected);
    }
    EXPECT_FALSE(sheet.isVisible());
    // Being hidden isn't enough, as the sheet object still exists here: a closed driver is what
    // ends its loading.
    EXPECT_TRUE(sheet.driver().closed());
  }
}

// The state holds one sheet at a time, so the inbox has to be cleared from it before the sessions
// sheet can be set.
TEST(InboxSheet, SendingToASessionClosesThenOpensTheSessionsSheetOnTheNextTurn) {
  SheetRig rig;
  rig.start();
  rig.d().dispatchSheet = DispatchSheet::inbox;
  InboxSheet sheet(*rig.model, *rig.view, rig.options());
  // Does the presenter's part: the state is cleared when the sheet finishes. A sheet set before
  // this ran would be wiped out again, which is why the next one is set a turn later.
  QObject::connect(&sheet, &QDialog::finished, [&] { rig.d().dispatchSheet = std::nullopt; });
  sheet.show();
  ASSERT_TRUE(pumpUntil([&] { return sheet.inbox().has_value() && !sheet.busy(); }));
  // Nothing was sent to this session, so the page for an empty inbox is up; the hand-over works
  // from there too.
  EXPECT_EQ(shown(sheet)->objectName(), "empty");
  child<QPushButton>(&sheet, "toSessions")->click();
  EXPECT_FALSE(sheet.isVisible());
  // The click closes the sheet and runs the handler above before it returns, while the next sheet
  // still needs a turn of the event loop.
  EXPECT_EQ(*rig.d().dispatchSheet, std::nullopt) << "dismissed first";
  ASSERT_TRUE(pumpUntil([&] { return rig.d().dispatchSheet->has_value(); }));
  EXPECT_EQ(*rig.d().dispatchSheet, DispatchSheet::sessions);
}

}  // namespace
}  // namespace quv::app

namespace quv::app {
namespace {

// The same hand-over as in the test before, but with the real presenter, which shows and removes
// the sheets as the state changes.
TEST(InboxSheet, TheWindowShowsTheSessionsSheetAfterTheInboxHandsOver) {
  SheetRig rig;
  rig.start();
  auto updater = std::make_unique<AppUpdater>(rig.t->env.paths.dataRoot);
  auto window = std::make_unique<QWidget>();
  window->resize(900, 700);
  window->show();
  // Builds the two sheets the test needs and a placeholder for any other. It refers to the rig,
  // which is declared first and so outlives it.
  const auto sheets = [&rig](Sheet sheet, AppModel& model, QWidget* parent) -> QDialog* {
    if (sheet == Sheet::inbox) return new InboxSheet(model, *rig.view, rig.options(), parent);
    if (sheet == Sheet::dispatchSessions) return new DispatchSessionsSheet(model, *rig.view, rig.options(), parent);
    return placeholderSheet(sheet, parent);
  };
  // The window is passed as parent, so the presenter isn't deleted by hand.
  auto* presentations = new Presentations(*rig.model, *updater, sheets, {}, window.get());
  // Setting the state is all it takes to open a sheet; the presenter acts on it in a later turn,
  // hence the wait.
  rig.d().dispatchSheet = DispatchSheet::inbox;
  ASSERT_TRUE(pumpUntil([&] { return qobject_cast<InboxSheet*>(presentations->current()) != nullptr; }));
  auto* inbox = qobject_cast<InboxSheet*>(presentations->current());
  ASSERT_TRUE(pumpUntil([&] { return inbox->inbox().has_value() && !inbox->busy(); }));
  child<QPushButton>(inbox, "toSessions")->click();
  // The current sheet is asked for again: the inbox pointer from above must not be used once that
  // sheet has been replaced.
  ASSERT_TRUE(pumpUntil([&] { return qobject_cast<DispatchSessionsSheet*>(presentations->current()) != nullptr; }));
  EXPECT_EQ(*rig.d().dispatchSheet, DispatchSheet::sessions);
  QTest::keyClick(presentations->current(), Qt::Key_Escape);
  ASSERT_TRUE(pumpUntil([&] { return presentations->current() == nullptr; }));
  // Closing the sheet clears the state as well, so the same sheet could be opened again.
  EXPECT_EQ(*rig.d().dispatchSheet, std::nullopt);
  // Removes the window and what hangs on it while the model and the updater they refer to still
  // exist.
  window.reset();
}

TEST(InboxSheet, TheProgramsInboxMenuItemReachesTheNewKeyAction) {
  // The program's own sheets and menus over the app model: the user opens the inbox from the menu.
  SheetRig rig;
  rig.start();
  auto b = rig.device("SB", "beta", "wb");
  request(rig, *b, {});
  {
    // Loading the list once pins the sender's first key; without it the new key below would be the
    // first one seen and make no offer.
    InboxSheet first(*rig.model, *rig.view, rig.options());
    first.show();
    ASSERT_TRUE(pumpUntil([&] { return first.inbox().has_value() && !first.busy(); }));
  }
  // After this the sender's next request is sealed with a key that doesn't fit the pin.
  reinstall(rig, *b);
  request(rig, *b, {{"title", "again"}});

  // The updater and the confirmer are declared before the window, so they outlive the menus and
  // sheets that refer to them.
  AppUpdater updater(rig.t->env.paths.dataRoot);
  DialogConfirmer confirmer;
  const ViewFactories factories = programViews(
      {.view = rig.view.get(), .preferences = rig.t->env.preferences.get(), .confirmer = &confirmer,
       .app = [] { return nullptr; }});
  QMainWindow window;
  window.resize(900, 700);
  auto* menus = new AppMenus(window, *rig.model, updater, *rig.t->env.preferences, {});
  // Takes the sheet factory from the program's own views instead of a lambda, so this covers the
  // wiring from the menu to the sheet.
  auto* presentations = new Presentations(*rig.model, updater, factories.sheet, {}, &window);
  window.show();
  // Brings the menu items up to date with the model before the enabled state is read.
  menus->refresh();
  ASSERT_TRUE(menus->inbox->isEnabled());
  // Triggering the item stands for the user's click; nothing in this test sets the sheet state
  // itself.
  menus->inbox->trigger();
  ASSERT_TRUE(pumpUntil([&] { return qobject_cast<InboxSheet*>(presentations->current()) != nullptr; }));
  auto* inbox = qobject_cast<InboxSheet*>(presentations->current());
  ASSERT_TRUE(pumpUntil([&] { return inbox->inbox().has_value() && !inbox->busy(); }));
  EXPECT_EQ(acceptOffers(*inbox), (std::vector<bool>{false, true}));
  // The count is read instead of assumed, because this sheet came from the program's factory;
  // accepting has to add exactly one load.
  const int loads = inbox->driver().loads();
  acceptButton(*inbox, 1)->click();
  ASSERT_TRUE(pumpUntil([&] { return inbox->driver().loads() == loads + 1 && !inbox->busy(); }));
  // After accepting, the offer moves to the older request, whose key no longer fits the pin.
  EXPECT_TRUE(inbox->inbox()->messages[1].verified());
  EXPECT_EQ(acceptOffers(*inbox), (std::vector<bool>{true, false}));
  QTest::keyClick(inbox, Qt::Key_Escape);
  ASSERT_TRUE(pumpUntil([&] { return presentations->current() == nullptr; }));
}

}  // namespace
}  // namespace quv::app
