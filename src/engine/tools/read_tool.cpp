/*
 * Answers a read call by checking the path, working out an inclusive window of lines, and sending
 * image names to image_prep while other files are streamed as text. The text path goes through the
 * file in chunks: lines inside the window are gathered by NumberedText, and the rest are only
 * counted, so the closing notes can give the file's total. Once reading ends, cancellation, binary
 * content and read errors are dealt with before the line counts are used.
 */
#include "engine/tools/read_tool.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "engine/base/text.h"
#include "engine/tools/file_messages.h"
#include "engine/tools/image_prep.h"
#include "engine/tools/path_schema.h"
#include "engine/tools/regular_file.h"
#include "engine/tools/tool_fields.h"

namespace quv {

namespace {

using tool_fields::property;

std::int64_t windowValue(const JSONValue& input, std::string_view key, std::int64_t fallback) {
  const JSONValue* member = input.find(key);
  if (!member || !member->isNumber()) return fallback;
  auto value = member->intValue();
  return value ? std::max<std::int64_t>(*value, 1) : fallback;
}

// The numbered lines of the window, kept only up to a little past the character cut, so that a window
// over a huge file holds no more than that in memory.
class NumberedText {
 public:
  explicit NumberedText(std::size_t maxCharacters) : max_(maxCharacters) {}

  // Stays true once set; from then on startLine() and append() do nothing.
  bool full() const { return cut_; }

  void startLine(std::int64_t number) {
    if (cut_) return;
    if (lines_++ > 0) raw_ += '\n';
    raw_ += fmt::format("{:>6}\t", number);
  }

  void append(std::string_view bytes) {
    if (cut_) return;
    raw_.append(bytes);
    if (raw_.size() >= nextCheck_) check();
  }

  // The text, and whether it had more characters than the cut.
  std::pair<std::string, bool> finish() {
    // The result is moved out, so this is to be called once, after the last append().
    if (cut_) return {std::move(text_), true};
    std::string text = text::repairUTF8(raw_);
    // Text of exactly max_ characters is complete; only one more makes it cut.
    if (text::graphemeCount(text) <= max_) return {std::move(text), false};
    text.resize(text::graphemePrefix(text, max_).size());
    return {std::move(text), true};
  }

 private:
  // Once two characters beyond the cut have begun, the kept characters can no longer change.
  void check() {
    // Doubling the threshold keeps the repeated counting in proportion to the text: after a check
    // at 256 KiB the next waits for 512 KiB.
    nextCheck_ = raw_.size() * 2;
    // A chunk can end inside a UTF-8 sequence. The unfinished tail is left out here, as repairing
    // it now would damage a character whose remaining bytes are still to come.
    std::string settled = text::repairUTF8(std::string_view(raw_).substr(0, text::completeUTF8Prefix(raw_)));
    // The last character counted may still grow, for instance by a combining mark, hence the
    // margin. The byte limit covers text whose few characters have very many bytes, which the
    // count alone would let pile up.
    if (text::graphemeCount(settled) > max_ + 1 || raw_.size() > hardByteLimit) {
      settled.resize(text::graphemePrefix(settled, max_).size());
      text_ = std::move(settled);
      raw_.clear();
      raw_.shrink_to_fit();
      cut_ = true;
    }
  }

  static constexpr std::size_t hardByteLimit = 64u << 20;
  std::size_t max_;
  std::string raw_;
  std::string text_;
  std::size_t nextCheck_ = 256u << 10;
  std::int64_t lines_ = 0;
  bool cut_ = false;
};

}  // namespace

ToolSpec ReadTool::spec() const {
  return ToolSpec{
      "Read",
      "Read a text file. Returns lines prefixed with their line numbers. Use offset and limit for large files. An "
      "image file (png, jpg, gif, webp) is shown to you as an image.",
      pathSchema(JSONObject{{"offset", property("integer", "First line to read, starting at 1")},
                            {"limit", property("integer", "Number of lines to read")}},
                 {"file_path"})};
}

ToolOutput ReadTool::run(const JSONValue& input, const ToolContext& context, std::stop_token stop) {
  const JSONValue* pathMember = input.find("file_path");
  const std::string* pathText = pathMember ? pathMember->asString() : nullptr;
  if (!pathText || pathText->empty()) return ToolOutput::error(std::string(file_messages::filePathRequired));

  const std::int64_t offset = windowValue(input, "offset", 1);
  const std::int64_t limit = windowValue(input, "limit", defaultLimit);
  // The last line of the window, inclusive: offset 11 with limit 10 ends at 20. A sum past the
  // 64-bit range is held at the maximum, and the comparison is arranged so that it cannot overflow
  // itself.
  const std::int64_t end =
      limit - 1 > std::numeric_limits<std::int64_t>::max() - offset ? std::numeric_limits<std::int64_t>::max()
                                                                    : offset + (limit - 1);

  const std::filesystem::path path = context.resolve(*pathText);
  const std::string shown = text::repairUTF8(path.string());

  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return ToolOutput::error(file_messages::fileNotFound(shown));
  if (S_ISDIR(st.st_mode)) return ToolOutput::error(file_messages::isDirectoryNotFile(shown));

  // An image path goes to image preparation whatever is there, so its own refusal (a FIFO, a device, a file
  // that cannot be opened) is the answer.
  if (image_prep::isImagePath(path.string())) {
    auto prepared = image_prep::prepareFile(path);
    if (!prepared) return ToolOutput::error(prepared.error().message);
    ToolOutput output{file_messages::image(text::repairUTF8(path.filename().string()), prepared->width,
                                           prepared->height),
                      false,
                      {}};
    // Moved only after the width and height were read for the text above. Those are the sizes of
    // the prepared picture, which may be smaller than the file's.
    output.images.push_back(std::move(*prepared));
    return output;
  }

  auto file = regular_file::open(path);
  if (!file) return ToolOutput::error(file_messages::cannotRead(shown));

  NumberedText numbered(maxOutputChars);
  std::uint64_t probed = 0;
  bool binary = false;
  std::int64_t line = 1;  // the line the next byte belongs to
  // Lives outside the callback, so a line split over two chunks gets its number once.
  bool lineStarted = false;
  std::uint64_t bytes = 0;
  char lastByte = 0;

  const int rc = regular_file::forEachChunk(
      *file,
      [&](std::string_view chunk) {
        // A zero byte within the first 8000 bytes marks the file as binary and stops the reading.
        // `probed` carries the count across chunks, so small chunks are checked up to the same
        // point.
        if (probed < binaryProbe) {
          const std::size_t look = static_cast<std::size_t>(std::min<std::uint64_t>(binaryProbe - probed, chunk.size()));
          if (std::memchr(chunk.data(), 0, look)) {
            binary = true;
            return false;
          }
          probed += look;
        }
        bytes += chunk.size();
        // Needs a chunk of at least one byte.
        lastByte = chunk.back();
        std::size_t pos = 0;
        while (pos < chunk.size()) {
          const void* found = std::memchr(chunk.data() + pos, '\n', chunk.size() - pos);
          const std::size_t stopAt = found ? static_cast<const char*>(found) - chunk.data() : chunk.size();
          // Lines before the window match neither branch and are simply stepped over below. An
          // empty line still gets its number, since startLine() runs before the empty append().
          if (line >= offset && line <= end && !numbered.full()) {
            if (!lineStarted) numbered.startLine(line);
            lineStarted = true;
            numbered.append(chunk.substr(pos, stopAt - pos));
          } else if (line > end || numbered.full()) {
            // Past the window: only the lines are counted.
            line += std::count(chunk.begin() + static_cast<std::ptrdiff_t>(pos), chunk.end(), '\n');
            lineStarted = false;
            return true;
          }
          // No break in the rest of the chunk: the line goes on in the next one, so neither `line`
          // nor `lineStarted` changes.
          if (!found) break;
          ++line;
          lineStarted = false;
          pos = stopAt + 1;
        }
        return true;
      },
      stop);

  // In these three cases the counters may cover only part of the file, so they must not reach the
  // total below.
  if (stop.stop_requested()) return ToolOutput::error(std::string(file_messages::cancelled));
  if (binary) return ToolOutput::error(file_messages::looksBinary(shown));
  if (rc != 0) return ToolOutput::error(file_messages::cannotRead(shown));

  const std::int64_t total = line - 1 + (bytes > 0 && lastByte != '\n' ? 1 : 0);
  if (total == 0) return ToolOutput{std::string(file_messages::emptyFile), false, {}};
  if (offset > total) return ToolOutput::error(file_messages::pastEnd(offset, total));

  auto [text, cut] = numbered.finish();
  // The notes are added after the cut, so the output can run slightly past maxOutputChars. Both
  // may appear: the first when characters were dropped, the second when lines follow the window.
  if (cut) text += file_messages::truncatedAt(maxOutputChars);
  if (end < total) text += file_messages::showingLines(offset, std::min(end, total), total);
  return ToolOutput{std::move(text), false, {}};
}

}  // namespace quv
