// What the status sheet is made of: the status rows, the diagnosis checks and the memory rows the model
// gathers from its own state and its topics, and the data folder's write test.
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QtCore/QTimeZone>

#include <filesystem>
#include <fstream>

#include "core/settings/mode_label.h"
#include "core/status/telemetry_stats.h"
#include "engine/account/quv_account.h"
#include "engine/agentcli/ollama_wrapper.h"
#include "engine/net/http_client.h"
#include "support/temp_dir.h"
#include "engine/policy/prompts/persona.h"
#include "../session_fixture.h"

namespace quv::app {
namespace {

using test::ModelFixture;
namespace fs = std::filesystem;

// Pumps the event loop until the task's callback has stored its value, then returns a copy. On a
// timeout the expectation fails but the test goes on with a default-made T, so T needs a default
// constructor and an empty result can also mean that the task never finished.
template <class T>
T await(QCoro::Task<T> task) {
  std::optional<T> got;
  task.then([&](T value) { got = std::move(value); });
  EXPECT_TRUE(test::pumpUntil([&] { return got.has_value(); }));
  return got.value_or(T{});
}

// Gives nullopt for a missing label, which keeps "no such row" apart from a row with an empty
// value. With duplicate labels the first one wins.
std::optional<std::string> row(const std::vector<StatusReport::Row>& rows, std::string_view label) {
  for (const auto& r : rows) {
    if (r.label == label) return r.value;
  }
  return std::nullopt;
}

// The outcome and the whole text must both match: a check with the same text but the other `ok`
// does not count.
bool hasCheck(const std::vector<StatusReport::Check>& checks, bool ok, std::string_view text) {
  return std::ranges::any_of(checks, [&](const StatusReport::Check& c) { return c.ok == ok && c.text == text; });
}

// Writes through the pointers of the fixture's setup. The tests here call it before `make()`, so
// the model starts out signed in.
void signIn(ModelFixture& f) {
  *f.setup.signedIn = true;
  // The second field is the name that the sheet shows, as in "로그인 (개인 계정)" and "개인 계정 · kim".
  // Hosts under `.invalid` are reserved and never resolve, so a stray request cannot reach a real
  // server.
  SignInServer at{"personal", "개인", "https://issuer.invalid", "quv-desktop", "https://api.invalid", std::nullopt};
  *f.setup.account = std::make_shared<QuvAccount>(at, f.t->env.secrets, "1.0",
                                                  std::make_shared<CurlHTTPClient>(std::chrono::seconds(5)), "test",
                                                  f.t->clock);
}

// A stored session in `folder` with the given model and mode texts, shown once the model is made.
std::string storedSession(ModelFixture& f, const std::string& folder, const std::string& model,
                          const std::string& mode) {
  // The texts are written to the store unchecked, which lets a test store what the interface would
  // not offer: an empty model, or a mode name that does not exist.
  SessionMeta meta = f.newSession(folder);
  meta.model = model;
  meta.permissionMode = mode;
  EXPECT_TRUE(SessionStore(f.t->env.paths.dataRoot).writeMeta(meta));
  return meta.id;
}

// The selected meta is asserted here since a caller dereferences it later. An ASSERT that fails in
// a helper leaves only the helper; the calling test continues.
void show(ModelFixture& f, const std::string& id) {
  f.model->openSession(id);
  ASSERT_TRUE(test::shown(f));
  ASSERT_TRUE(f.model->selectedMeta().has_value());
}

// Only the id is set. Tests add the fields that their rows depend on, such as `vision`, `cliPath`
// or the endpoint.
QuvModel catalogueModel(std::string id) {
  QuvModel model;
  model.id = std::move(id);
  return model;
}

// The rows describe a session and stay empty without one, while the checks cover the account,
// model, system and data folder, which exist anyway. The language-server problem is set in the
// setup to show that it is left out here.
TEST(StatusGathering, WithoutASessionOnlyTheChecksAreThere) {
  ModelFixture f;
  signIn(f);
  *f.setup.models = {catalogueModel("m-default")};
  *f.setup.defaultModel = "m-default";
  *f.setup.provider = [](const QuvModel&) { return std::shared_ptr<ModelProvider>(); };
  *f.setup.lspProblem = "lsp is broken";
  AppModel& model = f.make();
  EXPECT_TRUE(await(model.statusEvents()).empty());
  EXPECT_TRUE(model.statusRows({}).empty());
  EXPECT_TRUE(model.memoryRows().empty());
  const auto checks = model.doctorChecks();
  EXPECT_TRUE(hasCheck(checks, true, "로그인 (개인 계정)"));
  // The provider function returns a null pointer but no error, and the check still passes: what
  // decides is the missing error. With no session open, the name is that of the default model.
  EXPECT_TRUE(hasCheck(checks, true, "모델 m-default 호출 준비"));
  EXPECT_TRUE(hasCheck(checks, true, "시스템 " + AppModel::osLine()));
  EXPECT_TRUE(AppModel::osLine().starts_with("Linux "));
  EXPECT_FALSE(hasCheck(checks, false, "lsp is broken")) << "no session, no language-server check";
  EXPECT_TRUE(hasCheck(checks, true, "데이터 폴더 쓰기 (" + f.t->env.paths.dataRoot.string() + ")"));
  // The write check has just run on this folder, so its probe file must be gone again.
  EXPECT_FALSE(fs::exists(f.t->env.paths.dataRoot / AppModel::doctorProbe));
}

// Being signed out outweighs the catalogue: "m1" is listed and the session names it, yet the model
// check says that no model can be used.
TEST(StatusGathering, SignedOut) {
  ModelFixture f;
  *f.setup.models = {catalogueModel("m1")};
  *f.setup.defaultModel = "m1";
  const std::string id = storedSession(f, "a", "m1", "default");
  AppModel& model = f.make();
  show(f, id);
  EXPECT_EQ(row(model.statusRows({}), "로그인"), "로그인하지 않음");
  const auto checks = model.doctorChecks();
  // The order is part of what is tested: sign-in comes first and the model second.
  EXPECT_EQ(checks.at(0), (StatusReport::Check{false, "로그인: 계정 메뉴에서 로그인하세요"}));
  EXPECT_EQ(checks.at(1), (StatusReport::Check{false, "모델: 쓸 수 있는 모델이 없습니다"}));
  // The telemetry check closes the list, so nothing may follow it when there is neither a route
  // nor a problem to report. The expected value is computed from empty stats and this machine's
  // time zone, which keeps the test independent of where it runs.
  EXPECT_EQ(checks.back(), TelemetryStats{}.check(QTimeZone::systemTimeZoneId().toStdString()))
      << "no route and no problem";
}

// The second check names the model that a send would use and the reason when it cannot be built. A
// stored "ghost" is reported as missing from the list and is not replaced by the default; only an
// empty text falls back to "m-default".
TEST(StatusGathering, TheModelCheck) {
  struct Case {
    const char* name;
    std::string stored;
    // nullopt lets the provider function succeed; a text becomes its error and must appear after
    // the model's name.
    std::optional<std::string> providerError;
    StatusReport::Check expected;
  };
  const std::vector<Case> cases{
      {"listed and built", "m1", std::nullopt, {true, "모델 m1 호출 준비"}},
      {"not in the catalogue", "ghost", std::nullopt, {false, "모델 ghost: 모델 목록에 없습니다"}},
      {"its provider fails", "m1", "key missing", {false, "모델 m1: key missing"}},
      {"empty: the default model", "", std::nullopt, {true, "모델 m-default 호출 준비"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelFixture f;
    signIn(f);
    *f.setup.models = {catalogueModel("m1"), catalogueModel("m-default")};
    *f.setup.defaultModel = "m-default";
    *f.setup.provider = [error = c.providerError](const QuvModel&)
        -> std::expected<std::shared_ptr<ModelProvider>, std::string> {
      if (error) return std::unexpected(*error);
      return std::shared_ptr<ModelProvider>();
    };
    const std::string id = storedSession(f, "a", c.stored, "default");
    AppModel& model = f.make();
    show(f, id);
    // Position 1 is the model check, as the sign-in check stands before it.
    EXPECT_EQ(model.doctorChecks().at(1), c.expected);
  }
}

// The text in brackets depends on where the entry comes from: an endpoint alone means the sign-in
// server, a user's row gives its own provider, and a CLI path makes it a wrapper. A protocol that
// is not set is left out together with its comma.
TEST(StatusGathering, WhereTheModelIsServedFrom) {
  // Any wrapper will do. Title and protocol are read from the first one, so the expected text
  // follows the list when it changes.
  const OllamaWrapper& wrapper = OllamaWrapper::all().front();
  UserModelRow side;
  side.provider = "ollama";
  side.baseURL = "http://127.0.0.1:11434";
  auto signInModel = [](std::optional<std::string> protocol) {
    QuvModel m = catalogueModel("m1");
    m.endpoint.provider = "anthropic";
    m.endpoint.protocolName = std::move(protocol);
    return m;
  };
  // `row` is what makes this the user's own model: the provider comes from the row and the sign-in
  // server is not mentioned.
  auto rowModel = [](std::optional<std::string> protocol) {
    QuvModel m = catalogueModel("m1");
    UserModelRow r;
    r.provider = "openai";
    r.protocolName = std::move(protocol);
    m.row = r;
    return m;
  };
  // The Ollama title needs both a protocol that a wrapper knows and a side row. If either is
  // missing, the text falls back to "claude", and a side row's address is then not shown, as the
  // "no-such-protocol" case has one.
  auto wrapped = [&](std::optional<std::string> protocol, bool withSide) {
    QuvModel m = catalogueModel("m1");
    m.cliPath = "/opt/bin/agent";
    m.endpoint.protocolName = std::move(protocol);
    if (withSide) m.side = side;
    return m;
  };
  const std::vector<std::pair<QuvModel, std::string>> cases{
      {signInModel("anthropic-messages"), "로그인 서버, anthropic, anthropic-messages"},
      {signInModel(std::nullopt), "로그인 서버, anthropic"},
      {rowModel("chat"), "openai, chat"},
      {rowModel(std::nullopt), "openai"},
      {wrapped(wrapper.protocolName, true), wrapper.title + " CLI 래퍼, /opt/bin/agent, Ollama " + side.address()},
      {wrapped("no-such-protocol", true), "claude CLI 래퍼, /opt/bin/agent"},
      {wrapped(wrapper.protocolName, false), "claude CLI 래퍼, /opt/bin/agent"},
  };
  for (const auto& [entry, source] : cases) {
    SCOPED_TRACE(source);
    ModelFixture f;
    *f.setup.selectedModel = entry;
    const std::string id = storedSession(f, "a", "m1", "default");
    AppModel& model = f.make();
    show(f, id);
    EXPECT_EQ(row(model.statusRows({}), "모델"), "m1 (" + source + ")");
  }
}

// Most rows are checked on one session whose stored texts are of no use, an empty model and an
// unknown mode, so each row shows its own fallback.
TEST(StatusGathering, TheStatusRowsOfASession) {
  ModelFixture f;
  signIn(f);
  QuvSession session;
  session.user = "kim";
  *f.setup.accountSession = session;
  QuvModel entry = catalogueModel("m-default");
  entry.vision = true;
  *f.setup.models = {entry};
  *f.setup.defaultModel = "m-default";
  *f.setup.mcpStatuses = {
      {"srv-a", MCPServerConfig::Transport::stdio, MCPServerStatus::State::connected(), {}},
      {"srv-b", MCPServerConfig::Transport::stdio, MCPServerStatus::State::connecting(), {}},
      {"srv-c", MCPServerConfig::Transport::stdio, MCPServerStatus::State::failed("boom"), {}},
  };
  *f.setup.lspStatus = "clangd 켜짐";
  // The two texts fall back differently: the model row says "없음" while the image row still uses
  // the default model's entry, and the unknown mode is shown as the default mode.
  const std::string id = storedSession(f, "a", "", "no-such-mode");
  const std::string persona = persona::all().front().name;
  AppModel& model = f.make();
  show(f, id);
  // The persona is added to the transcript and the published map is emptied below, so the name in
  // the row can only come from the events passed to `statusRows`.
  ASSERT_TRUE(SessionStore(f.t->env.paths.dataRoot).append(SessionEvent::persona(persona), id));
  f.s().personas = StringMap<std::string>{};
  const auto events = await(model.statusEvents());
  const auto rows = model.statusRows(events);
  EXPECT_EQ(row(rows, "세션"), id);
  EXPECT_EQ(row(rows, "로그인"), "개인 계정 · kim");
  EXPECT_EQ(row(rows, "모델"), "없음") << "the session names no model of its own";
  EXPECT_EQ(row(rows, "이미지"), "받음") << "the default model's entry";
  EXPECT_EQ(row(rows, "모드"), std::string(mode_label::name(PermissionMode::defaultMode)));
  // All three servers are counted, but only srv-a as connected: one that is still connecting and
  // one that failed do not add to the second number.
  EXPECT_EQ(row(rows, "MCP"), "서버 3개, 연결 1개");
  EXPECT_EQ(row(rows, "페르소나"), persona) << "no persona published: the transcript's";
  EXPECT_EQ(row(rows, "dispatch"), std::nullopt);
  EXPECT_EQ(row(rows, "LSP 진단"), "clangd 켜짐");
  EXPECT_EQ(row(rows, "폴더"), model.selectedMeta()->cwd);
  const auto checks = model.doctorChecks();
  // Only the failed server gets a check. The one still connecting is not reported as a problem.
  EXPECT_EQ(std::ranges::count_if(checks, [](const auto& c) { return c.text.starts_with("MCP "); }), 1);
  EXPECT_TRUE(hasCheck(checks, false, "MCP srv-c: boom"));

  // The events are the same as before and still hold the transcript's persona, so this shows that
  // a published name takes precedence.
  f.s().personas = StringMap<std::string>{{id, "published"}};
  EXPECT_EQ(row(model.statusRows(events), "페르소나"), "published");
}

// Agent and workspace are each shown only when set and joined by " · ", the agent first. When both
// are empty the row says "연결됨" instead of staying blank.
TEST(StatusGathering, TheDispatchRow) {
  const std::vector<std::pair<DispatchSession, std::string>> cases{
      {DispatchSession{"d", "", "", "", "", ""}, "연결됨"},
      {DispatchSession{"d", "", "ws", "", "", ""}, "workspace ws"},
      {DispatchSession{"d", "agent-1", "", "", "", ""}, "agent agent-1"},
      {DispatchSession{"d", "agent-1", "ws", "", "", ""}, "agent agent-1 · workspace ws"},
  };
  for (const auto& [session, text] : cases) {
    SCOPED_TRACE(text);
    ModelFixture f;
    *f.setup.shownDispatch = session;
    const std::string id = storedSession(f, "a", "m1", "default");
    AppModel& model = f.make();
    show(f, id);
    EXPECT_EQ(row(model.statusRows({}), "dispatch"), text);
  }
}

TEST(StatusGathering, AnUnreadableTranscriptGivesNoEvents) {
  ModelFixture f;
  const std::string id = storedSession(f, "a", "m1", "default");
  test::say(f, id, "hello");
  AppModel& model = f.make();
  show(f, id);
  EXPECT_FALSE(await(model.statusEvents()).empty());
  // A folder under the transcript's name makes reading fail even for root, which removing read
  // permission would not. The earlier non-empty result proves that the events came from this file.
  const fs::path transcript = f.t->env.paths.dataRoot / "sessions" / id / "transcript.jsonl";
  ASSERT_TRUE(fs::remove(transcript));
  fs::create_directory(transcript);
  EXPECT_TRUE(await(model.statusEvents()).empty());
}

TEST(StatusGathering, TheWriteTestLeavesNothingAndNeverWritesThroughALink) {
  test::TempDir dir;
  // Neither "new" nor "data" exists yet, so the write test has to create both levels.
  const fs::path folder = dir.path() / "new" / "data";
  EXPECT_TRUE(AppModel::writable(folder)) << "made with its parents";
  EXPECT_TRUE(fs::is_empty(folder));

  const fs::path target = dir.path() / "target";
  std::ofstream(target) << "keep";
  // The link takes the probe's own name. A write that followed it would replace "keep" in the
  // target, which is why the content is read back below.
  fs::create_symlink(target, folder / AppModel::doctorProbe);
  EXPECT_TRUE(AppModel::writable(folder));
  EXPECT_TRUE(fs::is_empty(folder)) << "the link went, and so did the probe";
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");

  // A folder cannot be replaced by the probe file, so the answer is no. It is removed afterwards
  // by the test, not by `writable`.
  fs::create_directory(folder / AppModel::doctorProbe);
  EXPECT_FALSE(AppModel::writable(folder)) << "a folder in the probe's place";
  fs::remove(folder / AppModel::doctorProbe);

  const fs::path file = dir.path() / "file";
  std::ofstream(file) << "x";
  EXPECT_FALSE(AppModel::writable(file)) << "a file in the folder's place";
}

}  // namespace
}  // namespace quv::app
