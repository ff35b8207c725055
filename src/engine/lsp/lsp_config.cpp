/*
 * Turns the "lsp" setting into a map of language servers keyed by language id, starting from a
 * built-in table. parse() copies the presets in and then walks the setting, where an entry can
 * remove a language, override fields of a known one or add a new one; readEntry() merges and
 * checks a single entry. Given lists and environments replace the preset's as a whole. The first
 * problem found ends the parse, and its text is returned in place of a map.
 */
#include "engine/lsp/lsp_config.h"

#include <optional>

#include "engine/base/text.h"

namespace quv::lsp_config {

const std::vector<LSPServer>& presets() {
  // Values are positional: language, command, args, env, extensions, start-up timeout. The table
  // is built on the first call and lives until the program ends, so the returned reference stays
  // valid.
  static const std::vector<LSPServer> list = {
      {"go", "gopls", {}, {}, {".go"}, startupTimeoutDefault},
      {"typescript",
       "typescript-language-server",
       {"--stdio"},
       {},
       {".ts", ".tsx", ".js", ".jsx", ".mjs", ".cjs"},
       startupTimeoutDefault},
      {"python", "pylsp", {}, {}, {".py", ".pyi"}, startupTimeoutDefault},
      {"rust", "rust-analyzer", {}, {}, {".rs"}, startupTimeoutDefault},
      {"cpp", "clangd", {}, {}, {".c", ".h", ".cpp", ".cc", ".cxx", ".hpp", ".hh"}, startupTimeoutDefault},
      {"java", "jdtls", {}, {}, {".java"}, startupTimeoutDefault},
  };
  return list;
}

namespace {

Problem problem(std::string text) { return Problem{"lsp: " + std::move(text)}; }

// Absent or null: nothing (the field keeps its value); otherwise every element must be a string.
std::expected<std::optional<std::vector<std::string>>, Problem> stringList(const JSONObject& entry,
                                                                           std::string_view key,
                                                                           const std::string& name) {
  auto it = entry.find(key);
  // An empty array is different from an absent key: it is returned as a list and clears the
  // preset's values.
  if (it == entry.end() || it->second.isNull()) return std::nullopt;
  const JSONArray* array = it->second.asArray();
  if (array == nullptr) return std::unexpected(problem(name + ": must be a list of strings"));
  std::vector<std::string> out;
  out.reserve(array->size());
  for (const JSONValue& element : *array) {
    const std::string* text = element.asString();
    if (text == nullptr) return std::unexpected(problem(name + ": must be a list of strings"));
    out.push_back(*text);
  }
  return out;
}

std::expected<void, Problem> readEntry(const std::string& id, const JSONObject& entry, LSPServer& server) {
  // A command that is empty or not a string is passed over, so a preset keeps its own; for a
  // language without a preset, the check further down then reports it as missing.
  if (auto it = entry.find("command"); it != entry.end()) {
    if (const std::string* command = it->second.asString(); command && !command->empty()) server.command = *command;
  }
  auto args = stringList(entry, "args", "lsp." + id + ".args");
  if (!args) return std::unexpected(args.error());
  if (*args) server.args = std::move(**args);

  if (auto it = entry.find("env"); it != entry.end() && !it->second.isNull()) {
    const JSONObject* env = it->second.asObject();
    if (env == nullptr) return std::unexpected(problem("lsp." + id + ".env: must be an object of string values"));
    Environment map;
    for (const auto& [name, value] : *env) {
      const std::string* text = value.asString();
      if (text == nullptr) return std::unexpected(problem("lsp." + id + ".env: env." + name + " must be a string"));
      map[name] = *text;
    }
    server.env = std::move(map);
  }

  auto extensions = stringList(entry, "extensions", "lsp." + id + ".extensions");
  if (!extensions) return std::unexpected(extensions.error());
  if (*extensions) server.extensions = std::move(**extensions);

  if (auto it = entry.find("startupTimeoutMs"); it != entry.end()) {
    if (const double* ms = it->second.asNumber()) {
      // Written as a negated comparison so that NaN is refused too. Milliseconds become seconds,
      // 1500 giving 1.5; a value that is not a number is ignored and the earlier limit stays.
      if (!(*ms > 0)) return std::unexpected(problem("lsp." + id + ".startupTimeoutMs must be positive"));
      server.startupTimeout = *ms / 1000;
    }
  }
  // Checked after merging, so an entry for a preset language may leave out both fields, while a
  // new language must give both.
  if (server.command.empty()) {
    return std::unexpected(problem("lsp." + id + ": \"command\" is required (no built-in preset for this language)"));
  }
  if (server.extensions.empty()) {
    return std::unexpected(
        problem("lsp." + id + ": \"extensions\" is required (no built-in preset for this language)"));
  }
  // Brings configured extensions to the form of the presets: "TS" becomes "ts" and then ".ts",
  // while ".go" stays as it is.
  for (std::string& extension : server.extensions) {
    extension = text::lowercased(extension);
    if (!extension.starts_with('.')) extension.insert(0, 1, '.');
  }
  return {};
}

}  // namespace

std::expected<Servers, Problem> parse(const JSONValue* setting) {
  Servers result;
  for (const LSPServer& preset : presets()) result.emplace(preset.language, preset);
  if (setting == nullptr || setting->isNull()) return result;
  // true means the presets unchanged, false means no servers at all.
  if (const bool* on = setting->asBool()) return *on ? result : Servers{};
  const JSONObject* object = setting->asObject();
  if (object == nullptr) return std::unexpected(problem("\"lsp\" must be an object keyed by language id"));

  // JSONObject is ordered by key bytes, which is the order of Unicode scalars.
  for (const auto& [id, value] : *object) {
    if (id.empty()) return std::unexpected(problem("empty language id"));
    // null takes a preset language out; for an unknown id the erase does nothing.
    if (value.isNull()) {
      result.erase(id);
      continue;
    }
    const JSONObject* entry = value.asObject();
    if (entry == nullptr) return std::unexpected(problem("lsp." + id + " must be an object"));
    if (auto enabled = entry->find("enabled"); enabled != entry->end()) {
      // Only a literal false removes the language. The entry's other fields are then not checked,
      // so a disabled entry may be incomplete.
      if (const bool* flag = enabled->second.asBool(); flag && !*flag) {
        result.erase(id);
        continue;
      }
    }
    // Work is done on a copy: a known language starts from its preset, a new one from just its id
    // and the default limit.
    LSPServer server;
    if (auto it = result.find(id); it != result.end()) {
      server = it->second;
    } else {
      server.language = id;
      server.startupTimeout = startupTimeoutDefault;
    }
    if (auto read = readEntry(id, *entry, server); !read) return std::unexpected(read.error());
    result[id] = std::move(server);
  }
  return result;
}

}  // namespace quv::lsp_config
