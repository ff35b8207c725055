/*
 * Tests what a Workspace gathers for a run: instruction files, preamble, notice, agent
 * definitions, tool lists and the system text. The folders are temporary, and the one with the
 * instruction files is a real git repository. Trust decides what is read: the same calls are made
 * with a check that says yes, one that says no and an empty one, and the last two must both leave
 * out whatever belongs to the project. The tool lists and the system text depend on no folder and
 * are compared whole and in order.
 */
#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/workspace/workspace.h"
#include "engine/proc/pipe_command_runner.h"
#include "engine/tools/web_search_tool.h"
#include "support/fake_tools.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::ElementsAreArray;

// Runs git without the user's or the system's configuration, so that the result does not depend on
// the machine. ASSERT_EQ leaves only this function when the command fails; the caller carries on.
void git(const fs::path& in, const std::string& args) {
  const std::string command = "cd '" + in.string() +
                              "' && GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1 git -c init.defaultBranch=main " +
                              args + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

const TrustCheck trustAll = [](const std::string&) { return true; };
const TrustCheck trustNone = [](const std::string&) { return false; };

std::vector<std::string> names(const std::vector<std::shared_ptr<Tool>>& tools) {
  std::vector<std::string> out;
  for (const auto& tool : tools) out.push_back(tool->spec().name);
  return out;
}

// A git repository with instruction files at its root and in a subfolder, and the user's own file.
struct Project {
  // Comes first because the workspace and the paths below are built from it.
  test::TempDir dir;
  Workspace workspace{SessionStore(dir.path() / "data")};
  fs::path repo = dir.path() / "repo";
  fs::path folder = repo / "app";

  Project() {
    fs::create_directories(folder);
    // Makes repo the git root, so that the files there also count for a session working in app
    // below it.
    git(repo, "init");
    dir.write("data/QUV.md", "user rules\n");
    // Longer than the 32768 bytes that are read of one file, so the expected count for it shows
    // the cut.
    dir.write("repo/AGENTS.md", std::string(40'000, 'a'));
    dir.write("repo/QUV.md", "root quv\n");
    dir.write("repo/app/AGENTS.md", "folder agents\n");
  }
};

TEST(WorkspaceInstructions, GitRootFilesThenFolderFilesWithTheirByteCounts) {
  Project p;
  const auto files = p.workspace.instructionFiles(p.folder.string(), trustAll);
  using F = Workspace::InstructionFile;
  // The order is the user's file, then the git root's, then the folder's. The counts leave out the
  // final newline: "user rules" is 10 bytes although 11 were written.
  EXPECT_THAT(files, ElementsAre(F{p.workspace.userInstructions().string(), 10}, F{(p.repo / "AGENTS.md").string(), 32768},
                                 F{(p.repo / "QUV.md").string(), 8}, F{(p.folder / "AGENTS.md").string(), 13}));
  EXPECT_EQ(p.workspace.instructionsNotice(p.folder.string(), trustAll), std::nullopt);

  // Untrusted, and with a trust check missing altogether, only the user's own file is read.
  const std::vector<F> userOnly{F{p.workspace.userInstructions().string(), 10}};
  EXPECT_EQ(p.workspace.instructionFiles(p.folder.string(), trustNone), userOnly);
  EXPECT_EQ(p.workspace.instructionFiles(p.folder.string(), TrustCheck{}), userOnly);
  const std::string preamble = p.workspace.preamble(p.folder.string(), WallTime{}, trustNone);
  EXPECT_THAT(preamble, testing::HasSubstr("user rules"));
  EXPECT_THAT(preamble, testing::Not(testing::HasSubstr("folder agents")));
  EXPECT_THAT(p.workspace.preamble(p.folder.string(), WallTime{}, trustAll), testing::HasSubstr("folder agents"));

  // A Read deny rule skips a file and the notice names it.
  const project_context::SkipTest denyRootQuv = [&](const std::string& path) {
    return path == (p.repo / "QUV.md").string();
  };
  const auto skipped = p.workspace.instructionFiles(p.folder.string(), trustAll, denyRootQuv);
  // Four files less the denied one; the others are still read.
  EXPECT_EQ(skipped.size(), 3u);
  EXPECT_EQ(p.workspace.instructionsNotice(p.folder.string(), trustAll, denyRootQuv),
            project_context::skippedNotice({(p.repo / "QUV.md").string()}));
}

// A run's preamble and notice come from one read of the files, the same as each read on its own.
TEST(WorkspaceInstructions, TheRunContextIsThePreambleAndTheNoticeOfOneRead) {
  Project p;
  const project_context::SkipTest denyRootQuv = [&](const std::string& path) {
    return path == (p.repo / "QUV.md").string();
  };
  // One fixed time goes into both calls, so the preambles can be compared as whole texts.
  const WallTime now = WallTime{} + std::chrono::hours(24 * 400);
  const struct {
    const char* name;
    TrustCheck trust;
    project_context::SkipTest skip;
  } cases[] = {
      {"trusted", trustAll, {}},
      {"untrusted", trustNone, {}},
      {"no trust check", TrustCheck{}, {}},
      {"a file denied", trustAll, denyRootQuv},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Workspace::RunContext context = p.workspace.runContext(p.folder.string(), now, c.trust, c.skip);
    // The combined call has to agree with the separate ones in each case, also where files are
    // left out for lack of trust or by a deny rule.
    EXPECT_EQ(context.preamble, p.workspace.preamble(p.folder.string(), now, c.trust, c.skip));
    EXPECT_EQ(context.instructionsNotice, p.workspace.instructionsNotice(p.folder.string(), c.trust, c.skip));
  }
}

TEST(WorkspaceAgents, DefinitionsProblemsAndTrust) {
  test::TempDir dir;
  Workspace workspace{SessionStore(dir.path() / "data")};
  const fs::path project = dir.path() / "project";
  dir.write("project/.quv/agents/reviewer.md", "---\ndescription: reviews\n---\nReview.\n");
  fs::create_directories(dir.path() / "data");

  const auto trusted = workspace.agents(project.string(), trustAll);
  EXPECT_EQ(trusted.problem, std::nullopt);
  std::vector<std::string> got;
  for (const auto& d : trusted.definitions) got.push_back(d.name);
  // The first name is built in and needs no file. The other file sets no name in its header, so
  // the definition is called after the file, reviewer.md.
  EXPECT_THAT(got, testing::UnorderedElementsAre("general-purpose", "reviewer"));

  // An untrusted folder's own definitions are not read, and neither without a check.
  for (const TrustCheck& check : {trustNone, TrustCheck{}}) {
    const auto untrusted = workspace.agents(project.string(), check);
    ASSERT_EQ(untrusted.definitions.size(), 1u);
    EXPECT_EQ(untrusted.definitions[0].name, "general-purpose");
  }

  // No folder reads the user's definitions alone, not those under the process's working folder.
  const fs::path before = fs::current_path();
  // The project folder does hold a definition, so treating the empty folder as a relative path
  // would find the reviewer here.
  fs::current_path(project);
  const auto noFolder = workspace.agents("", trustAll);
  // The working folder belongs to the whole process. It is put back before the assertions, because
  // a failing ASSERT returns at once and would leave later tests in the wrong folder.
  fs::current_path(before);
  ASSERT_EQ(noFolder.definitions.size(), 1u);
  EXPECT_EQ(noFolder.definitions[0].name, "general-purpose");

  // The header block is opened and never closed, so the file cannot be read as a definition.
  const fs::path bad = dir.write("data/agents/bad.md", "---\nname: bad\n");
  const auto broken = workspace.agents(project.string(), trustAll);
  // One bad file drops all the others: even the valid reviewer of the trusted project is gone and
  // the built-in definition alone remains.
  ASSERT_EQ(broken.definitions.size(), 1u);
  EXPECT_EQ(broken.definitions[0], goals::subagents::builtin());
  ASSERT_TRUE(broken.problem);
  // Pins the message up to the file's path; the reason after it is left open.
  EXPECT_TRUE(broken.problem->starts_with("하위 에이전트 정의 파일을 쓰지 않았습니다(내장 general-purpose만 씁니다): " +
                                          bad.string() + ": "))
      << *broken.problem;
}

TEST(WorkspaceTools, SessionAndSubagentToolLists) {
  // Without a search tool there is no WebSearch entry, while Bash is listed even without a runner.
  EXPECT_THAT(names(Workspace::tools(nullptr, nullptr, {})),
              ElementsAre("Read", "Write", "Edit", "Glob", "Grep", "Bash", "WebFetch"));

  auto search = std::make_shared<WebSearchTool>(std::string("no key"), std::make_shared<SearchBudget>());
  auto runner = std::make_shared<PipeCommandRunner>("/bin/sh");
  std::vector<std::shared_ptr<Tool>> mcp{std::make_shared<test::FakeTool>("mcp__s__a"),
                                         std::make_shared<test::FakeTool>("mcp__s__b")};
  const auto full = Workspace::tools(search, runner, mcp);
  EXPECT_THAT(names(full), ElementsAre("Read", "Write", "Edit", "Glob", "Grep", "Bash", "WebFetch", "WebSearch",
                                       "mcp__s__a", "mcp__s__b"));
  // Index 7 is the first place after the seven tools that are there in every session; the MCP
  // tools follow in the order given.
  EXPECT_EQ(full[7], search) << "the given search tool itself";
  EXPECT_EQ(full[8], mcp[0]);
  EXPECT_THAT(names(Workspace::tools(nullptr, nullptr, mcp)),
              ElementsAre("Read", "Write", "Edit", "Glob", "Grep", "Bash", "WebFetch", "mcp__s__a", "mcp__s__b"));

  // Subagents get neither web nor MCP tools, and their list has an order of its own, with Bash
  // before Glob.
  EXPECT_THAT(names(Workspace::subagentTools()), ElementsAre("Read", "Write", "Edit", "Bash", "Glob", "Grep"));
}

TEST(WorkspaceSystem, TheDefaultSystemTextForLinux) {
  // Told it runs on a Mac, the model reaches for macOS-only commands; the text names this app and a PC.
  constexpr std::string_view want =
      "You are quv, a coding assistant running in the quv Linux app. You work in the user's folder on their PC and "
      "use the tools to read, search, change and run things there. The first user message starts with an <env> "
      "block and the instruction files (AGENTS.md, QUV.md); follow them and do not read them again. Answer "
      "directly when you can; use tools only when you need files, command output or web content, and run "
      "independent calls together. Read the files you need together, not one per answer: several Read, Grep and "
      "Glob calls side by side in one answer, or one Bash command that takes several files or a glob (head -n 200 "
      "a b c, tail -n +1 a b c, grep -n pattern a b c, grep -m1 -H pattern docs/*.md; output past 30000 "
      "characters is cut). Keep such a command read-only so it runs without approval: no for or while loops, "
      "xargs, sh -c, $ or $(...), no redirection (not even 2>/dev/null), and pipe only into grep, head, tail or wc "
      "(not sort); anything else needs approval and is refused when no one can approve. Do not re-read a file "
      "whose content has not changed. Ask before doing anything the user did not ask for. Put the result first, "
      "keep it short, and answer in the user's language.";
  EXPECT_EQ(Workspace::system, want);
  // The length is pinned apart from the text, so changing the text means changing both.
  EXPECT_EQ(Workspace::system.size(), 1186u);
}

}  // namespace
}  // namespace quv
