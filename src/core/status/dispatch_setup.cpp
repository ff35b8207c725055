/*
 * Decides whether sessions are announced, picks the address for it, and builds the description and
 * name that are announced. The name functions share one convention: a name is used, an empty text
 * means no name on purpose, and nullopt means there is no usable value. Callers must keep the last
 * two apart, since both look empty.
 */
#include "core/status/dispatch_setup.h"

#include <filesystem>

#include "engine/base/text.h"
#include "engine/base/trailing_slashes.h"

namespace quv {

namespace session_remote {

bool enabled(const LoadedSettings& settings) {
  for (const SettingsLayer layer : {SettingsLayer::managed, SettingsLayer::user}) {
    const auto found = settings.layers.find(layer);
    if (found == settings.layers.end()) continue;
    // A value that is not a boolean does not decide: with the text "yes" in the managed layer and
    // true in the user layer, the result is true.
    const JSONValue* value = LoadedSettings::find({"session_remote"}, found->second);
    if (value && value->isBool()) return *value->asBool();
  }
  return false;
}

}  // namespace session_remote

namespace dispatch_setup {

std::optional<std::string> presenceURL(const std::vector<MCPServerConfig>& servers) {
  for (const MCPServerConfig& server : servers) {
    if (server.dispatch) return dispatch::presenceURL(server.url);
  }
  return std::nullopt;
}

DispatchSession session(std::string_view id, std::string_view cwd, std::string_view agent, std::string_view workspace,
                        std::string_view forkedFrom, std::string_view persona) {
  std::string shownWorkspace(workspace);
  if (shownWorkspace.empty()) {
    // Trailing slashes go first because the filename of a path such as /work/site/ is empty, while
    // that of /work/site is site.
    shownWorkspace = dispatch::workspaceName(std::filesystem::path(withoutTrailingSlashes(cwd)).filename().string());
  }
  // Without a workspace the hash stays empty too, even though the folder is known.
  std::string hash = shownWorkspace.empty() ? std::string() : dispatch::pathHash(std::filesystem::path(cwd));
  return {std::string(id),         std::string(agent),      std::move(shownWorkspace),
          std::move(hash),         std::string(forkedFrom), std::string(persona)};
}

std::optional<std::string> newName(std::string_view typed) {
  const std::string_view name = text::trim(typed, text::TrimSet::spaceSeparators);
  if (name.empty() || name == "-") return std::string();
  if (dispatch::isValidName(name)) return std::string(name);
  return std::nullopt;
}

std::optional<std::string> savedName(const std::vector<SessionEvent>& events, bool forked) {
  if (forked) return std::nullopt;
  // Read from the end so that the newest name event decides alone; if it is unusable, an older
  // valid name is not brought back.
  for (auto event = events.rbegin(); event != events.rend(); ++event) {
    if (event->type != SessionEvent::Kind::dispatchName) continue;
    const JSONValue payload = event->payload ? event->payload->value() : JSONValue();
    const JSONValue* name = payload.find("name");
    const std::string* text = name ? name->asString() : nullptr;
    if (!text) return std::nullopt;
    if (text->empty()) return std::string();
    if (dispatch::isValidName(*text)) return *text;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace dispatch_setup
}  // namespace quv
