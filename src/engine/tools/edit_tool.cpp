/*
 * Checks the input, reads the whole file, finds the old text with canonical_find, splices the new
 * text into a copy and hands that copy to safe_write. Each check returns an error before the
 * write, so a refused edit leaves the file alone. Offsets always refer to the bytes as read, never
 * to the updated copy.
 */
#include "engine/tools/edit_tool.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "engine/base/text.h"
#include "engine/json/json_members.h"
#include "engine/tools/canonical_find.h"
#include "engine/tools/file_messages.h"
#include "engine/tools/path_schema.h"
#include "engine/tools/regular_file.h"
#include "engine/tools/safe_write.h"
#include "engine/tools/tool_fields.h"

namespace quv {

namespace {

using tool_fields::property;

}  // namespace

ToolSpec EditTool::spec() const {
  return ToolSpec{"Edit",
                  "Replace exact text in a file. old_string must match the current file exactly and occur once, "
                  "unless replace_all is true. Read the file first.",
                  pathSchema(JSONObject{{"old_string", property("string", "Exact text to replace")},
                                        {"new_string", property("string", "Replacement text")},
                                        {"replace_all", property("boolean", "Replace every occurrence")}},
                             {"file_path", "old_string", "new_string"})};
}

ToolOutput EditTool::run(const JSONValue& input, const ToolContext& context, std::stop_token) {
  const std::string* pathText = json_members::string(input, "file_path");
  if (!pathText || pathText->empty()) return ToolOutput::error(std::string(file_messages::filePathRequired));
  const std::string* oldString = json_members::string(input, "old_string");
  if (!oldString || oldString->empty()) return ToolOutput::error(std::string(file_messages::oldStringEmpty));
  const std::string* newString = json_members::string(input, "new_string");
  // Only a missing new_string is refused; an empty one deletes the matched text.
  if (!newString) return ToolOutput::error(std::string(file_messages::newStringRequired));
  // Canonically equivalent texts ("café" composed and decomposed) would write back what is already there.
  if (text::canonicallyEqual(*newString, *oldString)) {
    return ToolOutput::error(std::string(file_messages::stringsEqual));
  }
  const JSONValue* replaceAllMember = input.find("replace_all");
  // A replace_all that is absent or yields no boolean counts as false.
  const bool replaceAll = replaceAllMember && replaceAllMember->asBool() && *replaceAllMember->asBool();

  const std::filesystem::path path = context.resolve(*pathText);
  // For messages only; reading and writing use the path itself.
  const std::string shown = text::repairUTF8(path.string());
  auto bytes = regular_file::readAll(path, maxFileBytes);
  if (!bytes) {
    // The shift turns bytes into the megabytes the message prints: 256 << 20 becomes 256.
    if (bytes.error() == EFBIG) return ToolOutput::error(file_messages::tooLargeToEdit(shown, maxFileBytes >> 20));
    return ToolOutput::error(file_messages::fileNotFound(shown));
  }
  if (!text::isValidUTF8(*bytes)) return ToolOutput::error(file_messages::notUTF8(shown));

  // The old text must be valid UTF-8 to be found in valid text; JSON strings always are.
  const auto found = canonical_find::occurrences(*bytes, *oldString, replaceAll ? 0 : 2);
  if (found.empty()) return ToolOutput::error(file_messages::notFoundIn(shown));
  // Without replace_all the search stopped at two, enough to prove the text is not unique. The
  // full search runs only to give the message its true count, say 5.
  if (found.size() >= 2 && !replaceAll) {
    const std::size_t all = canonical_find::occurrences(*bytes, *oldString).size();
    return ToolOutput::error(file_messages::notUnique(shown, all));
  }

  // Relies on the ranges being in order and not overlapping. With "a" replaced by "xy" in "a b a",
  // the ranges [0, 1) and [4, 5) give "xy", " b ", "xy". Inserted text is not searched again, so a
  // new_string containing old_string is replaced only once.
  std::string updated;
  updated.reserve(bytes->size());
  std::size_t kept = 0;
  for (const auto& [begin, end] : found) {
    updated.append(*bytes, kept, begin - kept);
    updated += *newString;
    kept = end;
  }
  updated.append(*bytes, kept, std::string::npos);

  if (auto written = safe_write::write(updated, path, context.writeTarget, false); !written) {
    return ToolOutput::error(file_messages::cannotWrite(shown, written.error().describe()));
  }
  const auto line = 1 + std::count(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(found.front().first), '\n');
  return ToolOutput{file_messages::edited(shown, found.size(), line), false, {}};
}

}  // namespace quv
