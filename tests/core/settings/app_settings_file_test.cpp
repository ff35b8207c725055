// The settings files the app edits, on real files: what loads as what, links refused where they must be,
// the sorted pretty form with its modes, the MCP server section, and edits from several threads and
// processes that all land.
#include "core/settings/app_settings_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using LoadError = AppSettingsFile::LoadError;

// The path is put directly in front of this text, with no space between, to form the full message.
const std::string kLinkText = "이 심볼릭 링크라서 읽거나 쓰지 않습니다(작업 폴더 밖의 파일을 바꾸지 않게)";

// The template is an object that holds an empty list, not an empty object, so loading it gives the
// key while the parsed server list is empty.
TEST(AppSettingsFile, TemplateLoadsAsTheEmptyServerList) {
  // Pins the exact bytes of the template by their length, so added white space is noticed too.
  EXPECT_EQ(AppSettingsFile::templateText.size(), 24u);
  test::TempDir dir;
  dir.write("settings.json", AppSettingsFile::templateText);
  AppSettingsFile file(dir.path());
  EXPECT_EQ(file.url(), dir.path() / "settings.json");
  auto object = file.load();
  ASSERT_TRUE(object);
  EXPECT_EQ(*object, (JSONObject{{"mcp_servers", JSONArray{}}}));
  auto servers = file.mcpServers();
  ASSERT_TRUE(servers) << servers.error().describe();
  EXPECT_TRUE(servers->empty());
}

// A missing file, an empty or blank one and a JSON null all load as an empty object, so a first
// start needs no special case. Valid JSON of another type and broken JSON are errors of different
// kinds.
TEST(AppSettingsFile, LoadCases) {
  const struct {
    std::optional<std::string> content;  // nothing: no file
    std::expected<JSONObject, LoadError> expected;
  } cases[] = {
      {std::nullopt, JSONObject{}},
      {"", JSONObject{}},
      {" \n\t\r\n", JSONObject{}},
      {"null", JSONObject{}},
      {"{\"a\": 1}", JSONObject{{"a", JSONValue(1.0)}}},
      {"[]", std::unexpected(LoadError::notAnObject())},
      {"\"text\"", std::unexpected(LoadError::notAnObject())},
      {"{", std::unexpected(LoadError::unreadable("not valid JSON"))},
  };
  for (const auto& c : cases) {
    // Each case gets its own folder; a shared one would still hold the previous content when a
    // case expects no file.
    test::TempDir dir;
    if (c.content) dir.write("settings.json", *c.content);
    EXPECT_EQ(AppSettingsFile(dir.path()).load(), c.expected) << c.content.value_or("(missing)");
  }
  EXPECT_EQ(LoadError::notAnObject().describe(), "settings.json must hold one JSON object");
  EXPECT_EQ(LoadError::unreadable("not valid JSON").describe(), "settings.json could not be read: not valid JSON");
  // Bytes that are not UTF-8, and a folder in the file's place, are unreadable.
  test::TempDir dir;
  // The byte 0xFF cannot occur in UTF-8, so the file is refused although its JSON structure is
  // complete.
  dir.write("settings.json", "{\"a\": \"\xff\"}");
  auto bad = AppSettingsFile(dir.path()).load();
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, LoadError::Kind::unreadable);
  // The file has to go first, since a folder cannot be created under a name that is taken.
  fs::remove(dir.path() / "settings.json");
  fs::create_directory(dir.path() / "settings.json");
  EXPECT_FALSE(AppSettingsFile(dir.path()).load());
}

// Neither "app" nor "data" exists, so the write has to create both. The keys are given as zeta
// before alpha and come out sorted at both levels, slashes are not escaped, and an empty array
// stays on one line.
TEST(AppSettingsFile, WritesSortedPrettyJSONWithPrivateModes) {
  test::TempDir dir;
  const fs::path data = dir.path() / "app" / "data";
  AppSettingsFile file(data);
  const JSONObject object{{"zeta", JSONValue("https://x.test/a/b")},
                          {"alpha", JSONObject{{"b", JSONValue(true)}, {"a", JSONArray{}}}}};
  ASSERT_TRUE(file.write(object));
  EXPECT_EQ(dir.read("app/data/settings.json"),
            "{\n  \"alpha\": {\n    \"a\": [],\n    \"b\": true\n  },\n  \"zeta\": \"https://x.test/a/b\"\n}\n");
  // Only the owner may read the file or enter the folder that was created for it.
  EXPECT_EQ(test::modeOf(data / "settings.json"), 0600u);
  EXPECT_EQ(test::modeOf(data), 0700u);
  EXPECT_EQ(test::namesIn(data), std::vector<std::string>{"settings.json"});  // no temporary file left
  EXPECT_EQ(file.load(), object);
}

// A project folder is shared with other tools, so it gets the usual mode, while the settings file
// in it stays private to the owner.
TEST(AppSettingsFile, TheProjectFolderKeepsTheDefaultMode) {
  test::TempDir dir;
  // The mask belongs to the whole process. Fixing it at 022 makes the folder mode predictable,
  // 0777 without 022 being 0755, and it is put back before the first ASSERT that could leave the
  // test early.
  const mode_t old = ::umask(022);
  auto file = AppSettingsFile::projectLocal(dir.path());
  EXPECT_EQ(file.noLinks(), (std::vector<fs::path>{dir.path() / ".quv", dir.path() / ".quv/config.local.json"}));
  // No file exists yet, so the callback starts from an empty object.
  auto written = file.update([](JSONObject& object) { object["permissionMode"] = JSONValue("plan"); });
  ::umask(old);
  ASSERT_TRUE(written) << written.error().describe();
  EXPECT_EQ(test::modeOf(dir.path() / ".quv"), 0755u);
  EXPECT_EQ(test::modeOf(dir.path() / ".quv/config.local.json"), 0600u);
  EXPECT_EQ(dir.read(".quv/config.local.json"), "{\n  \"permissionMode\": \"plan\"\n}\n");
}

// Loading, writing and updating must all refuse with the same text, which names the link itself
// and not its target.
TEST(AppSettingsFile, LinkedProjectFolderIsRefusedOnLoadAndWrite) {
  test::TempDir project;
  test::TempDir elsewhere;
  elsewhere.write("config.local.json", "{\"a\": 1}");
  fs::create_directory_symlink(elsewhere.path(), project.path() / ".quv");
  auto file = AppSettingsFile::projectLocal(project.path());
  const std::string expected = (project.path() / ".quv").string() + kLinkText;
  auto loaded = file.load();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().describe(), expected);
  auto written = file.write(JSONObject{{"b", JSONValue(2.0)}});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().describe(), expected);
  // The link has to be noticed before the callback runs, not just before the write.
  auto updated = file.update([](JSONObject&) { ADD_FAILURE() << "changed a linked file"; });
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error().describe(), expected);
  // The file behind the link is unchanged, which the returned errors alone would not prove.
  EXPECT_EQ(elsewhere.read("config.local.json"), "{\"a\": 1}");

  // A linked file inside a real folder is refused too.
  test::TempDir second;
  fs::create_directory(second.path() / ".quv");
  fs::create_symlink(elsewhere.path() / "config.local.json", second.path() / ".quv/config.local.json");
  auto linkedFile = AppSettingsFile::projectLocal(second.path()).load();
  ASSERT_FALSE(linkedFile);
  EXPECT_EQ(linkedFile.error(), LoadError::symbolicLink((second.path() / ".quv/config.local.json").string()));

  // The user's file has no such test on load.
  test::TempDir userData;
  // Here the link is followed, so a user can keep the settings file elsewhere and link to it.
  fs::create_symlink(elsewhere.path() / "config.local.json", userData.path() / "settings.json");
  EXPECT_EQ(AppSettingsFile(userData.path()).load(), (JSONObject{{"a", JSONValue(1.0)}}));
}

// Saving replaces the server section alone and leaves the other keys as they were.
TEST(AppSettingsFile, SavingServersKeepsOtherKeysAndAnUnreadableFile) {
  test::TempDir dir;
  dir.write("settings.json", R"({"zeta": 1, "mcp_servers": [{"name": "old", "command": "x"}], "alpha": "/a/b"})");
  AppSettingsFile file(dir.path());
  MCPServerConfig server;
  server.name = "fs";
  server.command = "npx";
  server.args = {"-y", "@modelcontextprotocol/server-filesystem"};
  ASSERT_TRUE(file.save({server}));
  auto servers = file.mcpServers();
  ASSERT_TRUE(servers);
  EXPECT_EQ(*servers, std::vector<MCPServerConfig>{server});
  // An empty list removes the key rather than storing an empty array, and the parser reads the
  // missing key as no servers again.
  ASSERT_TRUE(file.save(std::vector<MCPServerConfig>{}));
  EXPECT_EQ(dir.read("settings.json"), "{\n  \"alpha\": \"/a/b\",\n  \"zeta\": 1\n}\n");
  EXPECT_EQ(file.mcpServers(), std::vector<MCPServerConfig>{});

  // A malformed file is never overwritten.
  dir.write("settings.json", "{ broken");
  // Saving has to load the file first to keep the other keys. If that fails, its error is returned
  // and nothing is written, so the user can still repair the text by hand.
  auto saved = file.save({server});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().describe(), "settings.json could not be read: not valid JSON");
  EXPECT_EQ(dir.read("settings.json"), "{ broken");

  // A section the parser refuses is its error.
  dir.write("settings.json", R"({"mcp_servers": [{"name": "a"}]})");
  auto refused = file.mcpServers();
  ASSERT_FALSE(refused);
  // The file itself loads well here; the kind of error held tells a bad section from a file that
  // could not be read.
  EXPECT_TRUE(std::holds_alternative<MCPConfigError>(refused.error().value));
}

// Edits from threads of this process and from other processes all land.
TEST(AppSettingsFile, ConcurrentUpdatesLoseNothing) {
  test::TempDir dir;
  const fs::path data = dir.path() / "data";
  constexpr int kThreads = 4;
  constexpr int kProcesses = 3;
  constexpr int kEdits = 15;
  // Each caller opens its own AppSettingsFile, so nothing in memory is shared between them. Each
  // edit adds a key made of the caller's name and a number, so an update lost to a race shows up
  // as a missing key.
  auto edit = [&](const std::string& who) {
    AppSettingsFile file(data);
    for (int i = 0; i < kEdits; ++i) {
      auto done = file.update([&](JSONObject& object) { object[who + "-" + std::to_string(i)] = JSONValue(true); });
      if (!done) return false;
    }
    return true;
  };
  std::vector<pid_t> children;
  // The processes are forked before any thread starts: a child gets only the thread that forked,
  // and a lock held by another thread at that moment would stay locked in it forever.
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child must not go on with the test. _exit ends it without running exit handlers or
    // flushing output buffers copied from the parent, and the exit status carries its result back.
    if (pid == 0) ::_exit(edit("process" + std::to_string(p)) ? 0 : 1);
    children.push_back(pid);
  }
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      if (!edit("thread" + std::to_string(t))) ++failures;
    });
  }
  // The threads are joined before the ASSERT below, since returning with a thread still joinable
  // would end the whole program.
  for (auto& thread : threads) thread.join();
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit status, so a normal exit is checked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(failures, 0);
  auto object = AppSettingsFile(data).load();
  ASSERT_TRUE(object);
  // Four threads and three processes with 15 edits each must leave 7 * 15 = 105 keys.
  EXPECT_EQ(object->size(), std::size_t((kThreads + kProcesses) * kEdits));
}

}  // namespace
}  // namespace quv
