// CodexTurn: reads the notifications of one step of a Codex app-server turn: streamed answer and reasoning text,
// token counts, a call of one of the workbench's tools (which ends the step), failures and the turn's end. A fresh
// value per step; its blocks and usage are what the step returns.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "engine/agentcli/codex_cli.h"
#include "engine/agentcli/wrapper_agent.h"
#include "engine/json/json_dom.h"
#include "engine/json/json_value.h"

namespace quv {

// A tool call the step ended on: the CLI waits for its answer under the JSON-RPC id it sent.
struct CodexToolCall {
  std::string callID;
  JSONValue requestID;
  friend bool operator==(const CodexToolCall&, const CodexToolCall&) = default;
};

struct CodexTurn {
  const codex_cli::NameMap* names = nullptr;  // Codex tool name → workbench name; nothing: names pass unchanged
  std::vector<Block> blocks;
  Usage usage;
  std::string text;      // answer text since the last flush
  std::string thinking;  // reasoning text since the last flush
  bool done = false;     // the turn completed

  // Takes one message of the CLI. Deltas go to `emit` as they come. Gives the tool call that ends the step, or
  // nothing; fails on an "error" that will not be retried and on a failed turn.
  std::expected<std::optional<CodexToolCall>, WrapperError> on(const json::DOMView& message, const WrapperEvents& emit);
  // Closes the texts received so far into blocks: the reasoning first, then the answer.
  void flush();
};

}  // namespace quv
