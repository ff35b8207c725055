// The provider of the Codex and Copilot wrapper models: side calls go straight to the Ollama server, the pool key,
// the Codex start's one retry without the model catalogue, a Copilot session that fails to open leaves nothing
// behind, and a starter replaces both CLIs.
#include "engine/agentcli/ollama_wrapper_provider.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "engine/net/line_transport.h"
#include "engine/providers/ollama_provider.h"
#include "engine/stream/run_registry.h"
#include "support/fake_ollama.h"
#include "support/fake_wrapper_agent.h"
#include "support/http_server.h"
#include "support/standin_cli.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// Offering a tool is what sends a request to a wrapper session; without tools it goes to the side
// provider.
const ToolSpec kBash{"Bash", "Runs a command.", JSONObject{{"type", "object"}}};

// The model name here differs from the launch's qwen3:8b, so a test can see which of the two was
// sent.
ModelRequest request(std::vector<ToolSpec> tools) {
  ModelRequest made;
  made.model = "ollama-codex/qwen3";
  made.system = "Be terse.";
  made.messages = {{Role::user, {TextBlock{"Hi"}}}};
  made.tools = std::move(tools);
  return made;
}

struct Drained {
  std::vector<ProviderEvent> events;
  std::optional<ModelError> error;
};

// Empties the stream before asking for its error, so events that came before a failure are kept as
// well.
Drained drain(ProviderStream stream) {
  Drained out;
  while (auto next = stream.pop()) out.events.push_back(std::move(*next.value));
  out.error = stream.error();
  return out;
}

std::string errorText(const Drained& drained) { return drained.error ? drained.error->describe() : ""; }

// Members are built in order, so the clock exists before the pool made from it. Tests edit
// `launch` before calling provider(), which passes it on as it stands at that moment.
struct Rig {
  ManualClock clock;
  std::shared_ptr<WrapperSessions> pool = WrapperSessions::make(clock);
  test::TempDir temp;
  OllamaLaunch launch{"/opt/codex", "qwen3:8b", "http://127.0.0.1:11434", std::nullopt, "/work/a", {}};

  ~Rig() {
    // Sessions are shut down and background runs awaited before the members go, since a run may
    // still use the pool, the clock or the temp folder.
    pool->shutdown();
    EXPECT_TRUE(RunRegistry::shared().waitIdle(10s));
  }
  OllamaWrapperProvider provider(const OllamaWrapper& wrapper, std::shared_ptr<ModelProvider> side = nullptr) {
    OllamaWrapperProvider made(wrapper, launch, std::move(side), pool);
    CodexOptions codex;
    codex.temporary = temp.path();
    CopilotOptions copilot;
    copilot.temporary = temp.path();
    // Ids run r1, r2, r3 and so on, which lets a scripted CLI expect exact values. The counter is
    // shared so that copies of the function continue one sequence; each provider() call starts
    // again at r1.
    copilot.newID = [n = std::make_shared<std::atomic<int>>(0)] { return "r" + std::to_string(++*n); };
    made.setOptions(codex, copilot);
    return made;
  }
};

TEST(OllamaWrapperProvider, ARequestWithoutToolsGoesToOllamaWithTheLaunchModel) {
  Rig rig;
  test::HTTPServer server;
  server.respond(test::FakeOllamaStream("qwen3:8b").content("From the side").done("stop", 3, 2).response());
  auto side = std::make_shared<OllamaProvider>(server.baseURL(), std::nullopt, std::nullopt,
                                               std::make_shared<CurlLineTransport>());
  test::StandInCLI cli;
  rig.launch.path = cli.path();
  auto provider = rig.provider(OllamaWrapper::copilot(), side);
  // Without tools there is nothing to warm: no session may open, and the single request counted
  // below belongs to stream().
  provider.warm(request({}));
  auto drained = drain(provider.stream(request({})));
  EXPECT_EQ(errorText(drained), "");
  EXPECT_NE(std::find(drained.events.begin(), drained.events.end(), ProviderEvent::block(TextBlock{"From the side"})),
            drained.events.end());
  ASSERT_EQ(server.requestCount(), 1u);
  const auto seen = server.requests()[0];
  EXPECT_EQ(seen.target, "/api/chat");
  EXPECT_EQ(*JSONValue::parse(seen.body)->find("model"), JSONValue("qwen3:8b"));
  // Background work has to finish first, or a session still being opened could be missed by the
  // checks that follow.
  ASSERT_TRUE(RunRegistry::shared().waitIdle(10s));
  EXPECT_EQ(rig.pool->size(), 0u);
  // No recorded arguments means that the CLI was never started.
  EXPECT_EQ(cli.arguments(200ms), std::vector<std::string>{});
}

TEST(OllamaWrapperProvider, KeysNameTheLaunchButNotItsKeyOrEnvironment) {
  Rig rig;
  const std::string base = rig.provider(OllamaWrapper::codex()).key();
  // Five fields separated by NUL: protocol name, CLI path, server, model and directory. The s
  // suffix is essential, as a plain literal would be cut at its first NUL.
  EXPECT_EQ(base, OllamaWrapper::codex().protocolName + "\0/opt/codex\0http://127.0.0.1:11434\0qwen3:8b\0/work/a"s);

  rig.launch.ollamaKey = "k-2";
  rig.launch.environment = {{"HOME", "/home/b"}};
  EXPECT_EQ(rig.provider(OllamaWrapper::codex()).key(), base);
  EXPECT_NE(rig.provider(OllamaWrapper::copilot()).key(), base);
  rig.launch.directory = "/work/b";
  EXPECT_NE(rig.provider(OllamaWrapper::codex()).key(), base);
  // Without a directory the last separator stays and an empty field follows, so the number of
  // fields does not change.
  rig.launch.directory.reset();
  EXPECT_EQ(rig.provider(OllamaWrapper::codex()).key(),
            OllamaWrapper::codex().protocolName + "\0/opt/codex\0http://127.0.0.1:11434\0qwen3:8b\0"s);
}

// A Codex stand-in that records each start's arguments as one line and exits at once with `complaint`.
std::string failingCodex(const test::TempDir& dir, std::string_view complaint) {
  // Appending with >> gives one line per start, so counting lines counts starts. The complaint
  // sits in single quotes in the script and must not contain one itself.
  const auto runs = dir.path() / "runs";
  const auto path = dir.write("codex", "#!/bin/sh\n/bin/echo \"$*\" >> '" + runs.string() + "'\n/bin/echo '" +
                                           std::string(complaint) + "' >&2\nexit 1\n");
  ::chmod(path.c_str(), 0755);
  return path.string();
}

// A file that does not exist gives an empty list, so no start at all reads as zero runs.
std::vector<std::string> lines(const std::filesystem::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(OllamaWrapperProvider, ACodexStartRefusingTheCatalogueIsRetriedOnceWithoutIt) {
  struct Case {
    const char* name;
    const char* complaint;
    Reasoning reasoning;
    std::size_t starts;
  };
  // A second start needs both a complaint about the catalogue and a reasoning setting. The third
  // row makes the same complaint with no reasoning set, and the fourth has an effort but another
  // complaint; both stop after one start.
  const std::vector<Case> cases{
      {"an effort", "unknown key model_catalog_json", Reasoning(false, "low"), 2},
      {"reasoning off", "unknown key model_catalog_json", Reasoning(true, std::nullopt), 2},
      {"no reasoning level", "unknown key model_catalog_json", Reasoning(), 1},
      {"another failure", "no such model", Reasoning(false, "low"), 1},
  };
  for (const auto& c : cases) {
    Rig rig;
    test::TempDir bin;
    rig.launch.path = failingCodex(bin, c.complaint);
    // The CLI is given a directory that exists; the default /work/a need not.
    rig.launch.directory = bin.path();
    auto asked = request({kBash});
    asked.reasoning = c.reasoning;
    auto drained = drain(rig.provider(OllamaWrapper::codex()).stream(asked));
    EXPECT_EQ(errorText(drained), "codex wrapper: Codex CLI stopped: " + std::string(c.complaint)) << c.name;
    const auto runs = lines(bin.path() / "runs");
    ASSERT_EQ(runs.size(), c.starts) << c.name;
    if (c.starts == 2) {
      // The first start passes the catalogue; the retry drops it together with the effort setting.
      EXPECT_NE(runs[0].find("model_catalog_json"), std::string::npos) << c.name;
      EXPECT_EQ(runs[1].find("model_catalog_json"), std::string::npos) << c.name;
      EXPECT_EQ(runs[1].find("model_reasoning_effort"), std::string::npos) << c.name;
    }
    EXPECT_EQ(test::namesIn(rig.temp.path()), std::vector<std::string>{}) << c.name;
  }
}

// Whether a process whose command line mentions `text` still runs.
bool running(const std::string& text) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    // A process that ends while it is read fails the read; it runs no longer.
    try {
      std::ifstream in(entry.path() / "cmdline", std::ios::binary);
      // The extra parentheses keep this from being parsed as a function declaration.
      std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (line.find(text) != std::string::npos) return true;
    } catch (const std::exception&) {
    }
  }
  return false;
}

TEST(OllamaWrapperProvider, ACopilotSessionThatFailsToOpenLeavesNothingBehind) {
  Rig rig;
  test::StandInCLI cli;
  auto frame = [](std::string_view body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
  };
  // Relies on the Rig's id sequence: connect is sent as r2 and session.create is answered as r3.
  // The reply then names session X, which is not the session the wrapper expects, so opening
  // fails.
  cli.await(R"("id":"r2","jsonrpc":"2.0","method":"connect")")
      .write(frame(R"({"id":"r2","result":{"protocolVersion":3}})"))
      .await(R"("method":"session.create")")
      .write(frame(R"({"id":"r3","result":{"sessionId":"X"}})"))
      .hold();
  rig.launch.path = cli.path();
  rig.launch.directory.reset();
  auto drained = drain(rig.provider(OllamaWrapper::copilot()).stream(request({kBash})));
  EXPECT_EQ(errorText(drained), "copilot wrapper: session: the CLI made session X");
  EXPECT_EQ(test::namesIn(rig.temp.path()), std::vector<std::string>{});
  const std::string marker = std::filesystem::path(cli.path()).parent_path().string();
  // The process may take a moment to disappear, so this polls for up to 400 times 10 ms, about
  // four seconds.
  for (int tries = 0; tries < 400 && running(marker); ++tries) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(running(marker));
}

TEST(OllamaWrapperProvider, AStarterReplacesBothCLIs) {
  for (const OllamaWrapper* wrapper : {&OllamaWrapper::codex(), &OllamaWrapper::copilot()}) {
    Rig rig;
    test::StandInCLI cli;
    rig.launch.path = cli.path();
    test::FakeWrapperStarts starts;
    starts.prepare([](test::FakeWrapperAgent& agent) {
      agent.script({.events = {}, .outcome = WrapperStep{{TextBlock{"Started"}}, Usage{}}});
    });
    std::atomic<int> started{0};
    auto provider = rig.provider(*wrapper);
    // `rig` is captured by reference, to check that the launch arrives unchanged, while the start
    // function is held by the starter itself.
    provider.setStarter([&, start = starts.start()](const OllamaLaunch& launch, const ModelRequest& r,
                                                    std::stop_token stop) {
      ++started;
      EXPECT_EQ(launch, rig.launch);
      return start(r, stop);
    });
    auto drained = drain(provider.stream(request({kBash})));
    EXPECT_EQ(errorText(drained), "") << wrapper->name;
    EXPECT_EQ(drained.events.front(), ProviderEvent::block(TextBlock{"Started"})) << wrapper->name;
    // Warming with a tool goes through the starter too, which makes the second of the two starts
    // counted below. It may run in the background, so the count is read after the wait.
    provider.warm(request({kBash}));
    ASSERT_TRUE(RunRegistry::shared().waitIdle(10s));
    EXPECT_EQ(started, 2) << wrapper->name;
    EXPECT_EQ(cli.arguments(200ms), std::vector<std::string>{}) << wrapper->name;
  }
}

}  // namespace
}  // namespace quv
