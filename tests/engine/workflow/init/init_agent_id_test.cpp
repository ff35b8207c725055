// The session's agent ID: the sources in their order, the personal settings file's faults, and suggestions.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "engine/workflow/init/init_agent_id.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;
using namespace WorkflowInit;
using Agents = std::map<std::string, WorkflowRecord::Agent>;

// Checks how agentID settles the session's ID: a given value wins, then workflow.agent_id in
// .quv/config.local.json, then an ID already registered for the user, and failing these a blocked
// result that may carry a suggestion from suggestAgentID. Settings files are made in temporary
// folders, while this record is shared by the tests. Here dev.user has two entries, of which AB07
// is expected, and QQ01 belongs to someone else.
const Agents kRegistered = {{"ZZ01", {"dev.user", "2025-01-01T00:00:00Z"}},
                            {"AB07", {"dev.user", "2025-01-02T00:00:00Z"}},
                            {"QQ01", {"other", "2025-01-03T00:00:00Z"}}};

std::string code(const AgentIDChoice& choice) {
  return choice.result.findings.empty() ? "passed" : choice.result.findings[0].code;
}

TEST(InitAgentID, SourcesInOrder) {
  test::TempDir dir;
  dir.write(".quv/config.local.json", R"({"workflow":{"agent_id":"CFG1"}})");
  // \"ab1\" is neither upper case nor four characters long, yet it comes back unchanged and
  // passed: a given ID is not checked for form here, and the valid CFG1 in the file is not used.
  const AgentIDChoice given = agentID("ab1", dir.path(), "dev.user", kRegistered);
  EXPECT_EQ(given.id, "ab1");
  EXPECT_EQ(given.source, "session_agent");
  EXPECT_EQ(given.result, (WorkflowCheckResult{"agent-id", WorkflowCheckResult::Status::passed, {}}));
  const AgentIDChoice config = agentID(std::nullopt, dir.path(), "dev.user", kRegistered);
  EXPECT_EQ(config.id, "CFG1");
  EXPECT_EQ(config.source, ".quv/config.local.json");

  struct Case {
    std::string name;
    std::optional<std::string> file;
    std::string wantCode;
    std::string wantID;
  };
  // A value that is present but malformed blocks, since the user meant to set one. A file with no
  // usable workflow object counts as saying nothing, and the record is asked next.
  const std::vector<Case> cases = {
      {"lower case in the file", R"({"workflow":{"agent_id":"ab12"}})", "agent_id_invalid", ""},
      {"a number in the file", R"({"workflow":{"agent_id":1234}})", "agent_id_invalid", ""},
      {"not JSON falls through", "{", "passed", "AB07"},
      {"workflow a string falls through", R"({"workflow":"x"})", "passed", "AB07"},
      {"an empty object falls through", "{}", "passed", "AB07"},
      {"no file", std::nullopt, "passed", "AB07"},
  };
  for (const Case& c : cases) {
    test::TempDir folder;
    if (c.file) folder.write(".quv/config.local.json", *c.file);
    const AgentIDChoice choice = agentID(std::nullopt, folder.path(), "dev.user", kRegistered);
    EXPECT_EQ(code(choice), c.wantCode) << c.name;
    // A blocked choice has an empty ID, although the record could have supplied AB07.
    EXPECT_EQ(choice.id, c.wantID) << c.name;
    if (c.wantCode == "passed") EXPECT_EQ(choice.source, "record") << c.name;
  }
  test::TempDir invalid;
  invalid.write(".quv/config.local.json", R"({"workflow":{"agent_id":"ab12"}})");
  EXPECT_EQ(agentID(std::nullopt, invalid.path(), "dev.user", kRegistered).result.findings.at(0).message,
            ".quv/config.local.json의 workflow.agent_id가 대문자·숫자 네 글자가 아니다");
}

TEST(InitAgentID, AFileThatCannotBeReadBlocks) {
  test::TempDir fifo;
  fs::create_directory(fifo.path() / ".quv");
  // Opening a FIFO for reading normally waits for a writer, and none ever comes. The reader has to
  // report it as unreadable without waiting, or this test would hang.
  ASSERT_EQ(::mkfifo((fifo.path() / ".quv/config.local.json").c_str(), 0644), 0);
  const AgentIDChoice choice = agentID(std::nullopt, fifo.path(), "dev.user", kRegistered);
  EXPECT_EQ(choice.result.findings, (std::vector<WorkflowCheckFinding>{
                                        {"unreadable", std::nullopt, ".quv/config.local.json를 읽지 못했다"}}));
  test::TempDir folder;
  // Creates a directory at the very path of the settings file, another thing that exists but
  // cannot be read as a file.
  fs::create_directories(folder.path() / ".quv/config.local.json");
  EXPECT_EQ(code(agentID(std::nullopt, folder.path(), std::nullopt, {})), "unreadable");
  // A link to a good file is followed, as the path names it.
  test::TempDir linked;
  linked.write("real.json", R"({"workflow":{"agent_id":"LNK1"}})");
  fs::create_directory(linked.path() / ".quv");
  fs::create_symlink(linked.path() / "real.json", linked.path() / ".quv/config.local.json");
  // With no user and no registered agents, the ID can only have come through the link.
  EXPECT_EQ(agentID(std::nullopt, linked.path(), std::nullopt, {}).id, "LNK1");
}

TEST(InitAgentID, MissingWithSuggestions) {
  test::TempDir dir;
  const std::string fixed = "에이전트 ID가 없다. session_agent XXXX(대문자·숫자 네 글자)를 준다";
  const AgentIDChoice suggested = agentID(std::nullopt, dir.path(), "dev.user", {});
  EXPECT_EQ(suggested.result.status, WorkflowCheckResult::Status::blocked);
  EXPECT_EQ(suggested.result.findings, (std::vector<WorkflowCheckFinding>{
                                           {"agent_id_missing", std::nullopt, fixed + " (제안: DE01)"}}));
  EXPECT_EQ(suggested.id, "");
  EXPECT_EQ(suggested.source, "");
  EXPECT_EQ(agentID(std::nullopt, dir.path(), std::nullopt, {}).result.findings.at(0).message, fixed);
  // Neither character yields a Latin letter, so the message ends without a suggestion, just as it
  // does with no user at all.
  EXPECT_EQ(agentID(std::nullopt, dir.path(), "ㄱㄴ", {}).result.findings.at(0).message, fixed);

  // The first two letters are upper-cased and followed by the lowest free number: with DE01 and
  // DE02 taken, dev.user gets DE03. A single letter is padded with X, ß becomes SS, and a name
  // without letters gives nothing.
  const std::vector<std::tuple<std::string, std::set<std::string>, std::string>> cases = {
      {"dev.user", {}, "DE01"},
      {"dev.user", {"DE01", "DE02"}, "DE03"},
      {"a", {}, "AX01"},
      {"user42", {}, "US01"},
      {"ß", {}, "SS01"},
      {"-_.", {}, ""},
      {"", {}, ""},
  };
  for (const auto& [user, taken, want] : cases) EXPECT_EQ(suggestAgentID(user, taken), want) << user;
  std::set<std::string> all;
  // Takes DE01 to DE99, zero-padded as the suggestions are. Two digits are all that a
  // four-character ID leaves after the letters, so no suggestion remains.
  for (int n = 1; n <= 99; ++n) all.insert("DE" + std::string(n < 10 ? "0" : "") + std::to_string(n));
  EXPECT_EQ(suggestAgentID("dev.user", all), "");
}

}  // namespace
}  // namespace quv::workflow
