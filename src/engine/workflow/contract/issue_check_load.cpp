/*
 * Reads a file, decodes it and unwraps the top-level object, and turns a failure at any step into
 * a message that names the path.
 */
#include "engine/workflow/contract/issue_check_load.h"

#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow::IssueCheck {

std::expected<JObject, LoadFailure> loadObject(const IssueCheckSources& sources, std::string_view path) {
  // Sources without a reader are treated like a missing file, which avoids calling an empty
  // function.
  const std::optional<std::string> bytes = sources.read ? sources.read(path) : std::nullopt;
  if (!bytes) return std::unexpected(LoadFailure{"open " + std::string(path) + ": file does not exist"});
  auto decoded = JSONV::decode(*bytes);
  if (!decoded) return std::unexpected(LoadFailure{std::string(path) + ": " + decoded.error().description});
  if (JObject* object = decoded->object()) return std::move(*object);
  return std::unexpected(LoadFailure{std::string(path) + ": not a JSON object"});
}

}  // namespace quv::workflow::IssueCheck
