/*
 * Converts JSON documents to cache text and back and wraps the file access; loading checks only
 * that the file holds JSON and leaves its shape to the caller.
 */
#include "engine/agentcli/cache_file.h"

#include <system_error>

#include "engine/base/files.h"

namespace quv::cache_file {

namespace {

// 16 MiB.
constexpr std::size_t kMaxFileBytes = 16u << 20;

}  // namespace

std::optional<std::string> encode(const JSONValue& document) {
  std::string out;
  if (!document.appendPrettyJSON(out, {.keySeparator = " : ", .escapeSlashes = true})) return std::nullopt;
  return out;
}

void store(const std::filesystem::path& file, std::string_view text) {
  std::error_code ignored;
  // The error is not examined: without the folder the write below cannot succeed either.
  std::filesystem::create_directories(file.parent_path(), ignored);
  (void)files::writeAtomically(file, text, 0600);
}

std::optional<JSONValue> load(const std::filesystem::path& file) {
  auto bytes = files::readRegularFile(file, kMaxFileBytes);
  if (!bytes) return std::nullopt;
  auto document = JSONValue::parse(*bytes);
  if (!document) return std::nullopt;
  return std::move(*document);
}

bool readText(const JSONObject& object, std::string_view key, std::string& into) {
  auto found = object.find(key);
  // Missing and null count as success, so callers can tell an absent member from a malformed one:
  // for "cli", null gives true and 5 gives false, both leaving `into` alone.
  if (found == object.end() || found->second.isNull()) return true;
  const std::string* text = found->second.asString();
  if (!text) return false;
  into = *text;
  return true;
}

}  // namespace quv::cache_file
