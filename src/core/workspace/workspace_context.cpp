// The run ingredients a Workspace assembles: instruction files, preamble, subagents and tool lists.
#include "core/workspace/workspace.h"

#include "engine/proc/pipe_command_runner.h"
#include "engine/tools/bash_tool.h"
#include "engine/tools/edit_tool.h"
#include "engine/tools/glob_tool.h"
#include "engine/tools/grep_tool.h"
#include "engine/tools/read_tool.h"
#include "engine/tools/web_fetch_tool.h"
#include "engine/tools/web_search_tool.h"
#include "engine/tools/write_tool.h"

namespace quv {
namespace {

// Used when a caller brings no runner of its own; it stays a view here and is copied into a string
// for the runner that is built.
constexpr std::string_view kShell = "/bin/bash";

// The engine reads an empty check as "trust every folder"; here a missing check trusts none.
TrustCheck checkOrNone(const TrustCheck& trust) {
  // A set check passes through unchanged, so the answer for a folder stays the caller's; an empty
  // one is replaced by a function that says no.
  if (trust) return trust;
  return [](const std::string&) { return false; };
}

std::shared_ptr<Tool> bash(const std::shared_ptr<CommandRunner>& runner) {
  // With no runner given, each call builds a fresh one, so two tool lists made that way do not
  // share a runner.
  std::shared_ptr<CommandRunner> chosen = runner ? runner : std::make_shared<PipeCommandRunner>(std::string(kShell));
  return std::make_shared<BashTool>(std::move(chosen));
}

}  // namespace

project_context::Loaded Workspace::loadInstructions(std::string_view cwd, const TrustCheck& trust,
                                                    const project_context::SkipTest& readDenied) const {
  // The check is wrapped here, so instructionFiles, instructionsNotice and runContext can hand on
  // a missing one as it is.
  return project_context::load(userInstructions().string(), std::string(cwd), readDenied, checkOrNone(trust));
}

std::vector<Workspace::InstructionFile> Workspace::instructionFiles(std::string_view cwd, const TrustCheck& trust,
                                                                    const project_context::SkipTest& readDenied) const {
  std::vector<InstructionFile> out;
  // Looping over a member of the returned temporary is sound because the whole result lives until
  // the loop ends. The size counts bytes: a text of two Hangul syllables gives 6, not 2.
  for (const auto& file : loadInstructions(cwd, trust, readDenied).files) out.push_back({file.path, file.text.size()});
  return out;
}

std::string Workspace::preamble(std::string_view cwd, WallTime now, const TrustCheck& trust,
                                const project_context::SkipTest& readDenied) const {
  // This path does not go through loadInstructions, so it has to wrap the check itself. A caller
  // that also needs the notice should use runContext, where both texts describe the same state of
  // the files.
  return project_context::preamble(userInstructions().string(), std::string(cwd), now, project_context::platform(),
                                   readDenied, checkOrNone(trust));
}

std::optional<std::string> Workspace::instructionsNotice(std::string_view cwd, const TrustCheck& trust,
                                                         const project_context::SkipTest& readDenied) const {
  return project_context::skippedNotice(loadInstructions(cwd, trust, readDenied).skipped);
}

Workspace::RunContext Workspace::runContext(std::string_view cwd, WallTime now, const TrustCheck& trust,
                                            const project_context::SkipTest& readDenied) const {
  // Kept in a local because both results below are built from it.
  const project_context::Loaded loaded = loadInstructions(cwd, trust, readDenied);
  return RunContext{project_context::preamble(loaded, std::string(cwd), now, project_context::platform()),
                    project_context::skippedNotice(loaded.skipped)};
}

Workspace::Agents Workspace::agents(std::string_view cwd, const TrustCheck& trust) const {
  // An empty path becomes nullopt, not a folder named "", so the loader can tell that there is no
  // project.
  const std::optional<std::string> folder = cwd.empty() ? std::nullopt : std::optional(std::string(cwd));
  auto loaded = goals::subagents::load(userAgents(), folder, checkOrNone(trust));
  if (!loaded) {
    // One failure drops the user's and the project's definitions together; the problem is the
    // fixed prefix followed by the error's own text.
    return Agents{{goals::subagents::builtin()}, std::string(agentsProblem) + loaded.error().describe()};
  }
  return Agents{goals::subagents::withBuiltin(std::move(*loaded)), std::nullopt};
}

std::vector<std::shared_ptr<Tool>> Workspace::subagentTools() {
  // The null runner gives subagents a shell runner of their own, apart from the one the session's
  // tools may have been given.
  return {std::make_shared<ReadTool>(), std::make_shared<WriteTool>(), std::make_shared<EditTool>(),
          bash(nullptr),                std::make_shared<GlobTool>(),  std::make_shared<GrepTool>()};
}

std::vector<std::shared_ptr<Tool>> Workspace::tools(const std::shared_ptr<WebSearchTool>& search,
                                                    const std::shared_ptr<CommandRunner>& runner,
                                                    const std::vector<std::shared_ptr<Tool>>& mcp) {
  // The order is fixed: seven built-in tools first. With a search tool and two MCP tools the list
  // has 7 + 1 + 2 = 10 entries.
  std::vector<std::shared_ptr<Tool>> out{std::make_shared<ReadTool>(), std::make_shared<WriteTool>(),
                                         std::make_shared<EditTool>(), std::make_shared<GlobTool>(),
                                         std::make_shared<GrepTool>(), bash(runner),
                                         WebFetchTool::standard()};
  // Tested first so that a missing search tool leaves no null entry in the list.
  if (search) out.push_back(search);
  out.insert(out.end(), mcp.begin(), mcp.end());
  return out;
}

}  // namespace quv
