/*
 * Turns the embedded persona documents into a catalogue and answers lookups on it. files()
 * collects the raw documents, parse() accepts or rejects each one, and all() keeps the accepted
 * ones; the lookups by name and by category read that list, and system() and named() go through
 * get(). Both lists are function-local statics, built on first use and constant afterwards, so
 * callers may keep the references they return.
 */
#include "engine/policy/prompts/persona.h"

#include <algorithm>

#include "engine/base/text.h"
#include "engine/json/json_members.h"
#include "engine/policy/prompts/prompt_texts.h"

namespace quv::persona {

namespace {

std::string_view trimmed(std::string_view s) { return text::trim(s, text::TrimSet::whitespacesAndNewlines); }

bool isCategory(std::string_view id) {
  const auto& all = allCategories();
  return std::any_of(all.begin(), all.end(), [&](const Category& c) { return c.id == id; });
}

}  // namespace

const std::map<std::string, std::string>& files() {
  static const std::map<std::string, std::string> documents = [] {
    std::map<std::string, std::string> out;
    for (const auto& [name, document] : prompt_texts::inFolder("personas")) out.emplace(name, document);
    return out;
  }();
  return documents;
}

// The order here is the order in which categories() lists them. The id is what a document's front
// matter must state exactly; the label is not used for matching.
const std::vector<Category>& allCategories() {
  static const std::vector<Category> categories{
      {"lead", "지휘 (lead)"},
      {"plan", "기획·설계 (planning & design)"},
      {"dev", "개발 (development)"},
      {"design", "디자인 (design)"},
      {"quality", "품질·보안 (quality & security)"},
      {"ops", "운영 (operations)"},
      {"docs", "문서·글쓰기 (writing)"},
      {"translation", "번역 (translation)"},
      {"data", "데이터·분석 (data)"},
      {"business", "비즈니스 (business)"},
      {"public", "공공·산출물 (public sector)"},
  };
  return categories;
}

// Expects "---", front matter lines, "---", then the prompt. Returns nothing when a marker, the
// description, a known category or the body is absent, so an Entry that exists has all its parts
// filled from the document.
std::optional<Entry> parse(std::string_view name, std::string_view raw) {
  std::string textLF;
  textLF.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // CRLF becomes LF, so the marker searches below need one form only; a lone carriage return is
    // kept.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    textLF.push_back(raw[i]);
  }
  std::string_view s = textLF;
  if (!s.starts_with("---\n")) return std::nullopt;
  // The search starts after the four characters of the opening marker. In "---\ncategory:
  // dev\n---\nHi" it finds 17, so the front matter is the 13 characters from 4 and the body starts
  // at 22.
  std::size_t close = s.find("\n---\n", 4);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view front = s.substr(4, close - 4);
  std::string_view body = trimmed(s.substr(close + 5));

  std::string description;
  std::string category;
  std::size_t at = 0;
  // The last line may have no newline: end then becomes the size, and the step past it ends the
  // loop. A key given twice takes its later value, and lines with other keys are ignored.
  while (at <= front.size()) {
    std::size_t end = front.find('\n', at);
    if (end == std::string_view::npos) end = front.size();
    std::string_view line = front.substr(at, end - at);
    if (line.starts_with("description:")) description = std::string(trimmed(line.substr(12)));
    if (line.starts_with("category:")) category = std::string(trimmed(line.substr(9)));
    at = end + 1;
  }
  if (description.empty() || body.empty() || !isCategory(category)) return std::nullopt;
  return Entry{std::string(name), std::move(category), std::move(description), std::string(body)};
}

const std::vector<Entry>& all() {
  static const std::vector<Entry> entries = [] {
    std::vector<Entry> out;
    for (const auto& [name, document] : files()) {  // std::map: ascending names
      // A document that parse() rejects is left out without a message, so it cannot be found by
      // name or category either.
      if (auto entry = parse(name, document)) out.push_back(std::move(*entry));
    }
    return out;
  }();
  return entries;
}

std::optional<Entry> get(std::string_view name) {
  for (const auto& entry : all()) {
    if (entry.name == name) return entry;
  }
  return std::nullopt;
}

std::string names() {
  std::string out;
  for (const auto& entry : all()) {
    if (!out.empty()) out += ", ";
    out += entry.name;
  }
  return out;
}

std::vector<Category> categories() {
  std::vector<Category> out;
  for (const auto& category : allCategories()) {
    // Drops categories without a persona, so a listing has no empty group.
    if (!inCategory(category.id).empty()) out.push_back(category);
  }
  return out;
}

std::vector<Entry> inCategory(std::string_view id) {
  std::vector<Entry> out;
  for (const auto& entry : all()) {
    if (entry.category == id) out.push_back(entry);
  }
  return out;
}

std::optional<Category> categoryOf(std::string_view name) {
  auto entry = get(name);
  if (!entry) return std::nullopt;
  for (const auto& category : allCategories()) {
    if (category.id == entry->category) return category;
  }
  // Not reached for a catalogue entry, since parse() accepts only ids found in the table.
  return std::nullopt;
}

std::string system(std::string_view prompt, std::string_view persona) {
  auto entry = get(persona);
  if (!entry) return std::string(prompt);
  // The persona goes after the given prompt, and its closing sentence ranks it below the rules
  // stated there.
  std::string out(prompt);
  out += "\n\n<persona name=\"";
  out += entry->name;
  out += "\">\n";
  out += entry->prompt;
  out += "\nKeep to this role for the whole session. It adds to the rules above and never overrides them, the "
         "permission rules or the user's explicit instructions.\n</persona>";
  return out;
}

std::string named(const std::optional<JSONText>& payload) {
  if (!payload) return "";
  const JSONValue value = payload->value();
  if (!value.isObject()) return "";
  auto name = json_members::stringMember(value, "name");
  // A name that is no longer in the catalogue counts as no persona. recorded() returns this result
  // for the latest record without looking further back, so an empty or unknown name there also
  // ends an earlier persona.
  if (!name || name->empty() || !get(*name)) return "";
  return *name;
}

}  // namespace quv::persona
