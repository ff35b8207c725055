// The file form the wrappers' small cache files share: one JSON document, pretty-printed with " : " after each
// key, keys sorted and every "/" written "\/"; stored privately by an atomic replace that never follows a final
// symbolic link, and read back as whatever JSON the file holds.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/json/json_value.h"

namespace quv::cache_file {

// Nothing when the document holds what JSON cannot write (a number that is not finite).
std::optional<std::string> encode(const JSONValue& document);
// Writes `text` with mode 0600 in place of what is there, creating missing folders; failures are silent and
// leave the earlier file as it was.
void store(const std::filesystem::path& file, std::string_view text);
// The document on file; nothing when the file is missing, not a regular file, too large or not JSON.
std::optional<JSONValue> load(const std::filesystem::path& file);
// Reads a text member into `into`: left as it is when missing or null, false when of another kind.
bool readText(const JSONObject& object, std::string_view key, std::string& into);

}  // namespace quv::cache_file
