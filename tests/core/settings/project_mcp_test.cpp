// Which MCP servers a folder's sessions use, over loaded settings files and the real "mcp_servers" parser,
// and how built-in servers and their tools combine with a project's list.
#include "core/settings/project_mcp.h"

#include <gtest/gtest.h>

#include "engine/mcp/mcp_tool.h"
#include "settings_topic_fixtures.h"
#include "support/fake_tools.h"

namespace quv {
namespace {

using project_mcp::App;
using project_mcp::Broken;
using project_mcp::Project;

std::vector<std::string> names(const std::vector<MCPServerConfig>& servers) {
  std::vector<std::string> out;
  for (const auto& s : servers) out.push_back(s.name);
  return out;
}

// For a list that should be the project's own. App and Broken record a failure and give no names,
// so the caller's comparison still runs.
std::vector<std::string> names(const project_mcp::List& list) {
  const auto* project = std::get_if<Project>(&list);
  EXPECT_NE(project, nullptr);
  return project ? names(project->servers) : std::vector<std::string>{};
}

// Walks through which layer's list counts. Lists are not merged: the deciding layer replaces the
// others whole, and disabled entries are left out of a project's result.
TEST(ProjectMCP, DecidingLayer) {
  const std::string one = R"({"mcp_servers": [{"name": "p", "url": "https://p.example"}]})";
  {
    test::SettingsFolder folder;
    folder.user(R"({"mcp_servers": [{"name": "u", "url": "https://u.example"}]})");
    const LoadedSettings loaded = folder.load();
    // A list in the user's file alone is not a project list, so the folder uses the app's servers.
    EXPECT_EQ(project_mcp::list(loaded), project_mcp::List(App{}));
    // No value here means that no managed list exists, which is different from a managed list that
    // fails to parse.
    EXPECT_EQ(project_mcp::managed(loaded), std::nullopt);
  }
  {
    test::SettingsFolder folder;
    // An empty list is still a decision: the project uses no servers of its own, and the result
    // must not fall back to App.
    folder.projectFile(R"({"mcp_servers": []})");
    EXPECT_EQ(project_mcp::list(folder.load()), project_mcp::List(Project{}));
  }
  {
    test::SettingsFolder folder;
    folder.projectFile(one);
    folder.local(R"({"mcp_servers": [{"name": "l", "url": "https://l.example"},
                                      {"name": "off", "disabled": true}]})");
    // The local list hides the project file's "p" completely, and its disabled entry "off" is gone
    // too.
    EXPECT_EQ(names(project_mcp::list(folder.load())), std::vector<std::string>{"l"});
  }
  {
    test::SettingsFolder folder;
    folder.projectFile(R"({"mcp_servers": [{"name": "off", "disabled": true}]})");
    EXPECT_EQ(project_mcp::list(folder.load()), project_mcp::List(Project{}));
  }
  {
    test::SettingsFolder folder;
    folder.projectFile(one);
    // A managed list takes the choice away from the project, whose own list would otherwise count.
    // Its disabled entry is still returned by managed(), unlike the disabled entries of a project
    // list.
    folder.managed(R"({"mcp_servers": [{"name": "m", "disabled": true}]})");
    const LoadedSettings loaded = folder.load();
    EXPECT_EQ(project_mcp::list(loaded), project_mcp::List(App{}));
    auto managed = project_mcp::managed(loaded);
    // Two layers must be checked before the double dereference: that a managed list exists, and
    // that it parsed.
    ASSERT_TRUE(managed && *managed);
    EXPECT_EQ(names(**managed), std::vector<std::string>{"m"});
  }
}

TEST(ProjectMCP, BrokenLists) {
  const std::string twice =
      R"({"mcp_servers": [{"name": "a", "url": "https://a.example"}, {"name": "a", "url": "https://b.example"}]})";
  // The message comes from the parser itself, so list() has to pass it on unchanged. The two
  // entries clash by name alone; their addresses differ.
  const std::string message = mcp_config::parse(*JSONValue::parse(twice)->find("mcp_servers")).error().message;
  test::SettingsFolder folder;
  folder.projectFile(twice);
  EXPECT_EQ(project_mcp::list(folder.load()), project_mcp::List(Broken{message}));

  test::SettingsFolder managed;
  // One server object without the surrounding list is an error, not a list of one.
  managed.managed(R"({"mcp_servers": {"name": "x"}})");
  auto failed = project_mcp::managed(managed.load());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "mcp: \"mcp_servers\" must be a list of server objects");
}

TEST(ProjectMCP, BuiltInServersAndTools) {
  const project_mcp::BuiltInNames builtIn{"docs"};
  MCPServerConfig docs;
  docs.name = "docs";
  MCPServerConfig mine;
  mine.name = "mine";
  // A configured server that takes a built-in name is dropped, so a project cannot replace a
  // built-in server.
  EXPECT_EQ(names(project_mcp::servers({docs, mine}, builtIn)), std::vector<std::string>{"mine"});

  // The null last argument is enough because no tool is called here; the results are compared by
  // pointer.
  const auto own = std::make_shared<MCPTool>("mine", MCPToolDefinition{"q"}, nullptr);
  const auto builtInTool = std::make_shared<MCPTool>("docs", MCPToolDefinition{"search"}, nullptr);
  const auto appServerTool = std::make_shared<MCPTool>("other", MCPToolDefinition{"x"}, nullptr);
  // Carries the built-in name but is no MCPTool, so the name alone must not let it through.
  const auto plainTool = std::make_shared<test::FakeTool>("docs");
  // The project's own tools come first, then from the app's tools only those of built-in servers.
  // The tool of "other" belongs to an app server the project did not list and is left out.
  const auto tools = project_mcp::tools({own}, {plainTool, appServerTool, builtInTool}, builtIn);
  EXPECT_EQ(tools, (std::vector<std::shared_ptr<Tool>>{own, builtInTool}));
}

}  // namespace
}  // namespace quv
