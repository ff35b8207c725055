/*
 * Builds the replies and picker rows for model, session and persona commands, and resolves typed
 * names against the candidates passed in. Nothing is kept between calls: model and session ids
 * arrive as arguments, while persona entries are read from the catalogue on each call. The
 * resolvers return only what matched, so the caller picks the reply for no match or several.
 */
#include "core/composer/slash_replies.h"

#include "engine/base/text.h"
#include "engine/policy/prompts/persona.h"

namespace quv::slash_commands {

namespace {

std::string listOrNothing(const std::vector<std::string>& items) {
  if (items.empty()) return std::string(nothing);
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += listSeparator;
    out += items[i];
  }
  return out;
}

}  // namespace

// The exact pass comes first so that ids differing only in case stay selectable. With "Abc" and
// "abc" offered, typing "abc" returns "abc", while "ABC" matches both in the second pass and
// returns nothing.
std::optional<std::string> pickModel(std::string_view name, const std::vector<std::string>& offered) {
  for (const std::string& id : offered) {
    if (id == name) return id;
  }
  const std::string lower = text::lowercased(name);
  std::optional<std::string> found;
  for (const std::string& id : offered) {
    if (text::lowercased(id) != lower) continue;
    // A second match ends the search even if it repeats the same id, so list order never settles
    // an ambiguous name.
    if (found) return std::nullopt;
    found = id;
  }
  return found;
}

std::string modelInfo(const std::optional<std::string>& current, const std::vector<std::string>& offered) {
  return std::string(modelHead) + (current ? *current : std::string(nothing)) + std::string(offeredModelsHead) +
         listOrNothing(offered) + std::string(modelHint);
}

std::string unknownModel(std::string_view name, const std::vector<std::string>& offered) {
  return std::string(unknownModelHead) + std::string(name) + std::string(offeredModelsHead) + listOrNothing(offered);
}

std::vector<std::string> sessions(std::string_view typed, const std::vector<std::string>& ids) {
  // An exact id wins over longer ids that begin with it; otherwise, with "ab" and "abc" in the
  // list, "ab" could never be singled out.
  for (const std::string& id : ids) {
    if (id == typed) return {id};
  }
  std::vector<std::string> out;
  for (const std::string& id : ids) {
    // Empty text is a prefix of every id, so it selects the whole list.
    if (id.starts_with(typed)) out.push_back(id);
  }
  return out;
}

std::string noSuchSession(std::string_view typed) { return std::string(noSuchSessionHead) + std::string(typed); }

std::string manySessions(std::string_view typed) { return std::string(manySessionsHead) + std::string(typed); }

std::string personaLine(std::string_view name, std::string_view description, bool isCurrent) {
  std::string out(isCurrent ? personaCurrentMark : personaOtherMark);
  out += name;
  const std::size_t width = text::graphemeCount(name);
  // The guard matters because the subtraction is unsigned and would wrap for a longer name. Such a
  // name gets no padding, just the single blank below.
  if (width < personaNameWidth) out.append(personaNameWidth - width, ' ');
  out += ' ';
  out += description;
  return out;
}

std::string personaList(std::string_view current) {
  std::string out(personaHead);
  out += current.empty() ? nothing : current;
  for (const persona::Category& category : persona::categories()) {
    out += "\n\n";
    out += category.label;
    for (const persona::Entry& entry : persona::inCategory(category.id)) {
      out += '\n';
      out += personaLine(entry.name, entry.description, entry.name == current);
    }
  }
  out += "\n\n";
  out += personaFooter;
  return out;
}

std::vector<PersonaRow> personaCategoryRows(std::string_view current) {
  std::vector<PersonaRow> rows;
  rows.push_back({std::string(personaNoneRowName), std::string(personaNoneRowDescription), current.empty()});
  // When this lookup gives no category, no category row is marked as current.
  const std::optional<persona::Category> currentCategory = persona::categoryOf(current);
  for (const persona::Category& category : persona::categories()) {
    rows.push_back({category.id,
                    category.label + std::string(personaCountSeparator) +
                        std::to_string(persona::inCategory(category.id).size()),
                    currentCategory && currentCategory->id == category.id});
  }
  return rows;
}

std::vector<PersonaRow> personaRows(std::string_view categoryId, std::string_view current) {
  std::vector<PersonaRow> rows;
  for (const persona::Entry& entry : persona::inCategory(categoryId)) {
    rows.push_back({entry.name, entry.description, entry.name == current});
  }
  return rows;
}

std::string personaSet(std::string_view name) {
  return std::string(personaHead) + std::string(name) + std::string(personaSetTail);
}

std::string unknownPersona(std::string_view name) {
  return std::string(unknownPersonaHead) + std::string(name) + std::string(unknownPersonaMiddle) + persona::names() +
         std::string(unknownPersonaTail);
}

}  // namespace quv::slash_commands
