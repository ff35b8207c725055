/*
 * Settles the agent ID by trying sources in turn: the given value, the settings file, then the
 * registered agents; the first that answers ends the search. A settings file that cannot be read
 * blocks at once instead of falling through to the record. When nothing answers, the blocked
 * result carries a proposal from suggestAgentID if a user name is known.
 */
#include "engine/workflow/init/init_agent_id.h"

#include <cstdio>
#include <system_error>

#include "engine/base/files.h"
#include "engine/base/text.h"
#include "engine/workflow/contract/workflow_ids.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow::WorkflowInit {
namespace {

namespace fs = std::filesystem;
using Status = WorkflowCheckResult::Status;

constexpr std::size_t kLocalConfigMax = 1u << 20;

AgentIDChoice passed(std::string id, std::string source) {
  return {std::move(id), std::move(source), {"agent-id", Status::passed, {}}};
}

AgentIDChoice blocked(std::string code, std::string message) {
  return {{}, {}, {"agent-id", Status::blocked, {{std::move(code), std::nullopt, std::move(message)}}}};
}

bool asciiAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

AgentIDChoice agentID(const std::optional<std::string>& given, const fs::path& dir, const std::optional<std::string>& user,
                      const std::map<std::string, WorkflowRecord::Agent>& registered) {
  if (given) return passed(*given, "session_agent");

  const fs::path file = dir / localConfigPath;
  std::error_code error;
  // A dangling link, or an error while asking, counts as no file and the search goes on.
  if (fs::exists(file, error)) {
    // The file is followed through links as the path names it, then read only as a regular file, without
    // blocking on a FIFO.
    const fs::path resolved = fs::canonical(file, error);
    // A path that cannot be resolved becomes an empty FileError, so it ends in the same
    // "unreadable" result as a failed read.
    const auto bytes = error ? std::expected<std::string, files::FileError>(std::unexpected(files::FileError{}))
                             : files::readRegularFile(resolved, kLocalConfigMax);
    if (!bytes) return blocked("unreadable", ".quv/config.local.json를 읽지 못했다");
    if (const auto decoded = JSONV::decode(*bytes); decoded && decoded->object() != nullptr) {
      const JV* workflow = (*decoded->object())["workflow"];
      const JObject* members = workflow != nullptr ? workflow->object() : nullptr;
      // A key that is present decides the outcome: a number or a lower-case ID blocks rather than
      // leaving the choice to the record.
      if (const JV* id = members != nullptr ? (*members)["agent_id"] : nullptr; id != nullptr) {
        if (id->string() != nullptr && WorkflowIDs::isUpperAlnum4(*id->string())) {
          return passed(*id->string(), std::string(localConfigPath));
        }
        return blocked("agent_id_invalid", ".quv/config.local.json의 workflow.agent_id가 대문자·숫자 네 글자가 아니다");
      }
    }
  }

  if (user) {
    // The map's keys are in ascending byte order, which for these ASCII IDs is code-point order.
    for (const auto& [id, agent] : registered) {
      // With AB01 and AB02 both registered to the user, AB01 is returned.
      if (agent.gitlabUser == *user) return passed(id, "record");
    }
  }
  std::string message = "에이전트 ID가 없다. session_agent XXXX(대문자·숫자 네 글자)를 준다";
  if (user) {
    std::set<std::string> taken;
    for (const auto& [id, agent] : registered) taken.insert(id);
    if (const std::string suggestion = suggestAgentID(*user, taken); !suggestion.empty()) {
      message += " (제안: " + suggestion + ")";
    }
  }
  return blocked("agent_id_missing", std::move(message));
}

std::string suggestAgentID(std::string_view user, const std::set<std::string>& taken) {
  std::string letters;
  for (char c : text::uppercased(user)) {
    if (asciiAlnum(c)) letters += c;
  }
  if (letters.empty()) return {};
  // The padding guarantees two characters: "j.kim" gives "JK" and then JK01, "7" gives "7X" and
  // then 7X01. With JK01 taken the loop moves on to JK02.
  const std::string base = (letters + "XX").substr(0, 2);
  for (int n = 1; n <= 99; ++n) {
    // Two digits and the terminating zero, enough because n stops at 99.
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02d", n);
    const std::string candidate = base + digits;
    if (taken.contains(candidate)) continue;
    if (WorkflowIDs::isUpperAlnum4(candidate)) return candidate;
  }
  return {};
}

}  // namespace quv::workflow::WorkflowInit
