// Workspace: the app's view of its data folder. It wraps the session store rooted there and is the one
// place where the app creates, reads, updates, continues and deletes sessions, and where a run's
// ingredients come from: the system text, the tools of a session and of its subagents, the instruction
// files and preamble, the subagent definitions and the per-project auto memory. It keeps no state beyond
// the store, so any thread may call it.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/transcript/chat_transcript.h"
#include "engine/agent/compaction.h"
#include "engine/base/clock.h"
#include "engine/foundation/message.h"
#include "engine/foundation/tool.h"
#include "engine/goals/subagent_definition.h"
#include "engine/policy/permissions/permission_mode.h"
#include "engine/policy/prompts/project_context.h"
#include "engine/policy/trust/trust_check.h"
#include "engine/proc/command_runner.h"
#include "engine/proc/process_spawn.h"
#include "engine/session/session_store.h"

namespace quv {

class WebSearchTool;

class Workspace {
 public:
  static constexpr std::string_view folderName = "quv-mac";
  static constexpr std::string_view userInstructionsName = "QUV.md";
  static constexpr std::string_view userAgentsName = "agents";
  // The prefix of the problem text when the subagent definitions could not be read.
  static constexpr std::string_view agentsProblem =
      "하위 에이전트 정의 파일을 쓰지 않았습니다(내장 general-purpose만 씁니다): ";
  // The default system text of a session.
  static constexpr std::string_view system =
      "You are quv, a coding assistant running in the quv Linux app. You work in the user's folder on their PC "
      "and use the tools to read, search, change and run things there. The first user message starts with an "
      "<env> block and the instruction files (AGENTS.md, QUV.md); follow them and do not read them again. "
      "Answer directly when you can; use tools only when you need files, command output or web content, and "
      "run independent calls together. Read the files you need together, not one per answer: several Read, "
      "Grep and Glob calls side by side in one answer, or one Bash command that takes several files or a glob "
      "(head -n 200 a b c, tail -n +1 a b c, grep -n pattern a b c, grep -m1 -H pattern docs/*.md; output past "
      "30000 characters is cut). Keep such a command read-only so it runs without approval: no for or while "
      "loops, xargs, sh -c, $ or $(...), no redirection (not even 2>/dev/null), and pipe only into grep, head, "
      "tail or wc (not sort); anything else needs approval and is refused when no one can approve. Do not "
      "re-read a file whose content has not changed. Ask before doing anything the user did not ask for. Put "
      "the result first, keep it short, and answer in the user's language.";

  // One stored session as the app shows it.
  struct Chat {
    ChatTranscript transcript;
    SessionUsage usage;
    std::string persona;  // empty when none was recorded
    friend bool operator==(const Chat&, const Chat&) = default;
  };

  // A cheap test of whether a transcript changed since it was last read.
  struct ChatFingerprint {
    std::int64_t size = 0;
    WallTime modified{};  // to the nanosecond
    friend bool operator==(const ChatFingerprint&, const ChatFingerprint&) = default;
  };

  // A session folder that was not moved to the trash; the session stays where it was.
  struct TrashFailed {
    static constexpr std::string_view messagePrefix =
        "휴지통으로 옮기지 못했습니다. 이 볼륨에 휴지통이 없거나, 세션 폴더를 옮길 권한이 없을 수 있습니다. "
        "세션은 그대로 있습니다. (";
    std::string code;  // "errno <n>"
    // The error's domain, one space and its code in decimal.
    static std::string codeOf(const files::FileError& error);
    std::string message() const;
    friend bool operator==(const TrashFailed&, const TrashFailed&) = default;
  };
  // deleteSession's two ways to fail: the store refused (a bad id, no meta), or the discard failed.
  using DeleteError = std::variant<SessionStoreError, TrashFailed>;

  // An instruction file that goes into a run, with the UTF-8 byte count of its loaded (possibly cut) text.
  struct InstructionFile {
    std::string path;
    std::size_t bytes = 0;
    friend bool operator==(const InstructionFile&, const InstructionFile&) = default;
  };

  struct Agents {
    std::vector<goals::SubagentDefinition> definitions;
    std::optional<std::string> problem;
  };

  explicit Workspace(SessionStore store, Clock& clock = Clock::system());

  // $XDG_DATA_HOME/quv-mac when XDG_DATA_HOME is absolute, else <home>/.local/share/quv-mac. Nothing is
  // created.
  static std::filesystem::path defaultRoot(const Environment& environment, const std::string& home);
  // The same for this process's environment and home folder.
  static std::filesystem::path defaultRoot();
  // This process's home folder: an absolute HOME, else the password entry's, else "/".
  static std::string processHome();

  const SessionStore& store() const { return store_; }
  const std::filesystem::path& root() const { return store_.root(); }
  std::filesystem::path userInstructions() const;
  std::filesystem::path userAgents() const;
  // <root>/projects/<slug of the folder path>/memory
  std::filesystem::path memoryDir(std::string_view cwd) const;

  // Sessions: newest first.
  std::vector<SessionMeta> sessions() const;
  std::expected<SessionMeta, SessionStoreError> newSession(const std::filesystem::path& folder, std::string_view model,
                                                           PermissionMode mode) const;
  // The display model of a session; an unreadable or malformed transcript gives the empty one.
  ChatTranscript transcript(std::string_view id) const;
  // Reads the events once and builds transcript, usage and persona from them, an event at a time (the events
  // are never all in memory); never fails. Given a folder, the transcript lends all but its newest
  // `wholeTurns` user turns to a spill made there while it is read (LendingFold).
  Chat chat(std::string_view id, std::optional<std::filesystem::path> lendIn = std::nullopt,
            std::int64_t wholeTurns = 0) const;
  // Size and modification time of the session's transcript file by one lstat; nothing when it cannot be
  // read or is not a regular file.
  std::optional<ChatFingerprint> fingerprint(std::string_view id) const;
  // Sets the model and the mode given, on top of the stored meta (under the store's meta lock, so a grant
  // that a run adds meanwhile is kept). Writes even when both are missing; an unreadable meta writes
  // nothing and gives the store's error.
  std::expected<void, SessionStoreError> update(std::string_view id, const std::optional<std::string>& model,
                                                std::optional<PermissionMode> mode) const;
  // Removes every session grant equal to `rule` (the others keep their order), the same way.
  std::expected<void, SessionStoreError> removeGrant(std::string_view id, std::string_view rule) const;
  // A new session with the source's folder, model and mode, holding the messages; the title, when given,
  // goes into its meta. A failing append or write ends it with that error and leaves what was written.
  std::expected<SessionMeta, SessionStoreError> continueSession(const SessionMeta& source,
                                                                const std::vector<Message>& messages,
                                                                const std::optional<std::string>& title) const;
  // Hands the session's folder to `discard` (the user's trash when none is given). The store's own
  // refusals pass through; a failing discard becomes TrashFailed. Nothing is removed on failure.
  std::expected<void, DeleteError> deleteSession(std::string_view id,
                                                 const std::optional<SessionStore::Discard>& discard = {}) const;
  // Moves an item into the user's home trash.
  static std::expected<void, files::FileError> toTrash(const std::filesystem::path& item);

  // Memory: writes the session's digest; a read error of its events is given back and nothing written.
  std::expected<void, SessionStoreError> flushMemory(std::string_view sessionID, std::string_view cwd) const;
  std::optional<std::string> memoryBlock(std::string_view sessionID, std::string_view cwd) const;

  // Instructions: `trust` is the folder trust check (a missing one trusts nothing); `readDenied` tells
  // the paths a Read deny rule covers.
  std::vector<InstructionFile> instructionFiles(std::string_view cwd, const TrustCheck& trust,
                                                const project_context::SkipTest& readDenied = {}) const;
  std::string preamble(std::string_view cwd, WallTime now, const TrustCheck& trust,
                       const project_context::SkipTest& readDenied = {}) const;
  std::optional<std::string> instructionsNotice(std::string_view cwd, const TrustCheck& trust,
                                                const project_context::SkipTest& readDenied = {}) const;
  // preamble() and instructionsNotice() from one read of the instruction files.
  struct RunContext {
    std::string preamble;
    std::optional<std::string> instructionsNotice;
  };
  RunContext runContext(std::string_view cwd, WallTime now, const TrustCheck& trust,
                        const project_context::SkipTest& readDenied = {}) const;
  // The user's and (in a trusted folder) the project's subagent definitions with the built-in one; a
  // definition that cannot be read gives the built-in one alone and the problem text. An empty `cwd` is no
  // folder: the user's definitions alone.
  Agents agents(std::string_view cwd, const TrustCheck& trust) const;

  // The tools of a subagent: Read, Write, Edit, Bash, Glob, Grep.
  static std::vector<std::shared_ptr<Tool>> subagentTools();
  // The tools of a session: Read, Write, Edit, Glob, Grep, Bash (over `runner`, else a pipe runner on
  // /bin/bash), WebFetch, then WebSearch when given, then the MCP tools unchanged.
  static std::vector<std::shared_ptr<Tool>> tools(const std::shared_ptr<WebSearchTool>& search,
                                                  const std::shared_ptr<CommandRunner>& runner,
                                                  const std::vector<std::shared_ptr<Tool>>& mcp);

 private:
  // The session's transcript as read, or nothing read when it cannot be.
  TranscriptRead readOrNone(std::string_view id) const;
  // The transcript shown for what was read, with a notice for each line that was skipped.
  static ChatTranscript shown(TranscriptRead read);
  static void noteSkipped(ChatTranscript& transcript, const std::vector<std::int64_t>& lines);
  project_context::Loaded loadInstructions(std::string_view cwd, const TrustCheck& trust,
                                           const project_context::SkipTest& readDenied) const;

  SessionStore store_;
  Clock* clock_;
};

}  // namespace quv
