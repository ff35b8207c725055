/*
 * Keeps a model list on disk together with a fingerprint of the executable it belongs to and the
 * time it was fetched. Reading is all or nothing: a file that cannot be loaded or decoded gives an
 * empty cache, which counts as stale just like a missing one. To judge freshness, the caller takes
 * a new stamp of the executable and passes it in with the current time.
 */
#include "engine/agentcli/claude_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <system_error>

#include "engine/agentcli/cache_file.h"
#include "engine/base/isotime.h"
#include "engine/base/sha256.h"
#include "engine/json/json_value.h"

namespace quv {

namespace {

using cache_file::readText;

// One member of the wrong kind rejects the whole document; missing or null members keep their
// defaults and unknown ones are ignored.
std::optional<ClaudeCache> decode(const JSONValue& document) {
  const JSONObject* object = document.asObject();
  if (!object) return std::nullopt;
  ClaudeCache cache;
  if (!readText(*object, "cli", cache.cli) || !readText(*object, "version", cache.version) ||
      !readText(*object, "versionCli", cache.versionCLI)) {
    return std::nullopt;
  }
  std::string fetched;
  if (!readText(*object, "fetched", fetched)) return std::nullopt;
  // `readText` also succeeds for a missing or null member, so presence is tested separately; a
  // time that is present must parse.
  if (object->contains("fetched") && !object->at("fetched").isNull()) {
    // Internet date-times in whole seconds only.
    if (fetched.find('.') != std::string::npos) return std::nullopt;
    cache.fetched = isotime::parse(fetched);
    if (!cache.fetched) return std::nullopt;
  }
  if (auto models = object->find("models"); models != object->end() && !models->second.isNull()) {
    const JSONArray* list = models->second.asArray();
    if (!list) return std::nullopt;
    for (const JSONValue& element : *list) {
      const JSONObject* fields = element.asObject();
      if (!fields) return std::nullopt;
      ClaudeModel model;
      if (!readText(*fields, "value", model.value) || !readText(*fields, "displayName", model.displayName) ||
          !readText(*fields, "description", model.description)) {
        return std::nullopt;
      }
      cache.models.push_back(std::move(model));
    }
  }
  return cache;
}

// The shortest text that reads back as `seconds`, always with a fractional part.
std::string secondsText(double seconds) {
  char buffer[64];
  // Without a format argument `to_chars` picks the shortest form that round-trips, which may be
  // scientific.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
  std::string text(buffer, error == std::errc() ? end : buffer);
  // 1700000001 becomes "1700000001.0", while "1.5" and "1.7e+09" stay as they are; the "n" spares
  // "inf" and "nan".
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

ClaudeCache ClaudeCache::read(const std::filesystem::path& file) {
  auto document = cache_file::load(file);
  if (!document) return {};
  return decode(*document).value_or(ClaudeCache{});
}

std::string ClaudeCache::encoded() const {
  JSONArray listed;
  for (const ClaudeModel& model : models) listed.push_back(model.json());
  JSONObject document{{"cli", cli}, {"models", std::move(listed)}, {"version", version}, {"versionCli", versionCLI}};
  // Left out when unset, which decoding reads back as no time. Whole seconds are required here, as
  // decoding refuses a fraction.
  if (fetched) document.emplace("fetched", isotime::formatSeconds(*fetched));
  // Only texts: nothing in it can fail to encode.
  return cache_file::encode(JSONValue(std::move(document))).value_or(std::string());
}

void ClaudeCache::write(const std::filesystem::path& file) const { cache_file::store(file, encoded()); }

// Hashes path, size and modification time, so replacing or touching the executable changes the
// stamp without its content being read. Gives an empty text when the link or the file cannot be
// examined.
std::string ClaudeCache::stamp(const std::filesystem::path& executable) {
  std::filesystem::path resolved = executable;
  std::error_code failed;
  // Follows one link only. A relative destination is taken from the link's own folder:
  // /usr/bin/tool pointing to ../lib/tool gives /usr/bin/../lib/tool, which is hashed in that
  // form.
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(executable, failed))) {
    const auto destination = std::filesystem::read_symlink(executable, failed);
    if (failed) return {};
    resolved = destination.is_absolute() ? destination : executable.parent_path() / destination;
  }
  struct stat info {};
  if (::lstat(resolved.c_str(), &info) != 0) return {};
  const double modified = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
  std::string text = resolved.string();
  // A path cannot contain a zero byte, so the parts cannot run together: "a1" with size 2 differs
  // from "a" with size 12.
  text += '\0';
  text += std::to_string(static_cast<std::int64_t>(info.st_size));
  text += '\0';
  text += secondsText(modified);
  return SHA256::hex(text);
}

bool ClaudeCache::stale(std::string_view stampNow, WallTime now) const {
  // The test for `fetched` must come before it is dereferenced below.
  if (stampNow != cli || models.empty() || !fetched) return true;
  // An age of exactly `maxAge` is still fresh.
  return now - *fetched > maxAge;
}

}  // namespace quv
