/*
 * Turns a glob pattern and an optional folder into a newline-separated list of matching relative
 * paths. Input is checked first, and each failed check returns its own error before the walk
 * starts. The walk then hands each path to a callback that collects matches, and sorting and text
 * repair wait until it is over.
 */
#include "engine/tools/glob_tool.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/text.h"
#include "engine/tools/folder_walk.h"
#include "engine/tools/search_messages.h"
#include "engine/tools/tool_fields.h"

namespace quv {

namespace {

using tool_fields::property;

bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string_view withoutDotSlash(std::string_view pattern) {
  if (pattern.starts_with("./")) pattern.remove_prefix(2);
  return pattern;
}

}  // namespace

ToolSpec GlobTool::spec() const {
  return ToolSpec{
      "Glob",
      "Find files by name pattern (* within a name, ** across folders, e.g. **/*.vorn or src/**/*.ts). Hidden "
      "folders are skipped. Returns paths relative to the search folder, sorted.",
      JSONObject{{"type", "object"},
                 {"properties",
                  JSONObject{{"pattern", property("string", "Glob pattern, e.g. **/*.vorn")},
                             {"path", property("string", "Folder to search (default: the working folder)")}}},
                 {"required", JSONArray{"pattern"}}}};
}

ToolOutput GlobTool::run(const JSONValue& input, const ToolContext& context, std::stop_token stop) {
  const std::string* pattern = nullptr;
  if (const JSONValue* member = input.find("pattern")) pattern = member->asString();
  if (!pattern || pattern->empty()) return ToolOutput::error(std::string(search_messages::patternRequired));

  const JSONValue* pathMember = input.find("path");
  const std::string* pathText = pathMember ? pathMember->asString() : nullptr;
  // A path that is absent, not a string or empty resolves as "".
  const std::string folder =
      (pathText && !pathText->empty() ? context.resolve(*pathText) : context.resolve("")).string();

  if (!isFolder(folder)) return ToolOutput::error(search_messages::notAFolder(text::repairUTF8(folder)));
  if (file_walk::denied(context, folder)) return ToolOutput::error(search_messages::readDenied(text::repairUTF8(folder)));

  const auto matches = file_walk::nameMatcher(withoutDotSlash(*pattern));
  std::vector<std::string> found;
  // The callback returns false once the 1000th match is stored, so sorting later orders the
  // matches met first, not the first 1000 by name.
  file_walk::files(folder, context, stop, [&](const std::string&, std::string_view relative, bool) {
    if (matches(relative)) found.emplace_back(relative);
    return found.size() < maxResults;
  });

  // Tested before the empty check, so a cancelled search reports neither a partial list nor "no
  // matches".
  if (stop.stop_requested()) return ToolOutput::error(std::string(search_messages::cancelled));
  if (found.empty()) return ToolOutput{std::string(search_messages::noMatches), false, {}};

  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) { return file_walk::nameLess(a, b); });
  std::string out;
  for (const std::string& path : found) {
    if (!out.empty()) out += '\n';
    // Repair touches only the output; matching and sorting have used the names' original bytes.
    out += text::isValidUTF8(path) ? path : text::repairUTF8(path);
  }
  if (found.size() >= maxResults) out += "\n[results truncated at " + std::to_string(maxResults) + "]";
  return ToolOutput{std::move(out), false, {}};
}

}  // namespace quv
