// The texts that bridge the workbench's conversation and a wrapped CLI's own copy of it: a fingerprint per message (to
// tell which messages a process already holds), the new user text, the tool results a process waits for, and the first
// input of a fresh process that continues a conversation (a replay of the earlier turns, then the new user text). Every
// text made here is read by a model; it is English.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/agentcli/wrapper_agent.h"
#include "engine/foundation/message.h"

namespace quv::wrapper_transcript {

// 64 lower-case hex digits over the role and the texts, tool calls (id and name) and tool results.
std::string fingerprint(const Message& message);
std::vector<std::string> fingerprints(const std::vector<Message>& messages);
// The non-blank texts of the user messages, joined with blank lines.
std::string userText(const std::vector<Message>& messages);
// The single input of a fresh process for the whole conversation.
std::string firstInput(const std::vector<Message>& messages);
// One triple per pending id, in order; a user text typed beside the results goes with the last one.
std::vector<WrapperToolResult> results(const std::vector<Message>& messages, const std::vector<std::string>& pending);
// One message as replayed history.
std::string history(const Message& message);
// At most 4000 bytes, cut before a character, and a note of how many bytes were left out.
std::string clip(std::string_view text);

}  // namespace quv::wrapper_transcript
