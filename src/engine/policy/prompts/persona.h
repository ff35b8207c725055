// Persona: the built-in roles a session can take on (architect, tester, translator, orchestrator...),
// each a short front matter and a role prompt, and the persona block added to the system prompt.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_text.h"
#include "engine/json/json_value.h"

namespace quv::persona {

struct Entry {
  std::string name;
  std::string category;
  std::string description;
  std::string prompt;
  friend bool operator==(const Entry&, const Entry&) = default;
};

struct Category {
  std::string id;
  std::string label;
  friend bool operator==(const Category&, const Category&) = default;
};

const std::vector<Category>& allCategories();
// The built-in documents by persona name.
const std::map<std::string, std::string>& files();
// The parsed catalogue in ascending order of name; built once, on first use.
const std::vector<Entry>& all();

std::optional<Entry> parse(std::string_view name, std::string_view text);
std::optional<Entry> get(std::string_view name);
std::string names();
std::vector<Category> categories();
std::vector<Entry> inCategory(std::string_view id);
std::optional<Category> categoryOf(std::string_view name);
// The prompt, a blank line and the persona block; the prompt unchanged for an unknown or empty name.
std::string system(std::string_view prompt, std::string_view persona);

// The persona named by one persona record's payload: its "name" when that names a catalogue persona,
// else the empty text.
std::string named(const std::optional<JSONText>& payload);
// The persona in force for a transcript: the last record of kind `Kind::persona` alone decides. Takes
// any record type with `type` and an optional JSON `payload` (the session store's events).
template <class Event>
std::string recorded(const std::vector<Event>& events) {
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    if (it->type == Event::Kind::persona) return named(it->payload);
  }
  return "";
}

}  // namespace quv::persona
