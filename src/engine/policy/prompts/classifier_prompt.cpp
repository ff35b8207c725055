/*
 * Builds the text a classifier reads about a session. prompt() writes three sections in a fixed
 * order and passes each call, earlier or pending, through text(), so both kinds are worded and cut
 * alike. Lengths are counted in graphemes, not bytes, so a cut never splits a visible character.
 */
#include "engine/policy/prompts/classifier_prompt.h"

#include "engine/base/text.h"
#include "engine/policy/prompts/prompt_texts.h"

namespace quv::auto_classifier {

namespace {

constexpr std::size_t kMessageChars = 2000;
constexpr std::size_t kCutChars = 2000;
constexpr std::size_t kCutHalf = 1000;

// Over the limit: the first and the last thousand characters around " … ".
std::string cutMiddle(std::string value) {
  // Exactly 2000 characters pass whole; of 2500, the first and last 1000 stay and the middle 500
  // give way to the mark.
  if (text::graphemeCount(value) <= kCutChars) return value;
  std::string out(text::graphemePrefix(value, kCutHalf));
  out += " \u2026 ";
  out += text::graphemeSuffix(value, kCutHalf);
  return out;
}

// Over the limit: the first two thousand characters and "…".
std::string cutEnd(std::string_view value) {
  if (text::graphemeCount(value) <= kMessageChars) return std::string(value);
  std::string out(text::graphemePrefix(value, kMessageChars));
  out += "\u2026";
  return out;
}

}  // namespace

const std::string_view systemPrompt = prompt_texts::get("auto_classifier_system.txt");

std::string text(const Call& call) {
  const JSONObject* object = call.input.asObject();
  if (object == nullptr) {
    return call.tool + " " + cutEnd(call.input.jsonString());
  }
  std::string line = call.tool;
  // Works on a copy, because each key field written below is erased from it; what is left over is
  // then exactly what has not been shown yet.
  JSONObject rest = *object;
  for (std::string_view name : keyFields) {
    auto it = rest.find(name);
    if (it == rest.end()) continue;
    std::string value = it->second.jsonString();
    rest.erase(it);
    // Of the key fields only the command is cut, and in the middle, so that both its start and its
    // end stay visible.
    if (name == "command") value = cutMiddle(std::move(value));
    line += " ";
    line += name;
    line += "=";
    line += value;
  }
  // Remaining fields follow as one JSON object, cut as a whole rather than field by field.
  if (!rest.empty()) {
    line += " ";
    line += cutMiddle(JSONValue(std::move(rest)).jsonString());
  }
  return line;
}

std::string prompt(const Input& input) {
  std::string out = "User messages:\n";
  if (input.userMessages.empty()) out += "(none)\n";
  for (const auto& message : input.userMessages) {
    out += "- ";
    out += cutEnd(message);
    out += "\n";
  }
  out += "\nEarlier tool calls:\n";
  if (input.history.empty()) out += "(none)\n";
  for (const auto& call : input.history) {
    out += "- ";
    out += text(call);
    out += "\n";
  }
  out += "\nPENDING ACTION:\n";
  out += text(input.action);
  out += "\n";
  return out;
}

bool fits(const Call& call) {
  const JSONValue* command = call.input.find("command");
  if (command == nullptr || !command->isString()) return true;
  return text::graphemeCount(*command->asString()) <= kCutChars;
}

}  // namespace quv::auto_classifier
