// Compaction over the wire: the summary model is a user row of a personal account, served by a loopback
// Anthropic Messages API; the store is the real one in a temporary data folder. The context sheet's rows for
// that row's model.
#include <gtest/gtest.h>

#include "../send_rig.h"
#include "app/model/account/account_models.h"
#include "app/model/sessions/state/model_texts.h"
#include "core/settings/app_settings_file.h"
#include "core/settings/folder_trust.h"
#include "core/status/context_texts.h"
#include "engine/account/quv_account.h"
#include "engine/agent/compaction.h"
#include "engine/agent/session_messages.h"
#include "engine/base/files.h"
#include "engine/net/http_client.h"
#include "support/fake_anthropic.h"
#include "support/http_server.h"

namespace quv {

void PrintTo(const ReportRow& row, std::ostream* out) { *out << "{\"" << row.label << "\", \"" << row.value << "\"}"; }

namespace app {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view rowID = "claude-mine";
constexpr std::string_view rowKey = "sk-ant-row";

struct WireRig {
  AccountModels* account = nullptr;
  std::unique_ptr<test::SendRig> rig;
  std::string transcriptBytes;

  WireRig() {
    rig = std::make_unique<test::SendRig>(true, [this](AppModel& m, ModelTopics& topics) {
      auto made = std::make_unique<AccountModels>(m, AccountOptions{.jitter = [] { return 0.5; }});
      account = made.get();
      topics.account = std::move(made);
    });
    // A personal account, whose user's own rows are offered; its keys in the test's in-memory store.
    const SignInServer personal{"personal", "개인", "https://login.example.test/", "quv-desktop",
                                "https://api.example.test", std::nullopt};
    account->account = std::make_shared<QuvAccount>(personal, env().secrets, "1.0",
                                                    std::make_shared<CurlHTTPClient>(5s), "test", env().clock);
    UserModelRow row;
    row.id = std::string(rowID);
    row.provider = "anthropic";
    row.baseURL = server.baseURL();
    row.contextWindow = 200'000;
    EXPECT_EQ(account->addModel(row, std::string(rowKey)), std::nullopt);
    EXPECT_EQ(rig->meta().model, rowID) << "the shown session takes the new row";

    SessionStore store(env().paths.dataRoot);
    EXPECT_TRUE(store.append(SessionEvent::persona("architect"), id()));
    test::say(rig->f, id(), "How should the API look?");
    EXPECT_TRUE(store.append(SessionEvent::message(Message{Role::assistant, {TextBlock{"Versioned paths."}}}), id()));
    transcriptBytes = bytes(id());
    // As the model knows the persona once the session is read.
    s().personas.modify([&](StringMap<std::string>& personas) { personas[id()] = "architect"; });
  }
  ~WireRig() {
    // The launch's key read runs on a thread of its own and posts its end here.
    if (rig && account) (void)test::pumpUntil([&] { return *account->keysReady; });
    rig.reset();
    test::pumpTurns(3);
  }
  const AppEnv& env() const { return rig->f.t->env; }
  AppModel& model() { return rig->model(); }
  SessionsAndRuns& s() { return rig->f.s(); }
  const std::string& id() const { return rig->id; }
  std::string bytes(const std::string& session) const {
    const auto path = SessionStore(env().paths.dataRoot).transcriptPath(session);
    return path ? files::readRegularFile(*path).value_or("<unreadable>") : "<no path>";
  }
  bool compact(const std::string& directive) {
    model().setNotice(std::nullopt);
    model().compactConversation(directive);
    return test::pumpUntil([&] { return s().notice->has_value(); });
  }
  std::vector<test::RecordedRequest> posts() const {
    std::vector<test::RecordedRequest> out;
    for (auto& request : server.requests()) {
      if (request.method == "POST") out.push_back(std::move(request));
    }
    return out;
  }
  test::HTTPServer server;  // last: stops serving before the members above go
};

TEST(CompactionOverTheWire, TheRowsServerSummarisesAndTheConversationGoesOnInANewSession) {
  WireRig w;
  w.server.respond(test::FakeAnthropicStream()
                       .messageStart(40)
                       .textBlock(0, {"We chose ", "versioned paths."})
                       .messageDelta("end_turn", 8)
                       .messageStop()
                       .response());
  ASSERT_TRUE(w.compact("keep the API decisions"));
  EXPECT_EQ(*w.s().notice, std::string(model_texts::compacted));
  EXPECT_FALSE(*w.s().isCompacting);

  const auto posts = w.posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].target, "/v1/messages");
  EXPECT_EQ(posts[0].header("x-api-key"), std::string(rowKey)) << "the row's own key";
  const auto body = JSONValue::parse(posts[0].body);
  ASSERT_TRUE(body);
  EXPECT_EQ(*body->find("model")->asString(), rowID);
  EXPECT_NE(posts[0].body.find("keep the API decisions"), std::string::npos) << posts[0].body;
  EXPECT_NE(posts[0].body.find("How should the API look?"), std::string::npos);

  const std::string next = w.s().selectedID->value_or("");
  ASSERT_FALSE(next.empty());
  ASSERT_NE(next, w.id());
  EXPECT_EQ(*w.s().openIDs, std::vector<std::string>{next});
  EXPECT_EQ(w.bytes(w.id()), w.transcriptBytes) << "the old transcript is byte for byte as it was";
  const auto events = SessionStore(w.env().paths.dataRoot).read(next);
  ASSERT_TRUE(events);
  const auto messages = resumedMessages(*events);
  ASSERT_FALSE(messages.empty());
  const auto* summary = std::get_if<TextBlock>(&messages[0].blocks.at(0));
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->text, std::string(compaction::summaryPrefix) + "We chose versioned paths.");
  EXPECT_EQ(events->back().type, SessionEvent::Kind::persona) << "the persona goes on in the new session";
}

TEST(CompactionOverTheWire, AServerErrorIsToldAndChangesNothing) {
  WireRig w;
  w.server.respond(test::Response::json(500, R"({"type":"error","error":{"type":"api_error","message":"overloaded here"}})"));
  const std::size_t listed = w.s().sessions->size();
  ASSERT_TRUE(w.compact("summarise"));
  const std::string notice = w.s().notice->value_or("");
  EXPECT_TRUE(notice.starts_with(model_texts::compactFailed)) << notice;
  EXPECT_NE(notice.find("500"), std::string::npos) << notice;
  EXPECT_FALSE(*w.s().isCompacting);
  EXPECT_EQ(*w.s().selectedID, w.id());
  EXPECT_EQ(w.s().sessions->size(), listed) << "no new session";
  EXPECT_EQ(w.bytes(w.id()), w.transcriptBytes);
}

TEST(ContextSheetOfARow, RowsForTheSelectedSession) {
  WireRig w;
  const std::string folder = w.rig->meta().cwd;
  ASSERT_TRUE(FolderTrust(w.env().paths.dataRoot, w.env().home).remember(folder));
  ASSERT_TRUE(files::writeAtomically(std::filesystem::path(folder) / "AGENTS.md", std::string(400, 'x'), 0644));
  ASSERT_TRUE(files::writeAtomically(std::filesystem::path(folder) / "QUV.md", std::string(200, 'y'), 0644));
  // The rules keep QUV.md from the model.
  const auto settings = AppSettingsFile(w.env().paths.dataRoot).url();
  ASSERT_TRUE(files::writeAtomically(settings, R"json({"permissions": {"deny": ["Read(QUV.md)"]}})json", 0600));
  w.model().settingsChanged();
  const auto memory = w.s().workspace->memoryDir(folder);
  std::filesystem::create_directories(memory);
  for (const char* name : {"a.md", "b.md", "MEMORY.md"}) ASSERT_TRUE(files::writeAtomically(memory / name, "x\n", 0600));
  w.s().usage.modify([](SessionUsage& usage) {
    usage.contextTokens = 50'000;
    usage.total.inputTokens = 1'200;
    usage.total.outputTokens = 345;
  });

  const auto report = w.model().contextReport();
  ASSERT_TRUE(report);
  namespace t = context_texts;
  const std::vector<ReportRow> context{
      {std::string(t::windowLabel), "200,000 토큰 (모델 표의 context_window)"},
      {std::string(t::conversationLabel), "50,000 토큰 (컨텍스트의 25%, 추정)"},
      {std::string(t::instructionsLabel), "약 100 토큰, 파일 1개"},
      {std::string(t::memoryLabel), "켜짐. 이 폴더의 세션 요약 2개, 새 세션 첫 메시지에 최근 20개 목록"},
      {std::string(t::compactionLabel),
       "170,000 토큰에서 (컨텍스트의 85%, autoCompact.threshold). 두 단계: 오래된 도구 출력을 지우고, 모자라면 요약"},
  };
  EXPECT_EQ(report->context, context);
  const std::vector<ReportRow> usage{
      {std::string(t::usageLabel), "입력 1,200 / 출력 345 토큰"},
      {std::string(t::costLabel), std::string(t::costOwnModel)},
      {std::string(t::modelLabel), std::string(rowID)},
  };
  EXPECT_EQ(report->usage, usage);

  // A malformed rule gives no read test: every file is listed.
  ASSERT_TRUE(files::writeAtomically(settings, R"json({"permissions": {"deny": ["Read(QUV.md)", "Bash("]}})json", 0600));
  w.model().settingsChanged();
  const auto untested = w.model().contextReport();
  ASSERT_TRUE(untested);
  EXPECT_EQ(untested->context.at(2), (ReportRow{std::string(t::instructionsLabel), "약 150 토큰, 파일 2개"}));

  // Nearly at the compaction point, the sheet says it comes soon.
  w.s().usage.modify([](SessionUsage& usage) { usage.contextTokens = 160'000; });
  const auto soon = w.model().contextReport();
  ASSERT_TRUE(soon);
  EXPECT_EQ(soon->context.back(), (ReportRow{"", std::string(t::compactionSoon)}));
}

}  // namespace
}  // namespace app
}  // namespace quv
