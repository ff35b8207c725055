/*
 * Turns a tool call's JSON input into escaped display text. `text` puts a command and its folder
 * first and lets the other members follow, while `rest` lists only what the caller has not shown
 * elsewhere. Both rely on appendMembers, which leaves out the keys it is told are already shown.
 */
#include "app/chat/approval_detail.h"

#include <algorithm>

#include "app/chat/tool_view_texts.h"
#include "core/status/dispatch_text.h"
#include "engine/json/json_members.h"

namespace quv::app::approval_detail {
namespace {

constexpr std::string_view kCommand = "command";
constexpr std::string_view kDirectory = "directory";

std::string valueText(const JSONValue& value) {
  if (const std::optional<std::string> text = value.stringValue()) return *text;
  return value.jsonString();
}

void appendMembers(std::string& out, const JSONObject& object, std::span<const std::string_view> shown) {
  for (const auto& [key, value] : object) {  // the map keeps its keys in ascending order
    if (std::ranges::find(shown, std::string_view(key)) != shown.end()) continue;
    // The break goes before every member but the first, so no separator trails: {"b": 1, "a": "x"}
    // becomes "a: x", a line feed and "b: 1".
    if (!out.empty()) out += '\n';
    out += dispatch_text::multiline(key + ": " + valueText(value));
  }
}

}  // namespace

std::string text(const JSONValue& input) {
  if (const std::string* command = json_members::string(input, kCommand)) {
    std::string out = dispatch_text::multiline(*command);
    if (const std::string* directory = json_members::string(input, kDirectory); directory && !directory->empty()) {
      out += '\n';
      out += tool_texts::inDirectory;
      out += dispatch_text::multiline(*directory);
      out += ')';
    }
    std::string others;
    constexpr std::array<std::string_view, 2> shown = {kCommand, kDirectory};
    // A command was found, so the input is an object and the dereference holds. Collecting into a
    // separate string keeps the line break even when the command itself is empty.
    appendMembers(others, *input.asObject(), shown);
    if (!others.empty()) out += '\n' + others;
    return out;
  }
  const JSONObject* object = input.asObject();
  if (object == nullptr) return dispatch_text::multiline(input.jsonString());
  std::string out;
  appendMembers(out, *object, {});
  return out;
}

std::string rest(const JSONValue& input, std::span<const std::string_view> shown) {
  std::string out;
  if (const JSONObject* object = input.asObject()) appendMembers(out, *object, shown);
  return out;
}

std::string line(std::string_view text) { return dispatch_text::line(text); }

}  // namespace quv::app::approval_detail
