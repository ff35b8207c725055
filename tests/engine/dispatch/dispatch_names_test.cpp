// Dispatch names and identity: the presence endpoint, the name rules, default workspace names, the path hash, the
// names read from the settings, the device id file, the session headers and the bounded wait.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/base/files.h"
#include "engine/base/sha256.h"
#include "engine/base/wait_at_most.h"
#include "engine/dispatch/dispatch_headers.h"
#include "engine/dispatch/dispatch_names.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

TEST(DispatchNames, PresenceURL) {
  struct Case {
    const char* server;
    std::optional<std::string> presence;
  };
  // One trailing "/" is dropped, then a final "/mcp", and "/v1/presence" is appended. The port
  // stays while the query and fragment go. For ".../mcp//" one slash is dropped, the rest ends in
  // "/mcp/" and not "/mcp", so nothing more is cut and the result keeps a double slash. Anything
  // but an http or https URL gives no endpoint.
  const Case cases[] = {
      {"https://d.example/mcp", "https://d.example/v1/presence"},
      {"https://d.example/mcp/", "https://d.example/v1/presence"},
      {"https://d.example/x/mcp", "https://d.example/x/v1/presence"},
      {"https://d.example", "https://d.example/v1/presence"},
      {"https://d.example:8443/mcp?token=a#frag", "https://d.example:8443/v1/presence"},
      {"https://d.example/mcpx", "https://d.example/mcpx/v1/presence"},
      {"https://d.example/mcp//", "https://d.example/mcp//v1/presence"},  // one "/" only, then no "/mcp" at the end
      {"http://127.0.0.1:9/a/b/mcp", "http://127.0.0.1:9/a/b/v1/presence"},
      {"file:///tmp/mcp", std::nullopt},
      {"not a url", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    EXPECT_EQ(dispatch::presenceURL(c.server), c.presence);
  }
}

TEST(DispatchNames, NameAndPersonaRules) {
  const std::string sixtyFour(64, 'a');
  struct Case {
    std::string text;
    bool name;
    bool persona;
  };
  // A name has 1 to 64 characters, starts with an ASCII letter or digit and goes on with letters,
  // digits, ".", "_" or "-". A persona is narrower: no capitals, dots or underscores. In this
  // table whatever passes as a persona also passes as a name.
  const Case cases[] = {
      {"a", true, true},
      {"Agent.2_x-y", true, false},
      {"7up", true, true},
      {sixtyFour, true, true},
      {sixtyFour + "a", false, false},
      {"", false, false},
      {".hidden", false, false},
      {"_x", false, false},
      {"-x", false, false},
      {"two words", false, false},
      {"caf\xC3\xA9", false, false},
      {"reviewer-2", true, true},
      {"Reviewer", true, false},
      {"re_viewer", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(dispatch::isValidName(c.text), c.name);
    EXPECT_EQ(dispatch::isValidPersona(c.text), c.persona);
  }
}

TEST(DispatchNames, WorkspaceNameOfAFolder) {
  struct Case {
    std::string folder;
    std::string name;
  };
  // Characters outside the name rule turn into "-", then leading characters that cannot start a
  // name are removed, and the result is cut to 64. ".my project" becomes ".my-project" and then
  // "my-project". When nothing usable is left the result is empty, which is not a valid name.
  const Case cases[] = {
      {".my project", "my-project"},
      {"____", ""},
      {"\xED\x95\x9C\xEA\xB8\x80", ""},  // Korean letters only
      {std::string(100, 'x'), std::string(64, 'x')},
      {"cafe\xCC\x81", "cafe-"},  // a combining accent becomes "-", trailing "-" stays
      {"-._web", "web"},
      {"app v2.1", "app-v2.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(dispatch::workspaceName(c.folder), c.name);
  }
}

TEST(DispatchNames, PathHashResolvesDotsLexically) {
  const std::string expected = SHA256::hex(std::string_view("/work/project"));
  // The folders need not exist: "x/.." cancels out as text, a trailing or doubled slash is
  // ignored, and ".." at the root stays at the root.
  for (const char* path : {"/work/project", "/work/project/", "/work/./project", "/work/x/../project",
                           "/work//project", "/../work/project"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(dispatch::pathHash(path), expected);
  }
  // A relative path is resolved against the working directory of the process before hashing.
  EXPECT_EQ(dispatch::pathHash("rel/dir"), SHA256::hex((std::filesystem::current_path() / "rel/dir").string()));
  EXPECT_NE(dispatch::pathHash("/work/Project"), expected);
}

TEST(DispatchNames, NamesFromSettings) {
  auto names = [](std::string_view json) { return dispatch::names(*JSONValue::parse(json)->asObject()); };
  // A missing key, null and an empty string all mean that no name is set, and none of them is an
  // error.
  EXPECT_EQ(names(R"({})"), (std::pair<std::string, std::string>{"", ""}));
  EXPECT_EQ(names(R"({"dispatch_agent":null,"dispatch_workspace":"web-2"})"),
            (std::pair<std::string, std::string>{"", "web-2"}));
  EXPECT_EQ(names(R"({"dispatch_agent":"","dispatch_workspace":""})"), (std::pair<std::string, std::string>{"", ""}));

  const std::string rule(dispatch::nameRule);
  auto failure = [&](std::string_view json) { return names(json).error().message; };
  // A value of the wrong type gets the same message as a badly formed name; the key in the text
  // tells which setting to correct.
  EXPECT_EQ(failure(R"({"dispatch_agent":5})"), "settings.json \"dispatch_agent\": " + rule);
  EXPECT_EQ(failure(R"({"dispatch_agent":"ok","dispatch_workspace":"my web"})"),
            "settings.json \"dispatch_workspace\": " + rule);
  // The agent key is read first.
  EXPECT_EQ(failure(R"({"dispatch_agent":["a"],"dispatch_workspace":false})"),
            "settings.json \"dispatch_agent\": " + rule);
}

// A file that cannot be opened reads as an empty string here, so a comparison with expected
// content fails without a separate check.
std::string contentOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DispatchNames, DeviceIDStaysUnlessTheFileIsBroken) {
  test::TempDir dir;
  // Neither folder exists yet, so the first call has to create both before it can write the id.
  const auto root = dir.path() / "a" / "b";
  const auto file = root / "device-id";

  auto made = dispatch::deviceID(root);
  ASSERT_TRUE(made) << made.error().describe();
  EXPECT_TRUE(dispatch::isDeviceID(*made));
  EXPECT_EQ(contentOf(file), *made + "\n");
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask keeps the set-id and sticky bits as well, so the file must have exactly owner read
  // and write.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(dispatch::deviceID(root), *made);

  const std::string kept = "0f8fad5b-d9cb-469f-a165-70867728950e";
  // Blank space around a valid id is tolerated. The unnamed stream closes at the end of the
  // statement, so the text is on disk before the id is read.
  std::ofstream(file) << "  " << kept << "\n\n";
  EXPECT_EQ(dispatch::deviceID(root), kept);

  // In turn: upper case, an empty file, one character short, the right length of 36 with a hyphen
  // in the wrong place, and plain text. Each is replaced by a new id, which is written back.
  for (const char* broken : {"0F8FAD5B-D9CB-469F-A165-70867728950E\n", "", "0f8fad5b-d9cb-469f-a165-70867728950",
                             "0f8fad5bd9cb-469f-a165-70867728950e-", "not an id"}) {
    SCOPED_TRACE(broken);
    std::ofstream(file, std::ios::trunc) << broken;
    auto replaced = dispatch::deviceID(root);
    ASSERT_TRUE(replaced);
    EXPECT_TRUE(dispatch::isDeviceID(*replaced));
    EXPECT_EQ(contentOf(file), *replaced + "\n");
  }

  // A final symbolic link is neither read nor written through.
  const auto elsewhere = dir.path() / "elsewhere";
  // The target holds a well-formed id, so the failure below comes from the link itself and not
  // from the content.
  std::ofstream(elsewhere) << kept << "\n";
  std::filesystem::remove(file);
  std::filesystem::create_symlink(elsewhere, file);
  EXPECT_FALSE(dispatch::deviceID(root));
  EXPECT_EQ(contentOf(elsewhere), kept + "\n");
}

TEST(DispatchHeaders, CallingSessionThenStoredSessionThenNone) {
  DispatchHeaders headers;
  EXPECT_TRUE(headers.current().empty());
  EXPECT_EQ(headers.callerSession(), std::nullopt);

  headers.setLocal("L1");
  EXPECT_TRUE(headers.current().empty());  // the local id never speaks for dispatch requests
  EXPECT_EQ(headers.callerSession(), "L1");

  // Once a dispatch session is stored it takes precedence over the local id for callerSession as
  // well.
  headers.set("S1");
  const HTTPHeaderFields stored{{"X-Dispatch-Client-Kind", "quv-mac"}, {"X-Dispatch-Session-Id", "S1"}};
  EXPECT_EQ(headers.current(), stored);
  EXPECT_EQ(headers.callerSession(), "S1");
  // An id passed in counts for that call only. It is not stored, as the empty result at the end of
  // this test shows.
  EXPECT_EQ(headers.current("S2"),
            (HTTPHeaderFields{{"X-Dispatch-Client-Kind", "quv-mac"}, {"X-Dispatch-Session-Id", "S2"}}));
  EXPECT_EQ(headers.callerSession("S2"), "S2");

  headers.set(std::nullopt);
  // With nothing stored, a passed id is still enough to produce both headers.
  EXPECT_EQ(headers.current("S2").size(), 2u);
  EXPECT_TRUE(headers.current().empty());
}

TEST(WaitAtMost, ReturnsAtTheLimitWhileTheWorkGoesOn) {
  ManualClock clock(ManualClock::Sleeps::wait);
  // The flags are shared and captured by value because the work outlives the waitAtMost call that
  // started it.
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> returned{false};
  // The call blocks until the test clock moves, so it needs a thread of its own while the test
  // drives the clock.
  std::thread caller([&] {
    waitAtMost(2, [release, finished] {
      while (!release->load()) std::this_thread::yield();
      finished->store(true);
    }, clock);
    returned = true;
  });
  // Advancing before the caller sleeps would leave it waiting for a later advance, so the sleep
  // has to be seen first.
  ASSERT_TRUE(clock.waitForSleeps(1));
  EXPECT_EQ(clock.sleeps().front(), std::chrono::seconds(2));
  EXPECT_FALSE(returned);
  clock.advance(std::chrono::seconds(2));
  caller.join();
  EXPECT_TRUE(returned);
  EXPECT_FALSE(finished->load());  // the work was not cancelled and runs on
  release->store(true);
  while (!finished->load()) std::this_thread::yield();
}

TEST(WaitAtMost, ReturnsWhenTheWorkEndsAndAtOnceForANegativeLimit) {
  ManualClock clock(ManualClock::Sleeps::wait);
  bool ran = false;
  // Capturing a local by reference works here only because the call cannot return before the work
  // has ended.
  waitAtMost(3600, [&] { ran = true; }, clock);  // the clock never moves: only the work's end wakes the caller
  EXPECT_TRUE(ran);
  EXPECT_EQ(clock.elapsed(), std::chrono::seconds(0));

  ManualClock passing;
  auto hold = std::make_shared<std::atomic<bool>>(false);
  // The work is held back, so only the limit can end this wait. -5 is raised to 0, and the sleep
  // recorded is zero seconds.
  waitAtMost(-5, [hold] { while (!hold->load()) std::this_thread::yield(); }, passing);
  EXPECT_EQ(passing.sleeps().front(), std::chrono::seconds(0));
  // Lets the work left behind finish instead of spinning on; it shares ownership of the flag, so
  // the flag may outlast this test.
  hold->store(true);
}

}  // namespace
}  // namespace quv
