// Real language servers: clangd (a Debian package) and pyright (npm, installed by scripts/test-peers), through
// the client, the service and an agent run whose Write tool feeds the service.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/lsp/lsp_client.h"
#include "engine/lsp/lsp_service.h"
#include "engine/tools/write_tool.h"
#include "support/agent_rig.h"
#include "support/engine_events.h"
#include "support/node_peers.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

using namespace std::chrono_literals;

const std::string brokenC = "int main(void) {\n  return x;\n}\n";
const std::string fixedC = "int main(void) {\n  int x = 0;\n  return x;\n}\n";

// Takes the preset as it is, so these tests run the command and arguments that the configuration
// itself supplies. Without a cpp preset the result is an empty LSPServer.
LSPServer clangd() {
  for (const LSPServer& server : lsp_config::presets()) {
    if (server.language == "cpp") return server;
  }
  return {};
}

class Clangd : public ::testing::Test {
 protected:
  // GoogleTest does not run a test's body when SetUp skips, so the tests below can count on clangd
  // being there.
  void SetUp() override {
    if (!LSPService::onPath("clangd")) GTEST_SKIP() << "clangd is not installed (scripts/setup)";
  }
};

TEST_F(Clangd, ReportsTheUndeclaredNameAndClearsItAfterTheFix) {
  test::TempDir dir;
  const LSPServer server = clangd();
  auto client =
      LSPClient::start(server, LSPService::plainLaunch(server), LSPService::fileURI(dir.path().string()), dir.path());
  ASSERT_TRUE(client) << client.error().message;
  // main.c is never written to disk in this test: the server learns its text only from didOpen and
  // didChange.
  const std::string uri = LSPService::fileURI((dir.path() / "main.c").string());

  ASSERT_TRUE((*client)->didOpen(uri, "cpp", brokenC));
  const auto found = (*client)->waitDiagnostics(uri, 60s);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0].severity, LSPDiagnostic::error);
  EXPECT_EQ(found[0].line, 1);
  EXPECT_NE(found[0].message.find("'x'"), std::string::npos) << found[0].message;

  // The document was opened just before, so the change carries the next version number, 2.
  ASSERT_TRUE((*client)->didChange(uri, fixedC, 2));
  EXPECT_TRUE((*client)->waitDiagnostics(uri, 60s).empty());

  // Read while the client is still open, because the same group is looked up again after close,
  // which has to take it out of the shared register.
  const auto group = (*client)->group();
  ASSERT_TRUE(ChildGroups::shared().contains(group.get()));
  (*client)->close();
  EXPECT_FALSE(ChildGroups::shared().contains(group.get()));
}

TEST_F(Clangd, AnAgentRunHearsOfItsOwnMistakeBeforeItsNextCall) {
  test::AgentRig<> rig(std::make_shared<test::ScriptedProvider>(), "m1", "bypassPermissions");
  rig.config.tools = {std::make_shared<WriteTool>()};
  auto service = LSPService::make(rig.session.dir.path().string(), nullptr);
  ASSERT_TRUE(service && *service);
  (*service)->diagWait = 60;
  (*service)->drainWait = 60;
  // The test never calls afterEdit or drain itself. The run gets the service here and has to feed
  // it after the Write and ask it for results.
  rig.config.diagnostics = *service;
  // The replies are played in order: the first asks for the Write with the faulty program, the
  // second is plain text that ends the run.
  rig.provider->add(test::script::toolCall("t1", "Write", JSONObject{{"file_path", "main.c"}, {"content", brokenC}}));
  rig.provider->add(test::script::text("fixed soon"));

  const auto events = rig.run("write main.c");
  (*service)->close();
  const test::Kinds kinds = test::kindsOf(events);
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), "diagnosticsInjected"), kinds.end());
  // The second request goes out after the tool has run, so it is the earliest one that can carry
  // the diagnostics.
  const auto requests = rig.provider->requests();
  ASSERT_EQ(requests.size(), 2u);
  bool heard = false;
  // Looks for a text block in a user message whose line number is already counted from 1.
  for (const Message& message : requests[1].messages) {
    for (const Block& block : message.blocks) {
      if (const auto* text = std::get_if<TextBlock>(&block);
          text && message.role == Role::user && text->text.starts_with("[lsp diagnostics] main.c:2: ")) {
        heard = true;
      }
    }
  }
  EXPECT_TRUE(heard) << "the second request holds the diagnostics line";
}

TEST(Pyright, AnUndefinedNameGivesAnErrorLine) {
  const std::filesystem::path bin = test::peersFolder() / "node_modules/.bin";
  if (!std::filesystem::exists(bin / "pyright-langserver"))
    GTEST_SKIP() << "pyright is not installed (scripts/test-peers)";
  const char* path = std::getenv("PATH");
  // The peers' folder comes first, so the bare command name below is found there. The old value is
  // copied into the new string before the variable changes.
  test::ScopedEnv searchPath("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
  test::TempDir dir;
  // Settings are keyed by language id; this entry names the command and arguments for python.
  auto setting = JSONValue::parse(R"({"python":{"command":"pyright-langserver","args":["--stdio"]}})");
  auto service = LSPService::make(dir.path().string(), &*setting);
  ASSERT_TRUE(service && *service);
  (*service)->diagWait = 60;
  (*service)->drainWait = 60;
  std::vector<std::string> warnings;
  (*service)->onWarning = [&](const LSPWarning& warning) { warnings.push_back(warning.text); };
  // The file must exist before afterEdit, which is given only its name.
  dir.write("a.py", "print(undefined_name)\n");
  (*service)->afterEdit("a.py");
  const auto drained = (*service)->drain({});
  (*service)->close();
  // The streamed part is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  ASSERT_TRUE(drained);
  EXPECT_TRUE(drained->starts_with("[lsp diagnostics] a.py:1: ")) << *drained;
  // The bracket is left open in the search because a source name may follow, as in "(error,
  // compiler)".
  EXPECT_NE(drained->find("(error"), std::string::npos) << *drained;
}

}  // namespace
}  // namespace quv
