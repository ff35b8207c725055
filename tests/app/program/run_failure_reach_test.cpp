// A failed run's end row as the program shows it: the account's model answers over a loopback Messages API
// fake (or refuses, drops or cuts), and the row says first, in Korean, what happened and what to do by the
// failure's kind, with the raw text folded under "자세히", which unfolds under the line; a rate limit shows its
// waits while it waits. The same row comes back when the program starts again over the stored session.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QToolButton>

#include "app/chat/thinking_result_rows.h"
#include "app/settings/add_provider_sheet.h"
#include "app/settings/models_settings.h"
#include "app/settings/settings_view.h"
#include "app/settings/settings_window.h"
#include "core/settings/quv_strings.h"
#include "engine/foundation/rate_limit.h"
#include "engine/providers/provider_preset.h"
#include "messages_server.h"
#include "program_window.h"
#include "support/fake_anthropic.h"
#include "support/loopback_port.h"

namespace quv::test {
namespace {

Response errorBody(int status, std::string_view type, std::string_view message, HeaderList headers = {}) {
  Response r = Response::json(status, "{\"type\": \"error\", \"error\": {\"type\": \"" + std::string(type) +
                                          "\", \"message\": \"" + std::string(message) + "\"}}\n");
  for (auto& header : headers) r.headers.push_back(std::move(header));
  return r;
}

Response dropped() { return Response{200, {}, {Close{}}, Framing::rawBytes}; }

Response cut() {
  return FakeAnthropicStream().messageStart(10).blockStart(0, R"({"type":"text","text":""})")
      .delta(0, R"({"type":"text_delta","text":"partial"})")
      .response(fake_stream::Ending::cut);
}

Response overloaded() { return FakeAnthropicStream().messageStart(10).error("overloaded_error", "Overloaded").response(); }

struct Rig : ProgramWindow {
  MessagesServer models;
  std::string id;

  // `base`: where the account's model is served; the fake's own address unless a case points elsewhere.
  explicit Rig(std::optional<std::string> base = std::nullopt) : ProgramWindow(true, true) {
    service.setEndpoints({{"anthropic", std::nullopt, base.value_or(models.server.baseURL()), {"m1"}, "account-key"}});
  }
  void show() {
    start();
    ASSERT_TRUE(pumpUntil([&] { return signedIn() && !accountTopic().models().empty(); }, 30s));
    id = openNewSession("proj");
  }
  // Sends a prompt and lets the run end, stepping the model's clock through any wait.
  void runToEnd() {
    ASSERT_NO_FATAL_FAILURE(send(QStringLiteral("hello")));
    ASSERT_TRUE(pumpUntil([&] { return m().isRunning(); }));
    ASSERT_TRUE(pumpStepping([&] { return !m().isRunning(); }));
    pumpTurns(3);
  }
  app::ResultLine* lastRow() {
    const auto rows = app->window().findChildren<app::ResultLine*>();
    app::ResultLine* last = nullptr;
    for (auto* row : rows) {
      if (row->isVisibleTo(&app->window())) last = row;
    }
    return last;
  }
  std::vector<std::string> notices() {
    std::vector<std::string> out;
    for (const ChatItem& item : m().state().transcript->items()) {
      if (const auto* notice = std::get_if<ChatItem::Notice>(&item.kind)) out.push_back(notice->text);
    }
    return out;
  }
};

struct Case {
  const char* name;
  std::function<void(MessagesServer&)> script;
  std::string line;
  std::string detailHas;  // a piece of the folded raw text
};

std::string text(std::string_view key, const std::map<std::string, std::string>& values = {}) {
  return QuvStrings::t(key, values);
}

void expectRow(app::ResultLine* row, const Case& c) {
  ASSERT_NE(row, nullptr) << c.name;
  EXPECT_EQ(row->outcome()->text().toStdString(), "오류") << c.name;
  EXPECT_EQ(row->message()->text().toStdString(), "· " + c.line) << c.name;
  ASSERT_TRUE(row->detailsButton()->isVisible()) << c.name;
  EXPECT_EQ(row->detailsButton()->text().toStdString(), "자세히") << c.name;
  EXPECT_FALSE(row->detail()->isVisible()) << c.name;
  EXPECT_NE(row->detail()->text().toStdString().find(c.detailHas), std::string::npos)
      << c.name << ": " << row->detail()->text().toStdString();
}

TEST(ProgramRunFailure, TheEndRowSaysWhatHappenedByKindWithTheRawTextFolded) {
  const std::vector<Case> cases{
      {"401", [](MessagesServer& s) { s.answer(errorBody(401, "authentication_error", "invalid x-api-key"), 2); },
       text("desktop.chat.error.auth"), "invalid x-api-key"},
      {"500", [](MessagesServer& s) { s.answer(errorBody(500, "api_error", "Internal server error")); },
       text("desktop.chat.error.server"), "Internal server error"},
      {"overload", [](MessagesServer& s) { s.answer(overloaded()); }, text("desktop.chat.error.server"),
       "overloaded_error"},
      {"cut", [](MessagesServer& s) { s.answer(cut(), 2); }, text("desktop.chat.error.truncated"), "cut off"},
      {"dropped", [](MessagesServer& s) { s.answer(dropped(), 2); },
       text("desktop.chat.error.connectionHost", {{"host", "127.0.0.1"}}), "Empty reply from server"},
  };
  for (const Case& c : cases) {
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(rig.show());
    c.script(rig.models);
    ASSERT_NO_FATAL_FAILURE(rig.runToEnd());
    ASSERT_NO_FATAL_FAILURE(expectRow(rig.lastRow(), c));
    // Unfolded, the raw text shows, selectable, under the line; the row grows to hold it.
    app::ResultLine* row = rig.lastRow();
    const int folded = row->rowHeight(600);
    QTest::mouseClick(row->detailsButton(), Qt::LeftButton);
    pumpTurns(2);
    row = rig.lastRow();
    EXPECT_TRUE(row->detail()->isVisible()) << c.name;
    EXPECT_GT(row->rowHeight(600), folded) << c.name;
    EXPECT_TRUE(row->detail()->textInteractionFlags() & Qt::TextSelectableByMouse) << c.name;
    // It stands under the line: from the line's first word to its end, below it.
    const QRect line = row->outcome()->geometry().united(row->message()->geometry()).united(
        row->detailsButton()->geometry());
    const QRect detail = row->detail()->geometry();
    EXPECT_EQ(detail.left(), line.left()) << c.name;
    EXPECT_LE(detail.right(), line.right()) << c.name;
    EXPECT_GT(detail.top(), line.bottom()) << c.name;
    EXPECT_GE(detail.height(), row->detail()->heightForWidth(detail.width())) << c.name << ": the detail is cut";
  }
}

TEST(ProgramRunFailure, ARefusedConnectionNamesTheHost) {
  const std::uint16_t port = unusedLoopbackPort();
  Rig rig("http://127.0.0.1:" + std::to_string(port));
  ASSERT_NO_FATAL_FAILURE(rig.show());
  ASSERT_NO_FATAL_FAILURE(rig.runToEnd());
  ASSERT_NO_FATAL_FAILURE(expectRow(rig.lastRow(), Case{"refused", {},
                                                          text("desktop.chat.error.connectionHost",
                                                               {{"host", "127.0.0.1"}}),
                                                          std::to_string(port)}));
}

TEST(ProgramRunFailure, TheAddProviderSheetsCheckOfARefusedAddressNamesTheHostFirst) {
  const std::uint16_t port = unusedLoopbackPort();
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.show());
  app::SettingsWindow::open(*rig.t->env.preferences, SettingsTab::models);
  pumpTurns(2);
  auto* page = qobject_cast<app::ModelsSettings*>(app::SettingsWindow::view()->page(SettingsTab::models));
  ASSERT_NE(page, nullptr);
  page->openAddProvider();
  auto* sheet = qobject_cast<app::AddProviderSheet*>(page->sheet());
  ASSERT_NE(sheet, nullptr);
  const auto& presets = ProviderPreset::all();
  const auto preset = std::ranges::find(presets, "openai-compatible", &ProviderPreset::name);
  ASSERT_NE(preset, presets.end());
  sheet->kindPicker()->setCurrentIndex(int(preset - presets.begin()));
  sheet->urlField()->setText(QString::fromStdString("http://127.0.0.1:" + std::to_string(port) + "/v1"));
  sheet->keyField()->setText(QStringLiteral("sk-refused-1"));
  QTest::mouseClick(sheet->checkButton(), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return !sheet->checking(); }, 30s));
  ASSERT_TRUE(sheet->message().has_value());
  const std::string said = sheet->messageLabel()->text().toStdString();
  const std::string first = said.substr(0, said.find('\n'));
  EXPECT_EQ(first, "엔드포인트 확인에 실패해 키를 저장하지 않았습니다: " +
                       text("desktop.chat.error.connectionHost", {{"host", "127.0.0.1"}}));
  // The transport's own text stays below it, for a bug report.
  EXPECT_NE(said.find(std::to_string(port), first.size()), std::string::npos) << said;
  EXPECT_TRUE(sheet->messageLabel()->isVisible());
  sheet->reject();
}

TEST(ProgramRunFailure, ARateLimitSaysItWaitsAndHowLongThenEndsWithTheLimitNotice) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.show());
  rig.models.answer(errorBody(429, "rate_limit_error", "slow down", {{"retry-after", "7"}}), 3);
  ASSERT_NO_FATAL_FAILURE(rig.runToEnd());
  const std::string waiting = text("desktop.chat.rateLimitedWait", {{"s", "7"}});
  EXPECT_EQ(waiting, "요청이 너무 많아 7초 기다렸다가 다시 보냅니다.");
  const auto notices = rig.notices();
  EXPECT_EQ(std::count(notices.begin(), notices.end(), waiting), 2);
  app::ResultLine* row = rig.lastRow();
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->message()->text().toStdString(), "· " + std::string(rate_limit::notice));
  // The run's own message is that notice: nothing more to unfold.
  EXPECT_FALSE(row->detailsButton()->isVisible());
}

TEST(ProgramRunFailure, AReopenedSessionShowsTheSameRow) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.show());
  rig.models.answer(errorBody(401, "authentication_error", "invalid x-api-key"), 2);
  ASSERT_NO_FATAL_FAILURE(rig.runToEnd());
  const Case auth{"reopened", {}, text("desktop.chat.error.auth"), "invalid x-api-key"};
  ASSERT_NO_FATAL_FAILURE(expectRow(rig.lastRow(), auth));

  // The program ends and starts again over the same data: the row is read back from the session's file.
  const std::string id = rig.id;
  (void)pumpUntil([&] { return *rig.accountTopic().keysReady; });
  rig.app.reset();
  pumpTurns(3);
  rig.start();
  ASSERT_TRUE(pumpUntil([&] { return rig.signedIn() && !rig.accountTopic().models().empty(); }, 30s));
  rig.m().reloadSessions();
  rig.m().openSession(id);
  ASSERT_TRUE(pumpUntil([&] { return !rig.m().isOpening() && rig.lastRow() != nullptr; }));
  pumpTurns(3);
  ASSERT_NO_FATAL_FAILURE(expectRow(rig.lastRow(), auth));
}

}  // namespace
}  // namespace quv::test
