// The bug-report sheet: its two openings, the table of the user's reports, the handling note, and the board
// failing and coming back.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTableView>

#include "app/sheets/bug_list.h"
#include "app/sheets/bug_report_form.h"
#include "bug_rig.h"
#include "core/status/dispatch_text.h"
#include "engine/base/isotime.h"
#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace quv::app {
namespace {

using namespace std::chrono_literals;

// Names the page the list area shows now. A load that failed before any table existed leaves a
// page with an empty object name, so "" sets that case apart from "loading", "bugTable" and
// "none".
std::string page(BugSheet& sheet) {
  auto* area = sheet.findChild<QStackedWidget*>(QStringLiteral("listArea"));
  return area->currentWidget()->objectName().toStdString();
}

// Reads from the model and not the painted table, so column widths and elision don't affect the
// text. Pass another role, such as Qt::ToolTipRole, to read what else the cell carries.
std::string cell(BugSheet& sheet, int row, int column, int role = Qt::DisplayRole) {
  return sheet.listModel()->index(row, column).data(role).toString().toStdString();
}

TEST(BugSheet, FromTheMainWindowTheListLoads) {
  BugRig rig;
  // The report has to be on the board before open(), because the sheet starts its first load by
  // itself.
  rig.server.addBug(JSONObject{{"id", "b-1"}, {"title", "broken"}, {"status", "open"}});
  BugSheet& sheet = rig.open(false);
  EXPECT_EQ(sheet.size(), QSize(720, 560));
  EXPECT_TRUE(sheet.isModal());
  EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
  EXPECT_FALSE(sheet.writing());
  EXPECT_EQ(rig.shown("titleText"), "내가 신고한 버그");
  // The checks from here to idle() run before the event loop is pumped for the answer, so they see
  // the sheet with its load still running. Moving them below idle() would lose the loading page
  // and the disabled buttons.
  EXPECT_EQ(page(sheet), "loading") << "a first load shows its progress";
  EXPECT_FALSE(sheet.refreshButton()->isEnabled());
  EXPECT_FALSE(sheet.newButton()->isEnabled());
  EXPECT_TRUE(sheet.closeButton()->isEnabled());
  ASSERT_TRUE(rig.idle());
  EXPECT_EQ(page(sheet), "bugTable");
  EXPECT_EQ(rig.shown("count"), "1개");
  EXPECT_TRUE(sheet.refreshButton()->isEnabled());
  EXPECT_EQ(sheet.refreshButton()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
  EXPECT_EQ(sheet.newButton()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
  // In the list Escape closes the sheet; while the form is up the same key only leaves the form,
  // as the next test shows.
  QTest::keyClick(&sheet, Qt::Key_Escape);
  EXPECT_FALSE(sheet.isVisible()) << "Escape closes the list";
}

TEST(BugSheet, FromTheSettingsTheFormComesFirstAndCancelShowsTheList) {
  BugRig rig;
  BugSheet& sheet = rig.open(true);
  EXPECT_EQ(sheet.size(), QSize(600, 560));
  EXPECT_TRUE(sheet.writing());
  EXPECT_EQ(rig.shown("titleText"), "버그 신고");
  EXPECT_EQ(rig.shown("count"), "<hidden>");
  EXPECT_FALSE(sheet.closeButton()->isVisibleTo(&sheet)) << "no button row while writing";
  ASSERT_NE(sheet.form(), nullptr);
  // The list is loaded even though the form is in front. Waiting here makes the count and page
  // after Escape certain, since nothing pumps the event loop between the key and those checks.
  ASSERT_TRUE(rig.idle());
  QTest::keyClick(&sheet, Qt::Key_Escape);
  EXPECT_TRUE(sheet.isVisible()) << "Escape is the form's Cancel";
  EXPECT_FALSE(sheet.writing());
  EXPECT_EQ(rig.shown("titleText"), "내가 신고한 버그");
  // No report was added, so the load succeeds with zero rows: the count reads 0 and the page is
  // "none", not the unnamed page of a failure.
  EXPECT_EQ(rig.shown("count"), "0개");
  EXPECT_EQ(page(sheet), "none");
  EXPECT_EQ(rig.shown("noneText"), "신고한 버그가 없습니다. \"버그 신고…\"로 올릴 수 있습니다.");
}

TEST(BugSheet, TheColumns) {
  BugRig rig;
  // Makes the model ahead of open(), which keeps a model that is already there, because the
  // reports below need its clock.
  rig.make();
  // The times come from the model's clock, the one the sheet's notion of today is checked against.
  // A time taken from the system clock could fall on another day and change the format of the time
  // column.
  const WallTime now = rig.model->env().clock->now();
  // Line breaks in the title and product become " ⏎ ", so a row stays one line. The status
  // "rejected" has no label of its own, so it is shown as it came, in the secondary colour. The
  // time column takes updated_at (now) over created_at (72 hours back).
  rig.server.addBug(JSONObject{{"id", "b-1"}, {"kind", "improvement"}, {"product", "APP\nX"}, {"title", "line\none"},
                               {"status", "rejected"}, {"image_count", 2}, {"created_at", isotime::formatSeconds(now - 72h)},
                               {"updated_at", isotime::formatSeconds(now)}});
  // An empty updated_at makes the time fall back to created_at. 72 hours back is always another
  // day in UTC, so the longer format with the date is used.
  rig.server.addBug(JSONObject{{"id", "b-2"}, {"kind", "bug"}, {"status", "closed"},
                               {"created_at", isotime::formatSeconds(now - 72h)}, {"updated_at", ""}});
  // An unknown kind is shown like "bug", and the report loads even without a title, product, times
  // or image count.
  rig.server.addBug(JSONObject{{"id", "b-3"}, {"kind", "other"}, {"status", "taken"}});
  BugSheet& sheet = rig.open(false);
  ASSERT_TRUE(rig.idle());
  ASSERT_EQ(sheet.listModel()->rowCount(), 3);
  using C = BugListModel;
  EXPECT_EQ(cell(sheet, 0, C::title), "line ⏎ one");
  EXPECT_EQ(cell(sheet, 0, C::title, Qt::ToolTipRole), "line ⏎ one");
  EXPECT_EQ(cell(sheet, 0, C::kind), "제안");
  EXPECT_EQ(cell(sheet, 1, C::kind), "버그");
  EXPECT_EQ(cell(sheet, 2, C::kind), "버그");
  EXPECT_EQ(cell(sheet, 0, C::product), "APP ⏎ X");
  EXPECT_EQ(cell(sheet, 0, C::status), "rejected");
  EXPECT_EQ(cell(sheet, 1, C::status), "처리 끝");
  EXPECT_EQ(cell(sheet, 2, C::status), "확인 중");
  const Appearance& look = *rig.view->appearance;
  EXPECT_EQ(sheet.listModel()->index(0, C::status).data(Qt::ForegroundRole).value<QColor>(),
            look.resolve(QuvColors::secondary));
  EXPECT_EQ(sheet.listModel()->index(1, C::status).data(Qt::ForegroundRole).value<QColor>(),
            look.resolve(QuvColors::green));
  EXPECT_EQ(sheet.listModel()->index(2, C::status).data(Qt::ForegroundRole).value<QColor>(),
            look.resolve(QuvColors::amber));
  EXPECT_EQ(cell(sheet, 0, C::attachments), "2장");
  // This report has no image_count, and the cell shows a dash for it.
  EXPECT_EQ(cell(sheet, 1, C::attachments), "—");
  EXPECT_EQ(cell(sheet, 0, C::time), dispatch_text::time(isotime::formatSeconds(now), now, "UTC"));
  // The text is plain ASCII, so the byte size is the character count: HH:mm has 5, and MM-dd HH:mm
  // has 5 + 1 + 5 = 11.
  EXPECT_EQ(cell(sheet, 0, C::time).size(), 5u) << "today: HH:mm";
  EXPECT_EQ(cell(sheet, 1, C::time).size(), 11u) << "another day, from the created time: MM-dd HH:mm";
  EXPECT_EQ(sheet.table()->columnWidth(C::kind), 52);
  EXPECT_EQ(sheet.table()->columnWidth(C::time), 110);
  sheet.grab();  // the badges paint
}

TEST(BugSheet, TheNoteOfTheSelectedReportAndASelectionAcrossReloads) {
  BugRig rig;
  // The three reports cover the three texts of the note box: a note, closed without a note, and
  // not handled yet. The line break in the note must survive there, unlike one in a table cell.
  rig.server.addBug(JSONObject{{"id", "b-1"}, {"status", "closed"}, {"note", "fixed in 1.2\nthanks"}});
  rig.server.addBug(JSONObject{{"id", "b-2"}, {"status", "closed"}});
  rig.server.addBug(JSONObject{{"id", "b-3"}, {"status", "open"}});
  BugSheet& sheet = rig.open(false);
  ASSERT_TRUE(rig.idle());
  auto* box = sheet.findChild<QGroupBox*>(QStringLiteral("noteBox"));
  // A load selects nothing by itself, so the box stays hidden until a row is picked.
  EXPECT_FALSE(box->isVisibleTo(&sheet));
  const std::vector<std::pair<int, std::string>> notes{
      {0, "fixed in 1.2\nthanks"}, {1, "메모가 없습니다"}, {2, "아직 처리되지 않았습니다"}};
  for (const auto& [row, text] : notes) {
    sheet.table()->selectRow(row);
    EXPECT_TRUE(box->isVisibleTo(&sheet));
    EXPECT_EQ(box->title().toStdString(), "처리 메모");
    EXPECT_EQ(rig.shown("noteText"), text);
  }
  // Still listed: the selection stays; gone: it goes.
  sheet.refreshButton()->click();
  ASSERT_TRUE(rig.idle());
  // The loop above ended on row 2, so b-3 is the report that has to be picked still after the
  // reload.
  EXPECT_EQ(sheet.picked(), "b-3");
  // The table's own selection is checked apart from picked(), since the two could drift apart when
  // the rows are replaced.
  EXPECT_EQ(sheet.table()->selectionModel()->selectedRows().size(), 1);
  // This answer lists b-1 alone, so the picked b-3 is gone; the selection must be dropped and not
  // move to the row that is left.
  rig.server.scriptBug("bug_mine", {R"({"bugs":[{"id":"b-1","status":"closed"}]})", false});
  sheet.refreshButton()->click();
  ASSERT_TRUE(rig.idle());
  EXPECT_EQ(sheet.picked(), std::nullopt);
  EXPECT_FALSE(box->isVisibleTo(&sheet));
}

TEST(BugSheet, AFailingBoardShowsItsErrorAndRefreshRecovers) {
  // The flag in each answer marks a tool error. The second answer is not flagged, so it fails only
  // when its text is decoded.
  const std::vector<std::pair<MCPToolAnswer, const char*>> failures{
      {{R"({"error":"boom"})", true}, "a tool error"},
      {{"not json at all", false}, "an undecodable answer"},
  };
  for (const auto& [answer, name] : failures) {
    SCOPED_TRACE(name);
    BugRig rig;
    rig.server.addBug(JSONObject{{"id", "b-1"}, {"status", "open"}});
    // The scripted answer serves the first load only; the refresh further down gets the board's
    // real list with b-1, which is how the recovery is tested without a second script.
    rig.server.scriptBug("bug_mine", answer);
    BugSheet& sheet = rig.open(false);
    ASSERT_TRUE(rig.idle());
    ASSERT_TRUE(sheet.error().has_value());
    EXPECT_EQ(page(sheet), "") << "no progress on a failed first load";
    EXPECT_EQ(rig.shown("errorLine"), dispatch_text::line(*sheet.error()));
    EXPECT_EQ(sheet.errorLine()->palette().color(QPalette::WindowText), rig.view->appearance->resolve(QuvColors::red));
    // Plain text keeps markup in a message from the server from being rendered by the label.
    EXPECT_EQ(sheet.errorLine()->textFormat(), Qt::PlainText);
    sheet.refreshButton()->click();
    ASSERT_TRUE(rig.idle());
    EXPECT_EQ(sheet.error(), std::nullopt);
    EXPECT_EQ(rig.shown("errorLine"), "<hidden>");
    EXPECT_EQ(page(sheet), "bugTable");
  }
}

// The board's server failing and absent from the servers: each failure is the error line with no progress
// shown, and the board back brings the table.
TEST(BugSheet, ABoardUnreachableOrAbsent) {
  BugRig rig;
  rig.server.addBug(JSONObject{{"id", "b-1"}, {"status", "open"}});
  std::string gone;
  {
    // The server lives only for this block: its URL is taken while it runs, and by the time the
    // model connects nothing listens there.
    test::HTTPServer stopped;
    gone = stopped.url("/mcp/bugs");
  }
  // The model must exist before open() so that its connections can be set first; open() then uses
  // it as it is.
  rig.makeRunning();
  const MCPServerConfig dispatch = DispatchRig::dispatchServer(rig.server.url());
  rig.mcp->connect({dispatch, DispatchRig::bugBoard(gone)});
  BugSheet& sheet = rig.open(false);
  ASSERT_TRUE(rig.idle());
  EXPECT_EQ(sheet.error(), BugError{BugError::Kind::unreachable}.describe());
  EXPECT_EQ(page(sheet), "");

  // Connecting with the dispatch server alone takes the board out of the configuration, which must
  // be told apart from a board that is configured but can't be reached.
  rig.mcp->connect({dispatch});
  sheet.refreshButton()->click();
  ASSERT_TRUE(rig.idle());
  EXPECT_EQ(sheet.error(), BugError{BugError::Kind::noServer}.describe());
  EXPECT_EQ(rig.shown("errorLine"), BugError{BugError::Kind::noServer}.describe());
  EXPECT_EQ(page(sheet), "");

  rig.mcp->connect({dispatch, DispatchRig::bugBoard(rig.server.bugsURL())});
  sheet.refreshButton()->click();
  ASSERT_TRUE(rig.idle());
  EXPECT_EQ(sheet.error(), std::nullopt);
  EXPECT_EQ(page(sheet), "bugTable");
}

// A board whose server takes the connection and never answers is still connecting: its error, no progress;
// once the server goes the board is unreachable.
TEST(BugSheet, ABoardStillConnecting) {
  BugRig rig;
  rig.makeRunning();
  // A bare listening socket that is never accepted from: the kernel completes the handshake from
  // its backlog, so the client gets a connection but no reply.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  // The port stays 0, so bind() picks a free one; getsockname() then writes the chosen port back
  // into this struct, and the URL can only be built after that.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string silent = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/mcp/bugs";
  const MCPServerConfig dispatch = DispatchRig::dispatchServer(rig.server.url());
  // connect() waits on the silent board, so it gets its own thread while this one pumps the event
  // loop. The lambda refers to locals of the test, so the thread must be joined before they go.
  std::thread connecting([&] { rig.mcp->connect({dispatch, DispatchRig::bugBoard(silent)}); });
  // Opening the sheet before the client reports that it is connecting could catch an earlier state
  // and give another error.
  ASSERT_TRUE(test::pumpUntil([&] { return rig.mcp->mcp()->isConnecting(false); }));
  BugSheet& sheet = rig.open(false);
  ASSERT_TRUE(rig.idle());
  EXPECT_EQ(sheet.error(), BugError{BugError::Kind::connecting}.describe());
  EXPECT_EQ(page(sheet), "") << "no progress on a failed first load";
  ::close(listener);  // the waiting connection is reset
  // Joining comes after the close, since only the reset connection lets connect() return; the
  // refresh after it then finds the failed state and not the connecting one.
  connecting.join();
  sheet.refreshButton()->click();
  ASSERT_TRUE(rig.idle());
  EXPECT_EQ(sheet.error(), BugError{BugError::Kind::unreachable}.describe());
}

}  // namespace
}  // namespace quv::app
