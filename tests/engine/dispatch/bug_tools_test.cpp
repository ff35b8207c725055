// The bug board client: finding the board among the manager's servers, the checks of a report, what a report and a
// listing send to and read from the fake board over MCP, and the hints of secrets in a report's text.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "dispatch_rig.h"
#include "engine/dispatch/bug_tools.h"
#include "support/http_server.h"

namespace quv {
namespace {

using test::FakeDispatchServer;

std::string png(std::size_t size = 16) {
  std::string bytes = "\x89PNG\r\n\x1a\n";
  bytes.resize(size, 'p');
  return bytes;
}
std::string jpeg(std::size_t size = 16) {
  std::string bytes = "\xFF\xD8\xFF\xE0";
  bytes.resize(size, 'j');
  return bytes;
}
std::string webp() { return std::string("RIFF\x10\0\0\0WEBP", 12); }

struct Board {
  Board() { manager->connect({test::bugBoard(server.bugsURL())}, test::openerFor(server.token(), headers)); }
  ~Board() { manager->closeAll(); }
  BugTools tools() const { return BugTools::find(*manager).value(); }

  FakeDispatchServer server;
  std::shared_ptr<DispatchHeaders> headers = std::make_shared<DispatchHeaders>();
  std::shared_ptr<MCPManager> manager = test::managerFor();
};

TEST(BugTools, FindsTheBoard) {
  FakeDispatchServer server;
  test::HTTPServer broken;
  broken.setHandler([](const test::RecordedRequest&) { return test::Response::text(500, "down"); });
  auto headers = std::make_shared<DispatchHeaders>();
  auto describe = [](const MCPManager& manager) {
    auto found = BugTools::find(manager);
    return found ? found->connection()->server() : found.error().describe();
  };
  MCPServerConfig notOrg = test::bugBoard(server.bugsURL(), "open");
  notOrg.auth.clear();
  struct Case {
    std::vector<MCPServerConfig> servers;
    std::optional<std::string> token;
    std::string found;
  };
  const Case cases[] = {
      {{test::bugBoard(server.bugsURL())}, server.token(), "bugs"},
      {{test::bugBoard(server.bugsURL())}, "wrong-token", BugError{BugError::Kind::noServer}.describe()},
      {{test::bugBoard(broken.url("/mcp/bugs/"))}, server.token(), BugError{BugError::Kind::unreachable}.describe()},
      {{notOrg}, server.token(), BugError{BugError::Kind::noServer}.describe()},
      {{test::bugBoard(server.bugsURL())}, std::nullopt, BugError{BugError::Kind::noServer}.describe()},
      {{}, server.token(), "버그 신고 공간에 연결되어 있지 않습니다. 개인 계정으로 로그인하면 저절로 연결됩니다"},
  };
  for (const Case& c : cases) {
    auto manager = test::managerFor();
    manager->connect(c.servers, test::openerFor(c.token, headers));
    EXPECT_EQ(describe(*manager), c.found);
    manager->closeAll();
  }
  EXPECT_EQ(BugError{BugError::Kind::unreachable}.describe(), "버그 보드에 연결할 수 없습니다. 잠시 뒤 다시 시도해 주세요.");

  // Any server still connecting.
  test::HTTPServer stalled;
  stalled.respond(test::Response{200, {}, {test::Stall{"hold"}}, test::Framing::close});  // no end until released
  auto manager = test::managerFor();
  std::thread connect([&] { manager->connect({test::bugBoard(stalled.url("/slow"), "slow")}, test::openerFor(server.token(), headers)); });
  ASSERT_TRUE(stalled.waitForRequests(1));
  EXPECT_EQ(describe(*manager), "MCP 서버 연결 중입니다. 잠시 뒤 다시 하세요");
  stalled.release("hold");
  stalled.stop();
  connect.join();
  manager->closeAll();
}

TEST(BugTools, DraftChecksInOrder) {
  using K = BugError::Kind;
  const std::string t200(200, 't');
  std::string accented200;
  for (int i = 0; i < 200; ++i) accented200 += "e\xCC\x81";  // 200 characters of two scalars each
  struct Case {
    std::string product;
    std::string kind;
    std::string title;
    std::string body;
    std::vector<BugImage> images;
    std::optional<BugError> error;  // none: accepted
  };
  const Case cases[] = {
      {"APP", "Bug", "t", "b", {}, BugError{K::badKind, 0, "Bug"}},
      {"APP", "improvement", "t", "b", {}, std::nullopt},
      {"NOPE", "bug", "", "", {}, BugError{K::badProduct, 0, "NOPE"}},
      {"app", "bug", "t", "b", {}, BugError{K::badProduct, 0, "app"}},
      {"APP", "bug", "  a\nb  ", "b", {}, BugError{K::emptyTitle}},
      {"APP", "bug", "\n\n", "b", {}, BugError{K::emptyTitle}},
      {"APP", "bug", "a\r\nb", "b", {}, BugError{K::emptyTitle}},
      {"APP", "bug", "a\xE2\x80\xA8" "b", "b", {}, BugError{K::emptyTitle}},
      {"APP", "bug", t200, "b", {}, std::nullopt},
      {"APP", "bug", accented200, "b", {}, std::nullopt},
      {"APP", "bug", t200 + "t", "b", {}, BugError{K::titleTooLong, 201}},
      {"APP", "bug", "t", " \n\t", {}, BugError{K::emptyBody}},
      {"APP", "bug", "t", "\n" + std::string(16384, 'b') + "\n", {}, std::nullopt},
      {"APP", "bug", "t", std::string(16385, 'b'), {}, BugError{K::bodyTooLong, 16385}},
      {"APP", "bug", "t", "b", {{"x", ""}, {"x", ""}, {"x", ""}, {"x", ""}}, BugError{K::tooManyImages, 4}},
      {"APP", "bug", "t", "b", {{"image/png", png(1048576)}}, std::nullopt},
      {"APP", "bug", "t", "b", {{"image/png", png(1048577)}}, BugError{K::imageTooLarge, 1}},
      {"APP", "bug", "t", "b", {{"image/png", png()}, {"image/jpeg", jpeg(1048577)}}, BugError{K::imageTooLarge, 2}},
      {"APP", "bug", "t", "b", {{"image/png", jpeg()}}, BugError{K::notAnImage}},
      {"APP", "bug", "t", "b", {{"image/jpg", jpeg()}}, BugError{K::notAnImage}},
      {"APP", "bug", "t", "b", {{"image/jpeg", png()}}, BugError{K::notAnImage}},
      {"APP", "bug", "t", "b", {{"image/webp", webp()}}, std::nullopt},
      {"APP", "bug", "t", "b", {{"image/webp", webp().substr(0, 11)}}, BugError{K::notAnImage}},
      {"APP", "bug", "t", "b", {{"image/png", png(1048577)}, {"image/png", "junk"}}, BugError{K::imageTooLarge, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product + " " + c.kind + " " + c.title.substr(0, 20));
    auto draft = BugTools::draft(c.product, c.kind, c.title, c.body, c.images);
    if (c.error) {
      ASSERT_FALSE(draft);
      EXPECT_EQ(draft.error(), *c.error);
    } else {
      ASSERT_TRUE(draft) << draft.error().describe();
    }
  }
  auto trimmed = BugTools::draft("APP", "bug", "\xE3\x80\x80 Crash \t", "\n steps \n", {});
  EXPECT_EQ(*trimmed, (BugDraft{"bug", "APP", "Crash", "steps", {}}));

  EXPECT_EQ(BugError(K::titleTooLong, 201).describe(), "제목이 201자입니다. 200자까지입니다");
  EXPECT_EQ(BugError(K::bodyTooLong, 16385).describe(), "내용이 16385자입니다. 16384자까지입니다");
  EXPECT_EQ(BugError(K::tooManyImages, 4).describe(), "이미지가 4장입니다. 3장까지 붙일 수 있습니다");
  EXPECT_EQ(BugError(K::imageTooLarge, 2).describe(), "2번째 이미지가 1MiB를 넘습니다");
  EXPECT_EQ(BugError(K::badProduct, 0, "NOPE").describe(), "분류 NOPE로는 신고할 수 없습니다");
  EXPECT_EQ(BugError(K::badKind, 0, "Bug").describe(), "종류를 고르세요");
}

TEST(BugTools, ProductsAreFourteenCodes) {
  std::set<std::string> codes;
  for (const auto& product : BugTools::products()) {
    SCOPED_TRACE(product.value);
    EXPECT_TRUE(product.value.size() >= 3 && product.value.size() <= 15);
    EXPECT_EQ(product.value.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_"), std::string::npos);
    EXPECT_FALSE(product.label.empty());
    codes.insert(product.value);
  }
  EXPECT_EQ(codes.size(), 14u);
  EXPECT_EQ(BugTools::kindLabel("improvement"), "개선안");
  EXPECT_EQ(BugTools::kindLabel("question"), "버그");
}

TEST(BugTools, ReportSendsOnlyWhatIsDue) {
  Board board;
  const BugTools tools = board.tools();
  auto plain = tools.report(BugTools::draft("APP", "bug", "Crash", "steps", {}).value(), std::nullopt, "");
  ASSERT_TRUE(plain) << plain.error().describe();
  EXPECT_EQ(plain->id, "bug-1");
  EXPECT_EQ(board.server.bugCalls("bug_report").at(0).jsonString(), R"({"body":"steps","product":"APP","title":"Crash"})");

  std::string version(150, 'v');
  auto full = tools.report(
      BugTools::draft("MCP", "improvement", "Idea", "text", {{"image/png", png(4)}, {"image/webp", webp()}}).value(),
      version, "Debian 12");
  ASSERT_TRUE(full) << full.error().describe();
  EXPECT_EQ(full->imageCount, 2);
  EXPECT_EQ(full->kind, "improvement");
  const JSONValue sent = board.server.bugCalls("bug_report").at(1);
  EXPECT_EQ(*sent.find("version")->asString(), std::string(100, 'v'));
  EXPECT_EQ(*sent.find("os")->asString(), "Debian 12");
  EXPECT_EQ(*sent.find("kind")->asString(), "improvement");
  EXPECT_EQ(sent.find("images")->jsonString(),
            R"([{"data":"iVBORw==","mime_type":"image/png"},{"data":"UklGRhAAAABXRUJQ","mime_type":"image/webp"}])");

  board.server.scriptBug("bug_report", {"{}", false});
  EXPECT_EQ(tools.report(BugDraft{"bug", "APP", "t", "b", {}}, "", "").error().describe(),
            "bug_report의 답을 읽지 못했습니다");
  board.server.scriptBug("bug_report", {R"({"error":"quota","message":"too many"})", true});
  EXPECT_EQ(tools.report(BugDraft{"bug", "APP", "t", "b", {}}, "", "").error(),
            DispatchFailure(DispatchError::server("too many (quota)")));
}

TEST(BugTools, MineReadsTheList) {
  Board board;
  const BugTools tools = board.tools();
  struct Case {
    const char* answer;
    std::optional<std::vector<BugItem>> items;  // none: unreadable
  };
  const Case cases[] = {
      {"{}", std::vector<BugItem>{}},
      {R"({"bugs":null})", std::vector<BugItem>{}},
      {R"({"bugs":[{"id":"b1","kind":"question","created_at":"c","extra":1},{"id":"b2","kind":"improvement","updated_at":"u","image_count":2}]})",
       std::vector<BugItem>{{"b1", "bug", "", "", "", "", 0, "c", ""}, {"b2", "improvement", "", "", "", "", 2, "", "u"}}},
      {R"({"bugs":[{"id":"b1"},{"title":5}]})", std::nullopt},
      {R"({"bugs":[{"image_count":"2"}]})", std::nullopt},
      {R"({"bugs":{}})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    board.server.scriptBug("bug_mine", {c.answer, false});
    auto mine = tools.mine();
    if (!c.items) {
      ASSERT_FALSE(mine);
      EXPECT_EQ(mine.error().describe(), "bug_mine의 답을 읽지 못했습니다");
      continue;
    }
    ASSERT_TRUE(mine) << mine.error().describe();
    EXPECT_EQ(*mine, *c.items);
  }
  EXPECT_EQ(board.server.bugCalls("bug_mine").at(0).jsonString(), R"({"limit":50})");

  const BugItem item{"b1", "bug", "APP", "t", "open", "", 0, "c", ""};
  EXPECT_EQ(item.when(), "c");
  EXPECT_EQ(item.json().jsonString(),
            R"({"created_at":"c","id":"b1","image_count":0,"kind":"bug","note":"","product":"APP","status":"open",)"
            R"("title":"t","updated_at":""})");
  EXPECT_EQ(BugItem::read(item.json()), item);
}

TEST(BugTools, SecretHints) {
  struct Case {
    std::string text;
    std::vector<std::string> hints;
  };
  const Case cases[] = {
      {"", {}},
      {"Authorization: bearer abcdefgh12", {"Bearer 토큰"}},
      {"BEARER short", {}},
      {"key sk-abcdefgh1234 here", {"API 키"}},
      {"key SK-abcdefgh1234 here", {}},
      {"xsk-abcdefgh1234", {}},
      {"Password: hunter2", {"비밀번호"}},
      {"비밀번호 = 1234", {"비밀번호"}},
      {"api_key = abcdef", {"키·토큰 값"}},
      {"Token: abcdef then 192.168.1.300", {"키·토큰 값", "내부 주소"}},
      {"-----BEGIN RSA PRIVATE KEY-----", {"개인 키"}},
      {"-----begin rsa private key-----", {}},
      {"10.0.0.1", {"내부 주소"}},
      {"172.16.5.4 and 172.31.0.1", {"내부 주소"}},
      {"172.32.0.1", {}},
      {"110.0.0.1", {}},
      {"bearer abcdefgh12 sk_abcdefgh pwd= token=secret1 -----BEGIN PRIVATE KEY----- 10.1.1.1",
       {"Bearer 토큰", "API 키", "비밀번호", "키·토큰 값", "개인 키", "내부 주소"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(BugTools::secretHints(c.text), c.hints);
  }
}

}  // namespace
}  // namespace quv
