/*
 * Drives LSPService against a scripted server process, then checks its lookups of languages, file
 * URIs and launch settings without one. An edit writes a file and calls afterEdit; the scripted
 * server publishes the file's own text back as its diagnostics, and drain turns them into lines,
 * so the content a test writes decides the answer it gets. The server's log shows which messages
 * arrived and in what order. Tests that care about waiting replace the service's clock with a
 * manual one before they call drain.
 */
#include "engine/lsp/lsp_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/path_resolution.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

using namespace std::chrono_literals;

// A service over the fake server for files ending ".f" or ".go" (language "fake" unless named); the server's
// command names the fake's mode, and the command "nosuchls" is never found.
struct FakeService {
  // Must stay declared before log, whose initialiser reads it: members are initialised in order of
  // declaration.
  test::TempDir dir;
  std::filesystem::path log = dir.path() / "received.jsonl";
  std::vector<std::string> warnings;
  std::vector<LSPFileDiagnostics> updates;
  std::shared_ptr<LSPService> service;

  explicit FakeService(const std::string& mode, std::string language = "fake") {
    // The mode is stored as the server's command. The launch callback below passes it on as the
    // first argument of the test program, so "serve" here becomes that program's mode, and the
    // lookup callback sees the same word.
    lsp_config::Servers servers{{language, LSPServer{language, mode, {}, {}, {".f", ".go"}, 10}}};
    // Captured by value in the launch callback, which therefore needs nothing from this object
    // when the service calls it.
    const std::string logPath = log.string();
    service = std::make_shared<LSPService>(
        dir.path().string(), servers,
        [logPath](const LSPServer& server) {
          return LSPLaunch{FAKE_LSP_SERVER_PATH, {server.command}, {{"FAKE_LSP_LOG", logPath}}};
        },
        [](const std::string& command) { return command != "nosuchls"; });
    service->onWarning = [this](const LSPWarning& warning) { warnings.push_back(warning.text); };
    service->onUpdate = [this](const LSPFileDiagnostics& file) { updates.push_back(file); };
  }
  // The body of a destructor runs before the members go, so the service is closed while warnings
  // and updates, which its callbacks write to, still exist.
  ~FakeService() { service->close(); }

  // The file is written first because afterEdit receives only the name and the text has to be read
  // from disk.
  void edit(const std::string& name, const std::string& content) {
    dir.write(name, content);
    service->afterEdit(name);
  }
  // Turns the log into entries such as "textDocument/didOpen v1"; the version is added only when
  // params.textDocument has one. Messages without a method, such as responses, are left out. If no
  // server ever wrote the log, the stream fails to open and the list is empty.
  std::vector<std::string> methodsAndVersions() const {
    std::vector<std::string> out;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      auto message = JSONValue::parse(line);
      const JSONValue* method = message ? message->find("method") : nullptr;
      if (!method || !method->isString()) continue;
      const JSONValue* params = message->find("params");
      const JSONValue* document = params ? params->find("textDocument") : nullptr;
      const JSONValue* version = document ? document->find("version") : nullptr;
      out.push_back(*method->asString() + (version ? " v" + version->jsonString() : ""));
    }
    return out;
  }
};

const std::string partExample = R"([
  {"range": {"start": {"line": 11, "character": 4}}, "severity": 1, "message": "undefined: x", "source": "compiler"},
  {"range": {"start": {"line": 20, "character": 0}}, "severity": 1, "message": "second"},
  {"range": {"start": {"line": 2, "character": 0}}, "severity": 2, "message": "unused"}
])";

TEST(LSPService, EditsGoOutInOrderAndProblemsComeBackAsLines) {
  FakeService fake("serve");
  fake.edit("main.go", partExample);
  fake.edit("sub/other.f", R"([{"severity": 2, "message": "  spaced  "}])");
  // Each file gives one line with its first problem, and the totals are added only when there are
  // several. The second file shows the defaults: without a range the line is 1, the message is
  // trimmed, and the folder "sub" is not shown.
  EXPECT_EQ(fake.service->drain({}),
            "[lsp diagnostics] main.go:12: undefined: x (error, compiler) — 3 problem(s) (2 error(s), 1 warning(s))\n"
            "[lsp diagnostics] other.f:1: spaced (warning)");
  // Lines are handed out once; a second drain without a new edit has nothing.
  EXPECT_EQ(fake.service->drain({}), std::nullopt);

  // The fix: a change with the next version, no line and no update.
  fake.edit("main.go", "[]");
  EXPECT_EQ(fake.service->drain({}), std::nullopt);
  // One handshake serves both files, since ".go" and ".f" belong to the same server. Versions are
  // counted for each document: both open at v1, and only main.go moves on to v2.
  EXPECT_EQ(fake.methodsAndVersions(),
            (std::vector<std::string>{"initialize", "initialized", "textDocument/didOpen v1", "textDocument/didOpen v1",
                                      "textDocument/didChange v2"}));
  // One update for each file with problems. The update carries the full path, although the drained
  // line shows just the file name.
  ASSERT_EQ(fake.updates.size(), 2u);
  EXPECT_EQ(fake.updates[0].path, (fake.dir.path() / "main.go").string());

  // A long message is cut between whole characters: 199 bytes, then a Hangul syllable that would cross 200.
  fake.edit("long.f", R"([{"severity": 1, "message": ")" + std::string(199, 'a') + R"(가"}])");
  // 199 bytes plus the three of the syllable make 202, over the limit of 200, so the whole
  // syllable is dropped and the ellipsis follows the last "a".
  EXPECT_EQ(fake.service->drain({}), "[lsp diagnostics] long.f:1: " + std::string(199, 'a') + "… (error)");
  EXPECT_EQ(fake.service->running(), std::vector<std::string>{"fake"});
  EXPECT_TRUE(fake.warnings.empty());

  fake.service->close();
  EXPECT_TRUE(fake.service->running().empty());
  fake.edit("main.go", partExample);  // ignored after close
  EXPECT_EQ(fake.service->drain({}), std::nullopt);
}

TEST(LSPService, FilesNoServerTakesAndFilesThatCannotBeRead) {
  FakeService fake("serve");
  fake.edit("notes.md", "# hi");
  // The name ends in ".f", so the extension matches a server and only the kind of file can rule it
  // out. Opening a FIFO for reading normally blocks until a writer appears.
  const std::string fifo = (fake.dir.path() / "pipe.f").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fake.service->afterEdit(fifo);  // returns at once: a FIFO is no regular file
  fake.service->afterEdit("missing.f");
  ManualClock clock(ManualClock::Sleeps::wait);  // a drain that waited would never return
  fake.service->clock = &clock;
  EXPECT_EQ(fake.service->drain({}), std::nullopt);
  EXPECT_TRUE(fake.methodsAndVersions().empty()) << "no server was started";
}

TEST(LSPService, EachLanguageWarnsOnceWhenItsServerFails) {
  struct Case {
    std::string mode;
    std::string language;
    int edits;
    std::string warning;
  } cases[] = {
      {"nosuchls", "x", 2,
       "lsp: nosuchls not found on PATH — x diagnostics disabled for this session (set lsp.x.command to point at a "
       "server)"},
      {"init-error", "fake", 2,
       "lsp: fake language server failed to start: lsp: init-error failed to initialize: boom — fake diagnostics "
       "disabled for this session"},
      {"leave-after-open", "fake", 3, "lsp: fake language server exited — fake diagnostics disabled for this session"},
  };
  for (const Case& c : cases) {
    FakeService fake(c.mode, c.language);
    // The edits go on after the failure, to show that a disabled language stays quiet.
    for (int i = 0; i < c.edits; ++i) {
      fake.edit("a.f", "[]");
      EXPECT_EQ(fake.service->drain({}), std::nullopt) << c.mode;
    }
    // Comparing the whole list proves both the wording and that two or three edits gave a single
    // warning.
    EXPECT_EQ(fake.warnings, std::vector<std::string>{c.warning}) << c.mode;
    EXPECT_EQ(fake.service->failedLanguages(), std::vector<std::string>{c.language}) << c.mode;
    EXPECT_TRUE(fake.service->running().empty()) << c.mode;
  }
}

TEST(LSPService, CloseWakesAWaitingDrain) {
  FakeService fake("silent");  // the handshake never ends on its own
  ManualClock clock(ManualClock::Sleeps::wait);
  fake.service->clock = &clock;
  // An hour on a clock that the test never moves forward: only close can end this wait.
  fake.service->drainWait = 3600;
  fake.edit("a.f", "[]");
  // Starts with a text, so that nullopt at the end shows drain really returned and stored its
  // result.
  std::optional<std::string> drained = "not yet";
  std::thread drainer([&] { drained = fake.service->drain({}); });
  // Waits until drain is asleep on the clock. Closing earlier could let drain find a closed
  // service, and the wake-up would not be tested.
  ASSERT_TRUE(clock.waitForSleeps(1));
  fake.service->close();
  drainer.join();
  EXPECT_EQ(drained, std::nullopt);
  EXPECT_TRUE(fake.warnings.empty()) << "the cancelled start is no failure of the language";
}

TEST(LSPService, LanguagesByExtension) {
  // Parsing no settings gives the presets, to which the test adds one more language for ".h".
  lsp_config::Servers servers = lsp_config::parse(nullptr).value();
  servers["zz"] = LSPServer{"zz", "zzls", {}, {}, {".h"}, 10};
  LSPService service("/w", servers);
  EXPECT_EQ(service.language("/w/a.h"), "zz") << "the id that sorts last keeps the extension";
  // The extension is compared without regard to case, and only the last one counts, so y.tar.ts is
  // typescript. A name such as ".go" has no extension, and a dot in a folder's name does not
  // count.
  EXPECT_EQ(service.language("/w/B.CPP"), "cpp");
  EXPECT_EQ(service.language("x/y.tar.ts"), "typescript");
  EXPECT_EQ(service.language("/w/.go"), std::nullopt);
  EXPECT_EQ(service.language("/w/go"), std::nullopt);
  EXPECT_EQ(service.language("/w.go/x"), std::nullopt);

  // Three settings, three outcomes: false gives a null service and no error, a value of the wrong
  // type gives an error, and no setting at all gives a service with the presets.
  JSONValue off = false;
  auto none = LSPService::make("/w", &off);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, nullptr);
  JSONValue bad = JSONArray{};
  EXPECT_EQ(LSPService::make("/w", &bad).error().message, R"(lsp: "lsp" must be an object keyed by language id)");
  auto presets = LSPService::make("/w", nullptr);
  ASSERT_TRUE(presets && *presets);
  EXPECT_EQ((*presets)->language("m.rs"), "rust");
}

TEST(LSPService, FileURIs) {
  const std::string home = path_resolution::currentHome();
  struct Case {
    std::string path;
    std::string uri;
  } cases[] = {
      {"/src/main.c", "file:///src/main.c"},
      {"/a//b/./c/../d.c", "file:///a/b/d.c"},
      {"/with space/#?%[]", "file:///with%20space/%23%3F%25%5B%5D"},
      {"/한/a.c", "file:///%ED%95%9C/a.c"},
      {"/keep/-._~!$&'()*+,;=:@", "file:///keep/-._~!$&'()*+,;=:@"},
      {"~/x.c", "file://" + (home == "/" ? std::string() : home) + "/x.c"},
      {"/", "file:///"},
  };
  // Paths are normalised first, so "/a//b/./c/../d.c" becomes /a/b/d.c. Escaping then works on
  // UTF-8 bytes: one Hangul syllable turns into %ED%95%9C. A home folder of "/" is treated as
  // empty above, or the expected URI would get a doubled slash.
  for (const Case& c : cases) EXPECT_EQ(LSPService::fileURI(c.path), c.uri) << c.path;
}

TEST(LSPService, PlainLaunchLeavesOurKeysOut) {
  test::ScopedEnv key("ANTHROPIC_API_KEY", "sk-secret");
  test::ScopedEnv tavily("TAVILY_API_KEY", "tv-secret");
  test::ScopedEnv other("LSP_TEST_VISIBLE", "yes");
  // TAVILY_API_KEY is both in our environment and in the server's own settings. The inherited
  // value must be dropped, while the one set for this server must get through.
  const LSPServer server{"go", "gopls", {"serve", "-rpc.trace"}, {{"TAVILY_API_KEY", "on purpose"}}, {".go"}, 10};
  const LSPLaunch launch = LSPService::plainLaunch(server);
  // env receives the command as its first argument and searches PATH for it, so the executable is
  // the same for any server.
  EXPECT_EQ(launch.executable, "/usr/bin/env");
  EXPECT_EQ(launch.arguments, (std::vector<std::string>{"gopls", "serve", "-rpc.trace"}));
  EXPECT_FALSE(launch.environment.contains("ANTHROPIC_API_KEY"));
  EXPECT_EQ(launch.environment.at("TAVILY_API_KEY"), "on purpose");
  EXPECT_EQ(launch.environment.at("LSP_TEST_VISIBLE"), "yes");

  // A bare name is searched in PATH and a name with a slash is checked as a path. The folder /bin
  // exists but is not a program, so it does not count.
  EXPECT_TRUE(LSPService::onPath("sh"));
  EXPECT_TRUE(LSPService::onPath("/bin/sh"));
  EXPECT_FALSE(LSPService::onPath("/bin"));
  EXPECT_FALSE(LSPService::onPath("surely-no-such-language-server"));
  // Three empty entries and one folder that does not exist. None of them may lead to sh, and no
  // default search path steps in.
  test::ScopedEnv path("PATH", "::/nonexistent:");
  EXPECT_FALSE(LSPService::onPath("sh"));
}

}  // namespace
}  // namespace quv
