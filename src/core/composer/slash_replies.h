// Replies to slash commands: resolving a typed model name or session id against what is offered, the
// notices built from them, and the persona listing and picker rows over the built-in persona catalogue.
// All texts live in slash_texts.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/composer/slash_texts.h"

namespace quv::slash_commands {

// Models.
// The offered id equal to the name; else the one offered id equal to it ignoring letter case (none or
// several give absent).
std::optional<std::string> pickModel(std::string_view name, const std::vector<std::string>& offered);
std::string modelInfo(const std::optional<std::string>& current, const std::vector<std::string>& offered);
std::string unknownModel(std::string_view name, const std::vector<std::string>& offered);

// Sessions: the text alone when it is one of the ids, else every id beginning with it (case-sensitive),
// in list order. One id opens that session.
std::vector<std::string> sessions(std::string_view typed, const std::vector<std::string>& ids);
std::string noSuchSession(std::string_view typed);
std::string manySessions(std::string_view typed);

// Personas. An empty current name means none.
struct PersonaRow {
  std::string name;  // a persona name, a category id, or "none" for the row that clears the persona
  std::string description;
  bool isCurrent = false;
  friend bool operator==(const PersonaRow&, const PersonaRow&) = default;
};

// One persona line of the listing: the current mark or two blanks, the name padded with blanks to 26
// user-perceived characters, one blank and the description.
std::string personaLine(std::string_view name, std::string_view description, bool isCurrent);
std::string personaList(std::string_view current);
std::vector<PersonaRow> personaCategoryRows(std::string_view current);
std::vector<PersonaRow> personaRows(std::string_view categoryId, std::string_view current);
std::string personaSet(std::string_view name);
std::string unknownPersona(std::string_view name);

}  // namespace quv::slash_commands
