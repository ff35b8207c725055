#include "core/settings/folder_trust.h"
#include "core/settings/trust_memo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "support/command_output.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

// A home folder and a data folder inside one temporary folder (resolved, so cleaned paths compare as
// written).
struct TrustRig {
  test::TempDir temp;
  std::string base = fs::canonical(temp.path()).string();
  std::string home = base + "/home/a";
  fs::path data = fs::path(base) / "data" / "quv-mac";
  FolderTrust trust{data, home};

  TrustRig() { fs::create_directories(home + "/work/app/src"); }
  std::string file() const { return temp.read(fs::path("data/quv-mac") / "trusted_folders.json"); }
  bool fileExists() const { return fs::exists(data / "trusted_folders.json"); }
};

TEST(FolderTrust, AStoredFolderCoversItselfAndWhatLiesInside) {
  TrustRig rig;
  ASSERT_TRUE(rig.trust.remember(rig.home + "/work"));
  struct Case {
    std::string path;
    bool trusted;
  };
  const Case cases[] = {
      {rig.home + "/work", true},
      {rig.home + "/work/", true},
      {rig.home + "/work/app/src", true},
      {rig.home + "/work/app/../app/./src", true},
      {rig.home + "/work/not/yet/made", true},
      {rig.home + "/workshop", false},
      {rig.home, false},
      {"/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(rig.trust.isTrusted(c.path), c.trusted) << c.path;

  // A link to a trusted folder is trusted: the query is cleaned before it is compared.
  fs::create_directory_symlink(rig.home + "/work/app", rig.base + "/shortcut");
  EXPECT_TRUE(rig.trust.isTrusted(rig.base + "/shortcut/src"));
  EXPECT_EQ(FolderTrust::clean(rig.base + "/shortcut/src/new/../deeper/"), rig.home + "/work/app/src/deeper");

  const TrustCheck check = rig.trust.check();
  ASSERT_TRUE(check);
  EXPECT_TRUE(check(rig.home + "/work/app"));
  EXPECT_FALSE(check(rig.home + "/workshop"));
}

TEST(FolderTrust, TheFileIsPrettyPrintedPrivateAndWrittenOnlyOnChange) {
  TrustRig rig;
  ASSERT_TRUE(rig.trust.remember(rig.home + "/work/app/"));
  ASSERT_TRUE(rig.trust.remember(rig.home + "/other"));
  const std::string expected =
      "{\n  \"trusted\": [\n    \"" + rig.home + "/work/app\",\n    \"" + rig.home + "/other\"\n  ]\n}\n";
  EXPECT_EQ(rig.file(), expected);
  EXPECT_EQ(test::modeOf(rig.data / "trusted_folders.json"), 0600);
  EXPECT_EQ(test::modeOf(rig.data), 0700);
  EXPECT_EQ(test::namesIn(rig.data), std::vector<std::string>{"trusted_folders.json"});
  EXPECT_EQ(rig.trust.list(), (std::vector<std::string>{rig.home + "/work/app", rig.home + "/other"}));

  // Already stored (written differently), the home folder, "/", and removing what is not stored: no write.
  struct stat before {};
  ASSERT_EQ(::stat((rig.data / "trusted_folders.json").c_str(), &before), 0);
  ASSERT_TRUE(rig.trust.remember(rig.home + "/work/./app"));
  ASSERT_TRUE(rig.trust.remember(rig.home + "/"));
  ASSERT_TRUE(rig.trust.remember(rig.home));
  ASSERT_TRUE(rig.trust.remember("/"));
  ASSERT_TRUE(rig.trust.remove(rig.home + "/work/app/"));  // not exactly as stored
  struct stat after {};
  ASSERT_EQ(::stat((rig.data / "trusted_folders.json").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(rig.file(), expected);
  EXPECT_TRUE(rig.trust.isSessionOnly(rig.home + "/"));
  EXPECT_TRUE(rig.trust.isSessionOnly("/"));
  EXPECT_FALSE(rig.trust.isTrusted(rig.home));

  ASSERT_TRUE(rig.trust.remove(rig.home + "/work/app"));
  EXPECT_EQ(rig.trust.list(), std::vector<std::string>{rig.home + "/other"});
  ASSERT_TRUE(rig.trust.removeAll());
  EXPECT_EQ(rig.file(), "{\n  \"trusted\": []\n}\n");
}

TEST(FolderTrust, AnUnreadableFileIsAnEmptyListThatRememberReplaces) {
  for (const char* bytes : {"not json", "{\"trusted\": \"/x\"}", "{\"trusted\": [\"/x\", 3]}", "{}", "[]"}) {
    TrustRig rig;
    rig.temp.write("data/quv-mac/trusted_folders.json", bytes);
    EXPECT_TRUE(rig.trust.list().empty()) << bytes;
    EXPECT_FALSE(rig.trust.isTrusted("/x")) << bytes;
    ASSERT_TRUE(rig.trust.remember(rig.home + "/work"));
    EXPECT_EQ(rig.trust.list(), std::vector<std::string>{rig.home + "/work"}) << bytes;
  }
  TrustRig missing;
  ASSERT_TRUE(missing.trust.removeAll());
  EXPECT_EQ(missing.file(), "{\n  \"trusted\": []\n}\n");
  TrustRig untouched;
  ASSERT_TRUE(untouched.trust.remove("/x"));
  EXPECT_FALSE(untouched.fileExists());
}

TEST(FolderTrust, AWriteThatCannotBeMadeFailsAndKeepsTheOldFile) {
  TrustRig rig;
  // The data folder's place is taken by a file: the folder cannot be made.
  test::TempDir other;
  other.write("blocked", "x");
  FolderTrust blocked(other.path() / "blocked" / "quv-mac", rig.home);
  auto failed = blocked.remember(rig.home + "/work");
  ASSERT_FALSE(failed.has_value());
  EXPECT_FALSE(failed.error().describe().empty());

  // A folder where the file should be: the rename fails and the temporary file goes.
  fs::create_directories(rig.data / "trusted_folders.json" / "inside");
  auto refused = rig.trust.remember(rig.home + "/work");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(test::namesIn(rig.data), std::vector<std::string>{"trusted_folders.json"});
  EXPECT_EQ(std::string(FolderTrust::saveFailed) + refused.error().describe(),
            "신뢰한 폴더를 저장하지 못했습니다: " + refused.error().describe());
}

TEST(FolderTrust, RootIsTheNearestRepository) {
  TrustRig rig;
  fs::create_directories(rig.home + "/work/.git");
  EXPECT_EQ(FolderTrust::root(rig.home + "/work/app/src"), rig.home + "/work");
  EXPECT_EQ(FolderTrust::root(rig.base + "/loose/./x/"), rig.base + "/loose/x");
}

TEST(FolderTrust, NotesNameWhatTheFoldersOwnSettingsRun) {
  struct Case {
    std::string name;
    std::string config;
    std::string local;
    int agents;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"hooks and lsp, then local hooks and mode",
       R"({"hooks": {}, "lsp": []})",
       R"({"hooks": null, "permissionMode": "plan"})",
       0,
       {"hooks (에이전트 이벤트마다 실행하는 명령)", "언어 서버 명령 (lsp)", "권한 설정 (config.local.json)"}},
      {"model keys count only locally", R"({"model": "m", "x": {"y": [{"api_key": "k"}]}})", "", 0, {}},
      {"local model", "", R"({"model": "m"})", 0, {"모델·서버·키 설정 (config.local.json)"}},
      {"nested key locally",
       "",
       R"({"servers": [{"deep": {"api_key": "k"}}]})",
       0,
       {"모델·서버·키 설정 (config.local.json)"}},
      {"permission keys alone are no model keys",
       "",
       R"({"permissions": {"allow": []}, "bypassPermissionsAccepted": true})",
       0,
       {"권한 설정 (config.local.json)"}},
      {"named servers sorted",
       R"({"mcp_servers": [{"name": "b"}, {"name": "a"}, {"name": ""}, 3]})",
       "",
       0,
       {"MCP 서버: a, b"}},
      {"unnamed servers counted", R"({"mcp_servers": [{}, {"name": 1}, {"command": "x"}]})", "", 0, {"MCP 서버: 3개"}},
      {"empty or odd server lists", R"({"mcp_servers": []})", R"({"mcp_servers": {"name": "x"}})", 0, {}},
      {"agents", "", "", 2, {"에이전트: 2개"}},
      {"not objects", "[1]", "not json", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir folder;
    if (!c.config.empty()) folder.write(".quv/config.json", c.config);
    if (!c.local.empty()) folder.write(".quv/config.local.json", c.local);
    for (int i = 0; i < c.agents; ++i) folder.write(".quv/agents/a" + std::to_string(i) + ".md", "---\n---\n");
    folder.write(".quv/agents/notes.MD", "x");
    folder.write(".quv/agents/readme.txt", "x");
    EXPECT_EQ(FolderTrust::notes(folder.path().string()), c.notes);
  }
}

TEST(FolderTrust, PromptTextWithAndWithoutNotes) {
  EXPECT_EQ(FolderTrust::message("/p", {}),
            "/p\n\n직접 만들었거나 믿을 수 있는 프로젝트입니까? (내 코드, 잘 알려진 오픈 소스, 팀의 작업 등) "
            "아니라면 먼저 폴더의 내용을 살펴보세요.\n\nquv가 이 폴더의 파일을 읽고 바꾸고, 승인한 명령을 실행할 수 "
            "있습니다.");
  EXPECT_EQ(FolderTrust::message("/p", {"hooks (에이전트 이벤트마다 실행하는 명령)", "에이전트: 1개"}),
            "/p\n\n직접 만들었거나 믿을 수 있는 프로젝트입니까? (내 코드, 잘 알려진 오픈 소스, 팀의 작업 등) "
            "아니라면 먼저 폴더의 내용을 살펴보세요.\n\nquv가 이 폴더의 파일을 읽고 바꾸고, 승인한 명령을 실행할 수 "
            "있습니다.\n\n이 폴더의 .quv/ 설정도 사용자 권한으로 실행됩니다:\n· hooks (에이전트 이벤트마다 실행하는 "
            "명령)\n· 에이전트: 1개");
}

TEST(FolderTrust, TwoProcessesOfFourThreadsKeepAllTheirFolders) {
  TrustRig rig;
  const std::string program = REMEMBER_FOLDERS_PATH;
  const std::string args = " '" + rig.data.string() + "' '" + rig.home + "' ";
  int status = -1;
  const std::string out = test::commandOutput(program + args + "one 2>&1 & one=$!; " + program + args +
                                                  "two 2>&1 & two=$!; wait $one; a=$?; wait $two; b=$?; "
                                                  "[ $a -eq 0 ] && [ $b -eq 0 ]",
                                              &status);
  EXPECT_EQ(status, 0) << out;
  const auto list = rig.trust.list();
  EXPECT_EQ(list.size(), 400u);
  EXPECT_EQ(std::set<std::string>(list.begin(), list.end()).size(), 400u);
  EXPECT_TRUE(rig.trust.isTrusted(rig.home + "/two-3-49"));
}

TEST(TrustMemo, AnswersFollowTheFileWhoeverChangesIt) {
  TrustRig rig;
  const std::string app = rig.home + "/work/app";
  // An hour ahead of the real clock, so every write counts as old enough to keep answers for.
  const auto clock = std::make_shared<ManualClock>(
      ManualClock::Sleeps::pass,
      std::chrono::time_point_cast<Duration>(std::chrono::system_clock::now() + std::chrono::hours(1)));
  const auto memo = std::make_shared<TrustMemo>(rig.trust, clock);
  const TrustCheck check = memo->check();
  EXPECT_FALSE(check(app));
  ASSERT_TRUE(rig.trust.remember(app));
  EXPECT_TRUE(check(app));
  EXPECT_TRUE(check(app + "/src"));
  EXPECT_TRUE(check(app));
  // Another program rewrites the file in place.
  {
    std::ofstream out(rig.data / "trusted_folders.json", std::ios::trunc);
    out << "[\"" << rig.home << "/other\"]";
  }
  EXPECT_FALSE(check(app));
  ASSERT_TRUE(rig.trust.removeAll());
  EXPECT_FALSE(check(rig.home + "/other"));
  fs::remove(rig.data / "trusted_folders.json");
  EXPECT_FALSE(check(app));
  ASSERT_TRUE(rig.trust.remember(app));
  EXPECT_TRUE(check(app));
}

}  // namespace
}  // namespace quv
