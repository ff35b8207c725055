// EditDiff: the small line diff the chat shows for an "Edit" or "Write" call instead of its raw input. The
// two texts of an edit are compared by their common head and tail only, with everything between them one
// replaced block, so the cost is linear; the characters that changed inside a replaced line are marked.
// Offsets count user-perceived characters. A CR LF pair is one line break and its CR is no part of the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/transcript/chat_item.h"
#include "engine/json/json_value.h"

namespace quv {

struct EditDiff {
  enum class Kind { context, removed, added };

  // Half-open character offsets.
  struct Range {
    std::size_t lower = 0;
    std::size_t upper = 0;
    friend bool operator==(const Range&, const Range&) = default;
  };

  struct Line {
    Kind kind = Kind::context;
    std::string text;
    // In the file: the old side for context and removed lines, the new side for added lines.
    std::optional<std::int64_t> number;
    // The characters that differ from the paired line.
    std::optional<Range> changed;
    friend bool operator==(const Line&, const Line&) = default;
  };

  static constexpr std::size_t maxLines = 20;
  static constexpr std::size_t context = 2;

  std::vector<Line> lines;  // at most maxLines
  std::size_t more = 0;     // lines of the full diff left out after the first maxLines
  std::int64_t added = 0;
  std::int64_t removed = 0;

  // The diff of an "Edit" (numbered when the output says where the old text began) or a "Write" call.
  static std::optional<EditDiff> make(std::string_view tool, const JSONValue& input,
                                      const std::optional<std::string>& output);
  static std::optional<EditDiff> make(const ToolCard& card);
  // The same with at most `limit` lines kept (SIZE_MAX: the whole diff, as an approval shows it).
  static std::optional<EditDiff> make(std::string_view tool, const JSONValue& input,
                                      const std::optional<std::string>& output, std::size_t limit);
  // "src/a.txt +2 −1" for an edit, "src/a.txt +30" for a write.
  static std::optional<std::string> label(std::string_view tool, const JSONValue& input,
                                          const std::optional<std::string>& cwd);
  static std::optional<std::string> label(const ToolCard& card, const std::optional<std::string>& cwd);
  static EditDiff edit(std::string_view oldText, std::string_view newText, std::optional<std::int64_t> at,
                       std::size_t limit = maxLines);
  // The lines of a text without its trailing line breaks.
  static std::vector<std::string> split(std::string_view text);
  // The line number an Edit tool's output reports (its first line ends in " at line <n>").
  static std::optional<std::int64_t> lineOf(std::string_view output);
  // The changed characters of each removed line and the added line paired with it (runs of equal length).
  static std::map<std::size_t, Range> pairedChanges(const std::vector<Line>& lines);
  static EditDiff capped(std::vector<Line> lines, std::optional<std::int64_t> first, std::int64_t added,
                         std::int64_t removed, std::size_t limit = maxLines);
  // The path relative to `cwd` when inside it; longer than 60 characters, "…" and its tail from a "/".
  static std::string shortPath(std::string_view path, const std::optional<std::string>& cwd);

  friend bool operator==(const EditDiff&, const EditDiff&) = default;
};

}  // namespace quv
