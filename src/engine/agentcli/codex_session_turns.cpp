// The turn operations of CodexSession: starting a turn with a text, reading its notifications, answering the tool
// calls it made and interrupting it.
#include <utility>

#include "engine/agentcli/codex_session.h"
#include "engine/agentcli/wrapper_texts.h"
#include "engine/json/json_view.h"

namespace quv {

namespace {

using json::DOMView;
using json::stringAt;

// The answer given to tool calls that an interrupt leaves without a result.
constexpr std::string_view kRefusal = wrapper_texts::interruptedByUser;
const char kNoOutput[] = "(no output)";

}  // namespace

// Returns once the request is written; the turn's id or failure comes later through route(), and
// its content through turn().
std::expected<void, WrapperError> CodexSession::sendText(const std::string& text) {
  std::int64_t id = 0;
  std::string thread;
  {
    std::lock_guard guard(lock);
    id = ++nextID_;
    // Registered before the write, because the reader thread may route the reply before write()
    // returns and would then take it for one with a waiter.
    turnStarts_.insert(id);
    // Until the new reply arrives there is no turn to name, so an interrupt cannot hit the
    // previous one by mistake.
    turnID_.clear();
    thread = thread_;
  }
  const JSONValue params =
      JSONObject{{"threadId", std::move(thread)}, {"input", JSONArray{JSONObject{{"type", "text"}, {"text", text}}}}};
  return write(JSONObject{
      {"jsonrpc", "2.0"}, {"id", static_cast<double>(id)}, {"method", "turn/start"}, {"params", params}});
}

std::optional<DOMView> CodexSession::nextEvent(std::stop_token stop) {
  return nextParsed(stop, [this](std::string_view line) -> std::optional<DOMView> {
    // Uses eventParser_, as the reader thread may be busy with routeParser_ at the same moment.
    auto parsed = eventParser_.parse(line);
    if (!parsed) return std::nullopt;
    return *parsed;
  });
}

// Ends at a tool call or at the turn's completion. After a tool call the Codex turn is still open:
// answer() supplies the result and the next turn() reads on. Blocks and usage start afresh each
// time, so they cover this step only.
std::expected<WrapperStep, WrapperError> CodexSession::turn(const WrapperEvents& onEvent, std::stop_token stop) {
  CodexTurn step;
  step.names = &names_;
  while (true) {
    auto message = nextEvent(stop);
    // Nothing comes back both at a stop and at the end of the process; ended() gets the stop token
    // to tell them apart.
    if (!message) return ended(stop);
    auto outcome = step.on(*message, onEvent);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (*outcome) {
      std::lock_guard guard(lock);
      // Stored before the step is returned, so answer() can find the request. A repeated call id
      // keeps the latest request.
      calls_.insert_or_assign(std::move((*outcome)->callID), std::move((*outcome)->requestID));
      break;
    }
    if (step.done) break;
  }
  return WrapperStep{std::move(step.blocks), step.usage};
}

void CodexSession::answerCall(const JSONValue& id, const std::string& text, bool success) {
  (void)write(JSONObject{
      {"jsonrpc", "2.0"},
      {"id", id},
      {"result", JSONObject{{"contentItems", JSONArray{JSONObject{{"type", "inputText"}, {"text", text}}}},
                            {"success", success}}}});
}

void CodexSession::answer(const std::vector<WrapperToolResult>& results) {
  for (const auto& result : results) {
    JSONValue id;
    {
      std::lock_guard guard(lock);
      auto it = calls_.find(result.id);
      // A result without a pending call is skipped. The entry is erased when taken, so a second
      // result for the same id sends nothing.
      if (it == calls_.end()) continue;
      id = std::move(it->second);
      calls_.erase(it);
    }
    answerCall(id, result.content.empty() ? std::string(kNoOutput) : result.content, !result.isError);
  }
}

std::expected<void, WrapperError> CodexSession::interrupt(std::stop_token stop) {
  std::int64_t id = 0;
  std::string turnID;
  std::string thread;
  std::vector<JSONValue> pending;
  {
    std::lock_guard guard(lock);
    id = ++nextID_;
    turnID = turnID_;
    thread = thread_;
    // Taken out under the lock and answered after it is released, as writing must not happen while
    // it is held.
    for (auto& [callID, request] : calls_) pending.push_back(std::move(request));
    calls_.clear();
  }
  if (turnID.empty()) return std::unexpected(WrapperError{"codex wrapper: no turn to interrupt"});
  const JSONValue params = JSONObject{{"threadId", std::move(thread)}, {"turnId", turnID}};
  if (auto written = write(JSONObject{
          {"jsonrpc", "2.0"}, {"id", static_cast<double>(id)}, {"method", "turn/interrupt"}, {"params", params}});
      !written) {
    return written;
  }
  // Each open call gets a failed result, so the CLI is not left waiting for tools that will not
  // run.
  for (const JSONValue& request : pending) answerCall(request, std::string(kRefusal), false);

  while (true) {
    auto message = nextEvent(stop);
    if (!message) return ended(stop);
    if (!message->isObject()) continue;
    const std::string_view method = stringAt(*message, "method").value_or("");
    // Calls queued before the interrupt took effect are refused too; they never reached calls_.
    if (method == "item/tool/call") {
      if (auto request = message->member("id"); request && !request->isNull()) {
        answerCall(request->value(), std::string(kRefusal), false);
      }
      continue;
    }
    if (method != "turn/completed") continue;
    auto params = message->member("params");
    auto turn = params && params->isObject() ? params->member("turn") : std::nullopt;
    auto completed = turn && turn->isObject() ? stringAt(*turn, "id") : std::nullopt;
    // A completion left over from an earlier turn is passed over: while interrupting "t2", one for
    // "t1" is ignored. A completion without an id is accepted as this turn's.
    if (completed && !completed->empty() && *completed != turnID) continue;
    return {};
  }
}

}  // namespace quv
