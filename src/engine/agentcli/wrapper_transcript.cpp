/*
 * Turns conversation messages into the digests and plain texts that the request path compares and
 * hands to a wrapped process. A fresh process gets everything through firstInput, which renders
 * the older messages with history and clip; a process that already holds part of the conversation
 * gets only the newer messages, through userText or results. The functions keep no state between
 * calls and leave their arguments unchanged. Blank texts are left out wherever text is rendered or
 * collected, but they still count in a fingerprint.
 */
#include "engine/agentcli/wrapper_transcript.h"

#include <map>

#include "engine/base/sha256.h"
#include "engine/base/text.h"

namespace quv::wrapper_transcript {

namespace {

// The limit holds for one block, not for a whole replay, so a long conversation still gives a long
// first input.
constexpr std::size_t kClipBytes = 4000;
constexpr std::string_view kPreamble =
    "This conversation continues from quv. The tool calls below already ran; "
    "do not repeat them.\n\n"
    "<earlier-conversation>\n";
constexpr std::string_view kPreambleEnd = "</earlier-conversation>\n\n";
constexpr std::string_view kContinue = "Continue from the last tool results.";
constexpr std::string_view kNotRun = "quv did not run this tool call";

// Tool results travel in messages of the user role too, so the role alone does not tell typed
// input from results. A user message without blocks also gives true.
bool isUserMessageWithoutResults(const Message& message) {
  if (message.role != Role::user) return false;
  for (const Block& block : message.blocks) {
    if (std::holds_alternative<ToolResultBlock>(block)) return false;
  }
  return true;
}

// The collected views point into the blocks of `message`, so the messages must outlive `into`.
void appendUserTexts(const Message& message, std::vector<std::string_view>& into) {
  if (message.role != Role::user) return;
  for (const Block& block : message.blocks) {
    if (const auto* text = std::get_if<TextBlock>(&block); text && !text::isBlank(text->text)) {
      into.push_back(text->text);
    }
  }
}

std::string joined(const std::vector<std::string_view>& texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += "\n\n";
    out += texts[i];
  }
  return out;
}

}  // namespace

std::string fingerprint(const Message& message) {
  std::string text(roleText(message.role));
  auto field = [&](std::string_view part) {
    // The separator keeps neighbouring fields apart: id "ab" with name "c" and id "a" with name
    // "bc" give different digests.
    text += '\0';
    text += part;
  };
  for (const Block& block : message.blocks) {
    if (const auto* t = std::get_if<TextBlock>(&block)) {
      field("t");
      field(t->text);
    } else if (const auto* use = std::get_if<ToolUseBlock>(&block)) {
      field("u");
      field(use->id);
      field(use->name);
    } else if (const auto* result = std::get_if<ToolResultBlock>(&block)) {
      field("r");
      field(result->toolUseID);
      field(result->isError ? "true" : "false");
      field(result->content);
    }
  }
  return SHA256::hex(text);
}

std::vector<std::string> fingerprints(const std::vector<Message>& messages) {
  std::vector<std::string> out;
  out.reserve(messages.size());
  for (const Message& message : messages) out.push_back(fingerprint(message));
  return out;
}

std::string clip(std::string_view text) {
  if (text.size() <= kClipBytes) return std::string(text);
  // Steps back over UTF-8 continuation bytes. In a 5000-byte text with a three-byte character at
  // offset 3998, offset 4000 is a continuation byte, so the cut moves to 3998 and the note says
  // 1002 more bytes.
  std::size_t cut = kClipBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  std::string out = text::repairUTF8(text.substr(0, cut));
  out += "\n… (";
  out += std::to_string(text.size() - cut);
  out += " more bytes)";
  return out;
}

std::string history(const Message& message) {
  std::string out;
  for (const Block& block : message.blocks) {
    if (const auto* t = std::get_if<TextBlock>(&block)) {
      if (text::isBlank(t->text)) continue;
      out += message.role == Role::user ? "[user]\n" : "[assistant]\n";
      out += clip(t->text);
      out += "\n\n";
    } else if (const auto* use = std::get_if<ToolUseBlock>(&block)) {
      out += "[tool call ";
      out += use->name;
      out += "] ";
      out += clip(use->input.jsonString());
      out += "\n\n";
    } else if (const auto* result = std::get_if<ToolResultBlock>(&block)) {
      out += result->isError ? "[tool error]\n" : "[tool result]\n";
      out += clip(result->content);
      out += "\n\n";
    }
  }
  return out;
}

std::string userText(const std::vector<Message>& messages) {
  std::vector<std::string_view> texts;
  for (const Message& message : messages) appendUserTexts(message, texts);
  return joined(texts);
}

std::string firstInput(const std::vector<Message>& messages) {
  // Without an assistant message there is no earlier turn to replay, so the user text goes out
  // without the preamble.
  bool anyAssistant = false;
  for (const Message& message : messages) anyAssistant = anyAssistant || message.role == Role::assistant;
  if (!anyAssistant) return userText(messages);

  // Splits the replay from the new input. For user text, assistant call, tool result, user text,
  // the tail becomes 3: three messages are replayed and the last is the new input. When the last
  // message holds a result, everything is replayed.
  std::size_t tail = messages.size();
  while (tail > 0 && isUserMessageWithoutResults(messages[tail - 1])) --tail;
  std::string out(kPreamble);
  for (std::size_t i = 0; i < tail; ++i) out += history(messages[i]);
  out += kPreambleEnd;
  const std::string last = userText({messages.begin() + static_cast<std::ptrdiff_t>(tail), messages.end()});
  // Nothing new was typed, or only blank text, so the process is asked to go on from the replayed
  // results.
  out += last.empty() ? std::string(kContinue) : last;
  return out;
}

std::vector<WrapperToolResult> results(const std::vector<Message>& messages, const std::vector<std::string>& pending) {
  // Points into `messages`, which outlives the map. When an id occurs twice, the later result
  // wins.
  std::map<std::string, const ToolResultBlock*, std::less<>> recorded;
  std::vector<std::string_view> extra;
  for (const Message& message : messages) {
    for (const Block& block : message.blocks) {
      if (const auto* result = std::get_if<ToolResultBlock>(&block)) recorded[result->toolUseID] = result;
    }
    appendUserTexts(message, extra);
  }
  std::vector<WrapperToolResult> out;
  out.reserve(pending.size());
  for (const std::string& id : pending) {
    auto found = recorded.find(id);
    if (found == recorded.end()) {
      // Each pending id gets an answer, marked as an error when no result was recorded for it.
      out.push_back({id, std::string(kNotRun), true});
    } else {
      out.push_back({id, found->second->content, found->second->isError});
    }
  }
  // With pending a and b, a result for a only and a typed text, b gets the not-run note followed
  // by the user text.
  if (!extra.empty() && !out.empty()) {
    out.back().content += "\n\n<user-message>\n" + joined(extra) + "\n</user-message>";
  }
  return out;
}

}  // namespace quv::wrapper_transcript
