/*
 * Checks the two string arguments, resolves the path through the context, refuses a directory and
 * hands the content to safe_write. The file's existence is noted before the write, since that is
 * what lets the answer tell a created file from a replaced one.
 */
#include "engine/tools/write_tool.h"

#include <sys/stat.h>

#include "engine/base/text.h"
#include "engine/tools/file_messages.h"
#include "engine/tools/path_schema.h"
#include "engine/tools/safe_write.h"

namespace quv {

ToolSpec WriteTool::spec() const {
  return ToolSpec{
      "Write",
      "Write a file, replacing it if it exists. Parent folders are created. Prefer Edit for changes to an existing "
      "file.",
      pathSchema(JSONObject{{"content", JSONObject{{"type", "string"}, {"description", "The full file content"}}}},
                 {"file_path", "content"})};
}

ToolOutput WriteTool::run(const JSONValue& input, const ToolContext& context, std::stop_token) {
  const JSONValue* pathMember = input.find("file_path");
  const std::string* pathText = pathMember ? pathMember->asString() : nullptr;
  // The path is checked before the content, so a call lacking both reports the path.
  if (!pathText || pathText->empty()) return ToolOutput::error(std::string(file_messages::filePathRequired));
  const JSONValue* contentMember = input.find("content");
  const std::string* content = contentMember ? contentMember->asString() : nullptr;
  // Only a missing or non-string content is refused; an empty string is valid and is written as an
  // empty file.
  if (!content) return ToolOutput::error(std::string(file_messages::contentRequired));

  const std::filesystem::path path = context.resolve(*pathText);
  // Used for messages only; the write itself takes the unrepaired path.
  const std::string shown = text::repairUTF8(path.string());
  struct stat st {};
  // stat follows symbolic links, so a link to a directory is refused like the directory itself. A
  // dangling link, or any other stat failure, counts as not existing.
  const bool existed = ::stat(path.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) return ToolOutput::error(file_messages::isDirectory(shown));

  if (auto written = safe_write::write(*content, path, context.writeTarget, true); !written) {
    return ToolOutput::error(file_messages::cannotWrite(shown, written.error().describe()));
  }
  return ToolOutput{file_messages::written(!existed, shown, content->size()), false, {}};
}

}  // namespace quv
