// The persona of a session: read from its transcript once, then kept; the /persona command lists, sets and
// clears it.
#include <algorithm>

#include "app/model/app_model.h"
#include "app/model/runtime/main_thread.h"
#include "core/composer/slash_replies.h"
#include "core/composer/slash_texts.h"
#include "engine/policy/prompts/persona.h"

namespace quv::app {

std::string AppModel::persona(const std::string& id) {
  if (const auto found = s_.personas->find(id); found != s_.personas->end()) return found->second;
  auto events = s_.workspace->store().read(id);
  std::string name = events ? persona::recorded(*events) : std::string();
  s_.personas.modify([&](StringMap<std::string>& personas) { personas[id] = name; });
  return name;
}

std::string AppModel::personaCommand(const std::optional<std::string>& argument, const std::string& id, bool picker) {
  QUV_REQUIRE_MAIN_THREAD();
  if (std::ranges::find(*s_.openIDs, id) == s_.openIDs->end()) return std::string(slash_commands::noSession);
  const std::string current = persona(id);
  if (!argument) {
    if (!picker) return slash_commands::personaList(current);
    s_.showPersona = true;
    return "";
  }
  const auto record = [&](const std::string& name) {
    s_.personas.modify([&](StringMap<std::string>& personas) { personas[id] = name; });
    // The persona applies in this app run even when the transcript cannot take the record.
    (void)s_.workspace->store().append(SessionEvent::persona(name, env_.clock->now()), id);
    topics_.dispatch->updateDispatchSession();
  };
  if (argument->empty()) {
    if (current.empty()) return std::string(slash_commands::personaNone);
    record("");
    return std::string(slash_commands::personaCleared);
  }
  if (!persona::get(*argument)) return slash_commands::unknownPersona(*argument);
  record(*argument);
  return slash_commands::personaSet(*argument);
}

}  // namespace quv::app
