// Per-folder MCP managers: server-everything started by a wrapper script that logs its folder and process id,
// so the tests see where and how often a project's server starts and that it ends.
#include <signal.h>
#include <sys/stat.h>

#include <sstream>

#include "../mcp_rig.h"

namespace quv::app {
namespace {

// A script that logs "<folder> <pid>" and then becomes server-everything over its standard streams.
std::filesystem::path startScript(const MCPRig& rig) {
  const auto script = rig.t->home.path() / "bin" / "start-everything";
  // The exec replaces the shell and keeps its process id, so the id logged through $$ is the
  // server's own and can be used later to see whether it ended. Each start appends one line, so
  // the number of lines is the number of starts.
  writeText(script, "#!/bin/bash\necho \"$PWD $$\" >> '" + (rig.t->home.path() / "starts.log").string() + "'\nexec '" +
                        *rig.node + "' '" + test::everythingServer.string() + "' stdio\n");
  // The file is run directly as the server's command, so the owner needs execute permission as
  // well as read and write.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script;
}

// Gives one entry per start, in the order of the starts.
std::vector<std::string> starts(const MCPRig& rig) {
  std::istringstream in(readText(rig.t->home.path() / "starts.log"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Settled means that no server of the folder is still connecting. A failed server counts as
// settled too, so callers check the kind or the tools afterwards. A folder without an entry is not
// settled, while an entry without rows is settled at once.
bool folderSettled(MCPRig& rig, const std::string& folder) {
  const auto found = rig.m().projectMCPState->find(folder);
  if (found == rig.m().projectMCPState->end()) return false;
  for (const auto& row : found->second.statuses) {
    if (row.state.kind == MCPServerStatus::Kind::connecting) return false;
  }
  return true;
}

TEST(MCPProject, AProjectListRunsInItsFolderOnceAndEndsWithTheClose) {
  MCPRig rig;
  if (rig.peersMissing()) GTEST_SKIP() << "server-everything is not installed (scripts/test-peers)";
  const auto script = startScript(rig);
  // The app-wide server does not go through the script, so the log counts only the project's
  // starts.
  rig.writeSettings(R"({"mcp_servers":[)" + rig.stdioServer("app") + "]}");
  const std::string folder = rig.project("proj", R"([{"name":"own","command":")" + script.string() + R"("}])").string();
  rig.make();
  ASSERT_TRUE(pumpUntil([&] { return rig.settled(); }, 60s));

  rig.m().refreshProjectMCP(folder);
  // The entry must be there as soon as the refresh returns, before any events are pumped.
  ASSERT_TRUE(rig.m().projectMCPState->contains(folder));
  EXPECT_EQ(rig.m().projectMCPState->at(folder).statuses.at(0).state.kind, MCPServerStatus::Kind::connecting);
  // While it connects, the folder's sessions get only the built-in app tools: none here.
  EXPECT_TRUE(rig.m().sessionMCPTools(folder).empty());
  ASSERT_TRUE(pumpUntil([&] { return folderSettled(rig, folder); }, 60s));
  EXPECT_EQ(rig.m().projectMCPState->at(folder).statuses.at(0).state.kind, MCPServerStatus::Kind::connected);
  const auto tools = rig.m().sessionMCPTools(folder);
  // A folder with its own list gets that list's tools in place of the app-wide ones, which other
  // folders keep.
  EXPECT_TRUE(rig.hasTool(tools, "mcp__own__echo"));
  EXPECT_FALSE(rig.hasTool(tools, "mcp__app__echo"));
  EXPECT_TRUE(rig.hasTool(rig.m().sessionMCPTools("/elsewhere"), "mcp__app__echo"));

  ASSERT_EQ(starts(rig).size(), 1u);
  EXPECT_TRUE(starts(rig)[0].starts_with(folder + " "));
  // A log line is the folder, one space and the id, so for "/h/proj 4711" the id begins at index 7
  // + 1 = 8.
  const pid_t pid = std::stoi(starts(rig)[0].substr(folder.size() + 1));

  // An unchanged list starts nothing and publishes nothing.
  const auto manager = rig.m().projectMCP().at(folder).manager;
  // This is a copy, taken so that the state after the second refresh and the reload can be
  // compared with it.
  const auto state = *rig.m().projectMCPState;
  rig.m().refreshProjectMCP(folder);
  rig.m().reloadMCP();
  ASSERT_TRUE(pumpUntil([&] { return rig.settled(); }, 60s));
  // The extra turns let an unwanted restart or a late publication show up before the counts are
  // compared.
  pumpTurns(5);
  EXPECT_EQ(starts(rig).size(), 1u);
  EXPECT_EQ(rig.m().projectMCP().at(folder).manager, manager);
  EXPECT_EQ(*rig.m().projectMCPState, state);

  // The managers leave the model at this call, but the closing work comes back as a callable that
  // the caller has to run. It can be empty, so it is checked before it is called.
  auto close = rig.m().closeProjectMCP();
  ASSERT_TRUE(close);
  close();
  EXPECT_TRUE(rig.m().projectMCP().empty());
  // Signal 0 delivers nothing and only asks whether the process exists. One that has exited but
  // was not yet waited for still counts as existing, so this also waits until it has been reaped.
  ASSERT_TRUE(pumpUntil([&] { return ::kill(pid, 0) != 0; }, 10s));
}

// An empty list is not the same as no list. With "[]" the folder has an entry and gets no app-wide
// tools; without a list it has no entry and uses them.
TEST(MCPProject, AnEmptyOrAllDisabledOrBrokenListGivesOnlyTheBuiltInTools) {
  MCPRig rig;
  if (rig.peersMissing()) GTEST_SKIP() << "server-everything is not installed (scripts/test-peers)";
  rig.writeSettings(R"({"mcp_servers":[)" + rig.stdioServer("app") + "]}");
  const std::string empty = rig.project("empty", "[]").string();
  // The disabled entry has neither a command nor a URL and still causes no problem; it is just
  // left out of the folder's servers.
  const std::string disabled = rig.project("disabled", R"([{"name":"off","disabled":true}])").string();
  const std::string broken = rig.project("broken", R"([{"name":""}])").string();
  const std::string plain = (rig.t->home.path() / "plain").string();
  std::filesystem::create_directories(plain);
  rig.make();
  ASSERT_TRUE(pumpUntil([&] { return rig.settled(); }, 60s));
  // The app-wide tool must exist first, otherwise the empty tool lists below would prove nothing.
  ASSERT_TRUE(rig.hasTool(rig.m().mcpTools(), "mcp__app__echo"));

  for (const std::string& folder : {empty, disabled}) {
    rig.m().refreshProjectMCP(folder);
    ASSERT_TRUE(pumpUntil([&] { return rig.m().projectMCPState->contains(folder); })) << folder;
    EXPECT_TRUE(rig.m().projectMCPState->at(folder).servers.empty()) << folder;
    EXPECT_FALSE(rig.m().projectMCPState->at(folder).problem) << folder;
    EXPECT_TRUE(rig.m().sessionMCPTools(folder).empty()) << folder;
  }
  rig.m().refreshProjectMCP(broken);
  ASSERT_TRUE(rig.m().projectMCPState->contains(broken));
  EXPECT_TRUE(rig.m().projectMCPState->at(broken).problem.has_value());
  // A broken list leaves an entry that carries the problem, but no manager, so nothing is started
  // for it. The app-wide tools do not step in either.
  EXPECT_FALSE(rig.m().projectMCP().contains(broken));
  EXPECT_TRUE(rig.m().sessionMCPTools(broken).empty());

  // A folder without a list of its own has no entry and uses the app-wide tools.
  rig.m().refreshProjectMCP(plain);
  EXPECT_FALSE(rig.m().projectMCPState->contains(plain));
  EXPECT_TRUE(rig.hasTool(rig.m().sessionMCPTools(plain), "mcp__app__echo"));
}

// No events are pumped between the two refreshes, so the first server is still connecting when the
// list changes. The second refresh must see the different list and put a new manager in place.
TEST(MCPProject, ARefreshDuringAConnectReplacesTheManagerAndTheOlderResultsAreDropped) {
  MCPRig rig;
  if (rig.peersMissing()) GTEST_SKIP() << "server-everything is not installed (scripts/test-peers)";
  const auto script = startScript(rig);
  const auto folder = rig.project("proj", R"([{"name":"first","command":")" + script.string() + R"("}])");
  rig.make();
  rig.m().refreshProjectMCP(folder.string());
  const auto first = rig.m().projectMCP().at(folder.string()).manager;
  writeText(folder / ".quv" / "config.local.json",
            R"({"mcp_servers":[{"name":"second-server","command":")" + script.string() + R"("}]})");
  rig.m().refreshProjectMCP(folder.string());
  EXPECT_NE(rig.m().projectMCP().at(folder.string()).manager, first);
  ASSERT_TRUE(pumpUntil([&] { return folderSettled(rig, folder.string()); }, 60s));
  // Results of the first connect may arrive after the second server has settled. These turns let
  // them in, so that a late one that was not dropped would show as a wrong row or tool.
  pumpTurns(10);
  const auto& state = rig.m().projectMCPState->at(folder.string());
  ASSERT_EQ(state.statuses.size(), 1u);
  EXPECT_EQ(state.statuses[0].name, "second-server");
  EXPECT_TRUE(rig.hasTool(rig.m().sessionMCPTools(folder.string()), "mcp__second-server__echo"));
  EXPECT_FALSE(rig.hasTool(rig.m().sessionMCPTools(folder.string()), "mcp__first__echo"));
}

}  // namespace
}  // namespace quv::app
