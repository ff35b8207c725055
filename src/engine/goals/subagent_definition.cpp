/*
 * Reads subagent definitions from Markdown files and merges them into one sorted list. `load`
 * picks the folders, `loadDir` reads the files of each, and `SubagentDefinition::parse` turns a
 * file's text into a definition. An error in one file travels up through all three and ends the
 * load, so a caller gets either the full list or the first error. `withBuiltin` is a separate step
 * that the caller applies to the result.
 */
#include "engine/goals/subagent_definition.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <system_error>

#include "engine/base/files.h"
#include "engine/base/text.h"

namespace quv::goals {
namespace {

// The closing marker includes the line feeds on both sides, so a final "---" without a line feed
// after it does not end the front matter.
constexpr std::string_view opening = "---\n";
constexpr std::string_view closing = "\n---\n";

std::string_view trimmed(std::string_view value) { return text::trim(value, text::TrimSet::spaceSeparators); }

// Names and file names compare by Unicode scalar values after canonical composition (UTF-8 bytes keep that
// order).
bool nameBefore(const std::string& a, const std::string& b) { return text::nfc(a) < text::nfc(b); }

// The sort is stable: definitions whose names are equal after composition keep their earlier
// order.
void sortByName(std::vector<SubagentDefinition>& definitions) {
  std::stable_sort(definitions.begin(), definitions.end(),
                   [](const SubagentDefinition& a, const SubagentDefinition& b) { return nameBefore(a.name, b.name); });
}

// An optional sign, then one or more ASCII digits, within the 64-bit range, not below 0 ("-0" is 0).
std::optional<std::int64_t> turnCount(std::string_view value) {
  // The sign is taken off by hand because `std::from_chars` does not accept a "+". The digit check
  // that follows then refuses a second sign, as in "+-5", and a sign standing alone.
  bool negative = false;
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
    negative = value.front() == '-';
    value.remove_prefix(1);
  }
  if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // The digits are already checked, so this catches numbers that are too large, such as
  // 9223372036854775808.
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  if (negative && number != 0) return std::nullopt;
  return number;
}

// Empty pieces are dropped, so "read, , grep" gives two tools. An empty value gives an empty list,
// which means every tool of the launch.
std::vector<std::string> toolList(std::string_view value) {
  std::vector<std::string> tools;
  while (true) {
    const std::size_t comma = value.find(',');
    const std::string_view piece = trimmed(value.substr(0, comma));
    if (!piece.empty()) tools.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return tools;
}

// Strips line feeds only; the indentation of the first line and spaces at the end of the last one
// are kept.
std::string_view bodyText(std::string_view body) {
  while (!body.empty() && body.front() == '\n') body.remove_prefix(1);
  while (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  return body;
}

}  // namespace

// Splits the text at the two markers, then reads the front matter line by line as "key: value".
// Unknown keys are ignored, and when a key is repeated the later line wins.
std::expected<SubagentDefinition, SubagentError> SubagentDefinition::parse(std::string_view raw,
                                                                           std::string_view fallbackName) {
  // Line ends are unified first because the markers and the line loop look only for "\n". The
  // views below point into this string, so it must outlive them; the result holds copies.
  const std::string source = text::withLineFeeds(raw);
  if (!std::string_view(source).starts_with(opening)) {
    return std::unexpected(SubagentError::malformed("missing frontmatter (file must start with ---)"));
  }
  const std::string_view rest = std::string_view(source).substr(opening.size());
  // The first closing marker counts, so later "---" lines stay part of the system prompt.
  const std::size_t end = rest.find(closing);
  if (end == std::string_view::npos) {
    return std::unexpected(SubagentError::malformed("unterminated frontmatter (want a closing --- line)"));
  }
  SubagentDefinition out;
  out.name = fallbackName;
  out.system = bodyText(rest.substr(end + closing.size()));
  std::string_view front = rest.substr(0, end);
  while (true) {
    const std::size_t lineEnd = front.find('\n');
    const std::string_view line = front.substr(0, lineEnd);
    // Only the first colon splits: "description: Use when: asked" has the value "Use when: asked".
    // A line without a colon is all key, with an empty value.
    const std::size_t colon = line.find(':');
    const std::string_view key = trimmed(line.substr(0, colon));
    const std::string_view value =
        colon == std::string_view::npos ? std::string_view() : trimmed(line.substr(colon + 1));
    if (key == "name") {
      // An empty name leaves the one already set, at first the fallback.
      if (!value.empty()) out.name = value;
    } else if (key == "description") {
      out.description = value;
    } else if (key == "tools") {
      out.tools = toolList(value);
    } else if (key == "maxTurns" && !value.empty()) {
      const auto turns = turnCount(value);
      if (!turns) {
        return std::unexpected(SubagentError::malformed("invalid maxTurns \"" + std::string(value) +
                                                        "\" (want a whole number of 0 or more; 0 = default)"));
      }
      out.maxTurns = *turns;
    }
    // The last line has no line feed after it, so the end is tested after the line has been
    // handled.
    if (lineEnd == std::string_view::npos) break;
    front.remove_prefix(lineEnd + 1);
  }
  // This also refuses a description that is present but empty.
  if (out.description.empty()) {
    return std::unexpected(SubagentError::malformed("missing required frontmatter key: description"));
  }
  return out;
}

namespace subagents {

const SubagentDefinition& builtin() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The values are given by position and must follow the field order of the struct; the
  // empty ones are the tools and the file.
  static const SubagentDefinition definition{
      std::string(builtinName),
      "General-purpose agent for searching code, researching questions and carrying out multi-step tasks on its "
      "own; several can run in parallel",
      {},
      "You are a general-purpose subagent working for the main agent. Do the task you are given with the tools you "
      "have, on your own, without asking questions. Read only what you need. When done, reply with a short, "
      "concrete summary of what you found or changed (files with line numbers, commands and their results); say "
      "plainly what you could not do or verify.",
      {},
      0};
  return definition;
}

// One unreadable or malformed ".md" file fails the whole folder; it is not skipped.
std::expected<std::vector<SubagentDefinition>, SubagentError> loadDir(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (!fs::exists(status)) return std::vector<SubagentDefinition>{};
  if (!fs::is_directory(status)) return std::unexpected(SubagentError::file(folder.string(), "not a folder"));
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  // An error during the iteration is reported, since the names gathered so far may be incomplete.
  if (error) return std::unexpected(SubagentError::file(folder.string(), error.message()));
  // Directory order is unspecified. Sorting fixes which file's error is reported first and, in
  // `load`, which of two equal names wins.
  std::sort(names.begin(), names.end(), nameBefore);

  std::vector<SubagentDefinition> out;
  for (const std::string& name : names) {
    if (!name.ends_with(".md")) continue;
    const fs::path path = folder / name;
    const fs::file_status entry = fs::status(path, error);  // follows links: a dangling one does not exist
    if (!fs::exists(entry) || fs::is_directory(entry)) continue;
    // The link's target is read, so that a FIFO or device is refused instead of blocking.
    const fs::path target = fs::canonical(path, error);
    // Starts out as an error, so a path that cannot be resolved ends in the same refusal as a
    // failed read.
    std::expected<std::string, files::FileError> content = std::unexpected(files::FileError{});
    if (!error) content = files::readRegularFile(target);
    if (!content || !text::isValidUTF8(*content)) {
      return std::unexpected(SubagentError::file(path.string(), "cannot read the file as UTF-8"));
    }
    // The fallback name is the file name without its last three characters: "tester.md" gives
    // "tester".
    auto definition = SubagentDefinition::parse(*content, std::string_view(name).substr(0, name.size() - 3));
    if (!definition) return std::unexpected(SubagentError::file(path.string(), definition.error().describe()));
    // Records the path inside the folder, not the target of a link.
    definition->file = path.string();
    out.push_back(std::move(*definition));
  }
  return out;
}

std::filesystem::path projectDir(const std::string& cwd) { return std::filesystem::path(cwd) / ".quv" / "agents"; }

std::expected<std::vector<SubagentDefinition>, SubagentError> load(const std::optional<std::filesystem::path>& userDir,
                                                                   const std::optional<std::string>& cwd,
                                                                   const TrustCheck& trust) {
  // The order matters: the project folder comes last, so its definitions replace the user's in the
  // map below.
  std::vector<std::filesystem::path> folders;
  if (userDir) folders.push_back(*userDir);
  if (cwd && (!trust || trust(*cwd))) folders.push_back(projectDir(*cwd));
  std::map<std::string, SubagentDefinition> kept;
  for (const auto& folder : folders) {
    auto loaded = loadDir(folder);
    if (!loaded) return std::unexpected(loaded.error());
    // The key is the composed form, so two spellings of the same accented name count as one.
    // Within one folder the later file wins. `std::move` is only a cast here; the definition is
    // moved inside the call, after the key has been made from its name.
    for (auto& definition : *loaded) kept.insert_or_assign(text::nfc(definition.name), std::move(definition));
  }
  std::vector<SubagentDefinition> out;
  for (auto& [name, definition] : kept) out.push_back(std::move(definition));
  sortByName(out);
  return out;
}

// Takes the list by value, so the caller's own list is unchanged unless it is moved in.
std::vector<SubagentDefinition> withBuiltin(std::vector<SubagentDefinition> definitions) {
  if (std::any_of(definitions.begin(), definitions.end(),
                  [](const SubagentDefinition& d) { return d.name == builtinName; })) {
    return definitions;
  }
  definitions.push_back(builtin());
  // Sorting again puts the built-in entry in its place by name: "alpha" and "zeta" end up on
  // either side of "general-purpose".
  sortByName(definitions);
  return definitions;
}

}  // namespace subagents
}  // namespace quv::goals
