#include "engine/tools/grep_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

#include "engine/base/regex.h"
#include "engine/base/text.h"
#include "engine/tools/folder_walk.h"
#include "engine/tools/grep_literal.h"
#include "engine/tools/regular_file.h"
#include "engine/tools/search_messages.h"
#include "engine/tools/tool_fields.h"

namespace quv {

namespace {

enum class Mode { content, filesWithMatches, count };

using tool_fields::property;

const std::string* nonEmptyString(const JSONValue& input, std::string_view key) {
  const JSONValue* member = input.find(key);
  const std::string* text = member ? member->asString() : nullptr;
  return text && !text->empty() ? text : nullptr;
}

std::optional<bool> flag(const JSONValue& input, std::string_view key) {
  const JSONValue* member = input.find(key);
  const bool* value = member ? member->asBool() : nullptr;
  return value ? std::optional<bool>(*value) : std::nullopt;
}

std::string printable(std::string_view path) {
  return text::isValidUTF8(path) ? std::string(path) : text::repairUTF8(path);
}

// Searches one file's text after another with one compiled pattern and builds their entries.
class Searcher {
 public:
  Searcher(std::shared_ptr<const Regex> regex, Mode mode, bool numbers, std::chrono::milliseconds limit,
           std::stop_token stop)
      : matcher_(regex, RegexLimits{limit, stop}),
        literal_(grep_literal::of(regex->pattern(), regex->options().caseInsensitive)),
        mode_(mode),
        numbers_(numbers) {}

  // The entry of one file, or nothing when no line matches; an error text when the pattern failed.
  std::expected<std::optional<std::string>, std::string> entry(std::string_view text, std::string_view label) {
    label_ = label;
    matches_ = 0;
    lines_.clear();
    auto scanned = literal_.text.empty() ? scanAll(text) : scanCandidates(text);
    if (!scanned) return std::unexpected(scanned.error());
    if (matches_ == 0) return std::nullopt;

    std::string out = printable(label);
    switch (mode_) {
      case Mode::filesWithMatches:
        break;
      case Mode::count:
        out += ':';
        out += std::to_string(matches_);
        break;
      case Mode::content:
        out += ':';
        out += lines_;
        break;
    }
    return out;
  }

 private:
  // Every line, in order.
  std::expected<void, std::string> scanAll(std::string_view text) {
    std::size_t number = 1;
    for (std::size_t start = 0; start < text.size(); ++number) {
      const void* newline = std::memchr(text.data() + start, '\n', text.size() - start);
      const std::size_t end = newline ? static_cast<const char*>(newline) - text.data() : text.size();
      auto done = line(text, start, end, number);
      if (!done) return std::unexpected(done.error());
      if (*done) return {};
      start = end + 1;
    }
    return {};
  }

  // Only the lines that hold the literal every match needs.
  std::expected<void, std::string> scanCandidates(std::string_view text) {
    const std::string& needle = literal_.text;
    std::size_t number = 1, counted = 0;
    for (std::size_t from = 0; from < text.size();) {
      const void* hit = ::memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
      if (!hit) break;
      const std::size_t at = static_cast<const char*>(hit) - text.data();
      const void* before = ::memrchr(text.data() + from, '\n', at - from);
      const std::size_t start = before ? static_cast<const char*>(before) - text.data() + 1 : from;
      const void* after = std::memchr(text.data() + at, '\n', text.size() - at);
      const std::size_t end = after ? static_cast<const char*>(after) - text.data() : text.size();
      number += static_cast<std::size_t>(std::count(text.data() + counted, text.data() + start, '\n'));
      counted = start;
      auto done = line(text, start, end, number);
      if (!done) return std::unexpected(done.error());
      if (*done) return {};
      from = end + 1;
    }
    return {};
  }

  // Tests one line; true when the file needs no further search.
  std::expected<bool, std::string> line(std::string_view text, std::size_t start, std::size_t end, std::size_t number) {
    std::string_view body = text.substr(start, end - start);
    if (end < text.size() && !body.empty() && body.back() == '\r') body.remove_suffix(1);
    bool matched = literal_.whole;
    if (!matched) {
      auto found = matcher_.search(body);
      if (!found) {
        switch (found.error().kind) {
          case RegexError::Kind::cancelled:
            return std::unexpected(std::string(search_messages::cancelled));
          case RegexError::Kind::timeLimit:
            return std::unexpected(search_messages::patternTimedOut(printable(label_)));
          default:
            return std::unexpected(search_messages::patternFailed(printable(label_), found.error().describe()));
        }
      }
      matched = found->has_value();
    }
    if (!matched) return false;
    ++matches_;
    if (mode_ == Mode::filesWithMatches) return true;
    if (mode_ == Mode::content) {
      lines_ += "\n  ";
      if (numbers_) {
        lines_ += std::to_string(number);
        lines_ += ": ";
      }
      lines_ += body;
    }
    return false;
  }

  RegexMatcher matcher_;
  grep_literal::Required literal_;
  Mode mode_;
  bool numbers_;
  std::string_view label_;
  std::size_t matches_ = 0;
  std::string lines_;
};

}  // namespace

ToolSpec GrepTool::spec() const {
  return ToolSpec{
      "Grep",
      "Search file contents with a regular expression (ICU syntax). Skips hidden folders, binary files and files "
      "over 1 MiB. output_mode: content (default, matching lines with numbers under each file), "
      "files_with_matches, or count.",
      JSONObject{
          {"type", "object"},
          {"properties",
           JSONObject{
               {"pattern", property("string", "Regular expression to search for")},
               {"path", property("string", "File or folder to search (default: the working folder)")},
               {"glob", property("string", "Only files whose path matches this pattern, e.g. *.vorn")},
               {"i", property("boolean", "Case-insensitive")},
               {"output_mode",
                JSONObject{{"type", "string"}, {"enum", JSONArray{"content", "files_with_matches", "count"}}}},
               {"n", property("boolean", "Line numbers in content mode (default true)")},
               {"head_limit", property("integer", "Most output entries (default 250, 0 = no limit)")},
           }},
          {"required", JSONArray{"pattern"}}}};
}

bool GrepTool::readText(const std::string& path, std::string& text) {
  // Regular files only: a FIFO or a device in the tree must neither block the search nor be opened
  // (opening some devices acts on them). The test is repeated on the open file, which may have been
  // swapped in between.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (static_cast<std::uint64_t>(st.st_size) > maxFileBytes) return false;
  files::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file) return false;
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxFileBytes) return false;

  if (!regular_file::readUpTo(file.get(), static_cast<std::size_t>(st.st_size), text)) return false;
  if (std::memchr(text.data(), 0, std::min(text.size(), binaryProbeBytes))) return false;
  if (!text::isValidUTF8(text)) text = text::repairUTF8(text);
  return true;
}

std::optional<std::vector<std::string>> GrepTool::lines(const std::string& path) {
  std::string text;
  if (!readText(path, text)) return std::nullopt;
  std::vector<std::string> out;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view body(text.data() + start, end - start);
    if (end < text.size() && !body.empty() && body.back() == '\r') body.remove_suffix(1);
    out.emplace_back(body);
    start = end + 1;
  }
  return out;
}

ToolOutput GrepTool::run(const JSONValue& input, const ToolContext& context, std::stop_token stop) {
  const std::string* pattern = nonEmptyString(input, "pattern");
  if (!pattern) return ToolOutput::error(std::string(search_messages::patternRequired));
  const bool caseInsensitive = flag(input, "i").value_or(false);

  auto regex = Regex::compile(*pattern, RegexOptions{.caseInsensitive = caseInsensitive});
  if (!regex) return ToolOutput::error(search_messages::badPattern(*pattern));

  Mode mode = Mode::content;
  if (const JSONValue* member = input.find("output_mode"); member && member->isString()) {
    const std::string& name = *member->asString();
    if (name == "files_with_matches") {
      mode = Mode::filesWithMatches;
    } else if (name == "count") {
      mode = Mode::count;
    } else if (name != "content") {
      return ToolOutput::error(search_messages::unknownMode(name));
    }
  }
  const bool numbers = flag(input, "n").value_or(true);
  std::int64_t headLimit = defaultHeadLimit;
  if (const JSONValue* member = input.find("head_limit")) headLimit = member->intValue().value_or(defaultHeadLimit);

  std::function<bool(std::string_view)> filter;
  if (const std::string* glob = nonEmptyString(input, "glob")) {
    std::string_view text = *glob;
    if (text.starts_with("./")) text.remove_prefix(2);
    filter = FileWalk::nameMatcher(text);
  }

  const std::string* pathText = nonEmptyString(input, "path");
  const std::string root = context.resolve(pathText ? std::string_view(*pathText) : std::string_view()).string();
  if (FileWalk::denied(context, root)) return ToolOutput::error(search_messages::readDenied(printable(root)));
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0) return ToolOutput::error(search_messages::notFound(printable(root)));

  Searcher searcher(*regex, mode, numbers, patternTimeLimit_, stop);
  std::vector<std::string> entries;
  std::optional<std::string> failure;
  bool truncated = false;
  std::string text;

  auto searchFile = [&](const std::string& path, std::string_view label) {
    if (!readText(path, text)) return;
    auto entry = searcher.entry(text, label);
    if (!entry) {
      failure = std::move(entry.error());
    } else if (*entry) {
      entries.push_back(std::move(**entry));
    }
  };

  if (S_ISDIR(st.st_mode)) {
    FileWalk::files(root, context, stop, [&](const std::string& path, const std::string& relative) {
      if (stop.stop_requested()) return false;
      if (filter && !filter(relative)) return true;
      if (headLimit > 0 && entries.size() >= static_cast<std::size_t>(headLimit)) {
        truncated = true;
        return false;
      }
      searchFile(path, relative);
      return !failure;
    });
  } else {
    searchFile(root, root);
  }

  if (stop.stop_requested()) return ToolOutput::error(std::string(search_messages::cancelled));
  if (failure) return ToolOutput::error(std::move(*failure));
  if (entries.empty()) return ToolOutput{std::string(search_messages::noMatches), false, {}};

  const std::string_view separator = mode == Mode::content ? "\n\n" : "\n";
  std::string out;
  for (const std::string& entry : entries) {
    if (!out.empty()) out += separator;
    out += entry;
  }
  if (truncated) out += "\n[truncated at " + std::to_string(headLimit) + " entries]";
  return ToolOutput{std::move(out), false, {}};
}

}  // namespace quv
