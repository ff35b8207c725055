// The language servers of each working folder, with clangd on a small C++ folder: reuse while the "lsp"
// value stays equal, replacement when it changes, diagnostics and warnings routed to the running shown
// session only, an invalid value, the status line and the close of every service.
// First: the service's headers use a name Qt's headers define as a macro.
#include "engine/lsp/lsp_service.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "../mcp_rig.h"
#include "app/model/sessions/state/session_run.h"
#include "core/status/lsp_text.h"
#include "engine/policy/permissions/remote_guard_flag.h"

namespace quv::app {
namespace {

namespace fs = std::filesystem;

// Only the C++ preset, in two spellings of the same servers.
constexpr const char* onlyCpp = R"({"go": null, "java": null, "python": null, "rust": null, "typescript": null})";
constexpr const char* onlyCppAgain =
    R"({"go": {"enabled": false}, "java": null, "python": null, "rust": null, "typescript": null})";

// The clangd processes this process started (through the login shell's exec), known by their program: clangd
// renames its main thread (and with it the name in "stat") soon after it starts.
std::vector<pid_t> ourClangds() {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    std::error_code error;
    const bool clangd = fs::read_symlink(entry.path() / "exe", error).filename() == "clangd";
    if (clangd && parent == ::getpid() && state != 'Z') found.push_back(std::stoi(name));
  }
  return found;
}

struct LSPRig {
  MCPRig rig;
  fs::path folder;
  fs::path other;

  LSPRig() {
    folder = rig.t->home.path() / "proj";
    other = rig.t->home.path() / "other";
    fs::create_directories(folder);
    fs::create_directories(other);
    rig.t->env.environment = {{"HOME", rig.t->home.path().string()}, {"PATH", "/usr/bin:/bin"}};
  }
  ~LSPRig() {
    if (rig.topic) {
      if (auto close = rig.m().closeLSP()) close();
    }
  }
  void lsp(const std::string& value) { rig.writeSettings(R"({"lsp": )" + value + "}"); }
  std::shared_ptr<LSPService> service(const fs::path& where) {
    auto got = rig.m().lspService(where.string());
    EXPECT_TRUE(got) << (got ? "" : got.error());
    return got ? std::dynamic_pointer_cast<LSPService>(*got) : nullptr;
  }
  // Writes a file with an error into the folder and hands it to the service.
  static void brokenEdit(LSPService& service, const fs::path& where) {
    writeText(where / "main.cpp", "int main() {\n  return x;\n}\n");
    service.afterEdit((where / "main.cpp").string());
  }
  // Shows a session of the folder, running.
  void runShown(const fs::path& where) {
    const std::string id =
        rig.model->state().workspace->store().create(where.string(), "m", "default", rig.t->clock->now())->id;
    rig.model->reloadSessions();
    rig.model->state().selectedID = id;
    rig.model->state().runs.modify(
        [&](auto& runs) { runs[id] = std::make_shared<SessionRun>(id, rig.t->clock->now()); });
  }
  std::vector<std::string> notices() const {
    std::vector<std::string> out;
    for (const auto& item : rig.model->state().transcript->items()) {
      if (const auto* notice = std::get_if<ChatItem::Notice>(&item.kind)) out.push_back(notice->text);
    }
    return out;
  }
};

class LanguageServers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!LSPService::onPath("clangd")) GTEST_SKIP() << "clangd is not installed (scripts/setup)";
  }
};

TEST_F(LanguageServers, AnEqualValueReusesTheServiceAndAChangedOneReplacesIt) {
  LSPRig l;
  l.lsp(onlyCpp);
  l.rig.make();
  auto first = l.service(l.folder);
  ASSERT_TRUE(first);
  LSPRig::brokenEdit(*first, l.folder);
  ASSERT_TRUE(pumpUntil([&] { return first->running() == std::vector<std::string>{"cpp"}; }, 30s));
  EXPECT_EQ(l.service(l.folder), first);
  EXPECT_EQ(first->running(), std::vector<std::string>{"cpp"});

  // The old service closes in the background: its clangd is shut down.
  l.lsp(onlyCppAgain);
  auto second = l.service(l.folder);
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  ASSERT_TRUE(pumpUntil([&] { return first->running().empty(); }, 30s));

  // No language at all: none, and none again.
  l.lsp("false");
  auto none = l.rig.m().lspService(l.folder.string());
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, nullptr);
  EXPECT_EQ(*l.rig.m().lspService(l.folder.string()), nullptr);
  EXPECT_EQ(l.rig.m().lspServices().at(l.folder.string()).setting, JSONValue(false));
}

TEST_F(LanguageServers, DiagnosticsReachOnlyTheRunningShownSessionOfTheirFolder) {
  LSPRig l;
  l.lsp(onlyCpp);
  l.rig.make();
  l.runShown(l.folder);
  auto elsewhere = l.service(l.other);
  ASSERT_TRUE(elsewhere);
  LSPRig::brokenEdit(*elsewhere, l.other);
  auto here = l.service(l.folder);
  ASSERT_TRUE(here);
  LSPRig::brokenEdit(*here, l.folder);
  ASSERT_TRUE(pumpUntil([&] { return !l.notices().empty(); }, 60s));
  // The other folder's report has had its time too.
  ASSERT_TRUE(elsewhere->drain({}));
  pumpTurns(5);
  const auto notices = l.notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].starts_with("LSP ")) << notices[0];
  EXPECT_NE(notices[0].find("main.cpp"), std::string::npos) << notices[0];
}

TEST_F(LanguageServers, AWarningGoesToTheRunningTranscriptElseTheNotice) {
  LSPRig l;
  l.lsp(R"({"cpp": {"command": "/nonexistent/clangd"}, "go": null, "java": null, "python": null, "rust": null,
           "typescript": null})");
  l.rig.make();
  auto idle = l.service(l.other);
  ASSERT_TRUE(idle);
  LSPRig::brokenEdit(*idle, l.other);
  ASSERT_TRUE(pumpUntil([&] { return l.rig.model->state().notice->has_value(); }, 30s));
  EXPECT_TRUE(l.rig.model->state().notice->value().starts_with(lsp_text::warningPrefix));

  l.runShown(l.folder);
  auto running = l.service(l.folder);
  ASSERT_TRUE(running);
  LSPRig::brokenEdit(*running, l.folder);
  ASSERT_TRUE(pumpUntil([&] { return !l.notices().empty(); }, 30s));
  EXPECT_TRUE(l.notices()[0].starts_with(lsp_text::warningPrefix)) << l.notices()[0];
}

TEST_F(LanguageServers, AnInvalidValueIsAProblemAndKeepsTheCachedEntry) {
  LSPRig l;
  l.lsp(onlyCpp);
  l.rig.make();
  // Never run: its servers, none running.
  const JSONValue configured = *JSONValue::parse(onlyCpp);
  EXPECT_EQ(l.rig.m().lspStatus(l.folder.string()), lsp_text::status(&configured, {}, {}));
  auto first = l.service(l.folder);
  ASSERT_TRUE(first);
  EXPECT_EQ(l.rig.m().lspProblem(l.folder.string()), std::nullopt);

  l.lsp(R"({"cpp": 7})");
  auto refused = l.rig.m().lspService(l.folder.string());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("lsp 설정이 잘못되어 실행하지 않았습니다: ")) << refused.error();
  EXPECT_EQ(l.rig.m().lspProblem(l.folder.string()), refused.error());
  EXPECT_EQ(l.rig.m().lspServices().at(l.folder.string()).service, first);
}

TEST_F(LanguageServers, ClosingEndsEveryFoldersServers) {
  LSPRig l;
  l.lsp(onlyCpp);
  l.rig.make();
  auto a = l.service(l.folder);
  auto b = l.service(l.other);
  ASSERT_TRUE(a && b);
  LSPRig::brokenEdit(*a, l.folder);
  LSPRig::brokenEdit(*b, l.other);
  ASSERT_TRUE(pumpUntil([&] { return ourClangds().size() == 2; }, 30s));
  auto close = l.rig.m().closeLSP();
  ASSERT_TRUE(close);
  close();
  EXPECT_TRUE(l.rig.m().lspServices().empty());
  ASSERT_TRUE(pumpUntil([&] { return ourClangds().empty(); }, 30s));
}

// The guard is process-wide and never goes off: its case runs in a child process of its own.
TEST_F(LanguageServers, NoneStartOnceAPairedDeviceDroveTheApp) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        LSPRig l;
        l.lsp(onlyCpp);
        l.rig.make();
        RemoteGuardFlag::process().turnOn();
        const auto a = l.rig.m().lspService(l.folder.string());
        const auto b = l.rig.m().lspService(l.other.string());
        const bool none = a && *a == nullptr && b && *b == nullptr && l.rig.m().lspServices().empty();
        std::_Exit(none ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quv::app
