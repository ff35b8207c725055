#include "engine/dispatch/push_lines.h"

#include <cstring>
#include <utility>

#include "engine/base/text.h"
#include "engine/net/line_splitter.h"

namespace quv {

namespace {

const char* findLF(std::string_view bytes, std::size_t from) {
  return static_cast<const char*>(std::memchr(bytes.data() + from, '\n', bytes.size() - from));
}

// White space trimmed at both ends: ASCII blanks at once, the rest of Unicode's only when a non-ASCII byte is
// left at an end.
std::string_view trimmedName(std::string_view name) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
  while (!name.empty() && blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && blank(name.back())) name.remove_suffix(1);
  if (!name.empty() && (static_cast<unsigned char>(name.front()) >= 0x80 || static_cast<unsigned char>(name.back()) >= 0x80)) {
    return text::trim(name, text::TrimSet::whitespacesAndNewlines);
  }
  return name;
}

}  // namespace

void PushLineCutter::add(std::string_view line, LineBatch& lines) const {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() <= maxLine) lines.add(line);
}

void PushLineCutter::feed(std::string_view bytes, LineBatch& lines) {
  const std::size_t first = lines.size();
  lines.bytes.reserve(lines.bytes.size() + pending_.size() + bytes.size());
  std::size_t start = 0;
  if (discarding_) {
    const char* lf = findLF(bytes, 0);
    if (!lf) return;
    start = static_cast<std::size_t>(lf - bytes.data()) + 1;
    discarding_ = false;
  }
  if (!pending_.empty()) {
    const char* lf = findLF(bytes, start);
    const std::size_t end = lf ? static_cast<std::size_t>(lf - bytes.data()) : bytes.size();
    // One byte more than a line may hold: the CR that goes with its line feed.
    if (pending_.size() + (end - start) > maxLine + 1) {
      pending_.clear();
      if (!lf) {
        discarding_ = true;
        return;
      }
    } else {
      pending_.append(bytes.substr(start, end - start));
      if (!lf) return;
      add(pending_, lines);
      pending_.clear();
    }
    start = end + 1;
  }
  while (start < bytes.size()) {
    const char* lf = findLF(bytes, start);
    if (!lf) break;
    const auto end = static_cast<std::size_t>(lf - bytes.data());
    add(bytes.substr(start, end - start), lines);
    start = end + 1;
  }
  if (start < bytes.size()) {
    const std::string_view rest = bytes.substr(start);
    if (rest.size() > maxLine + 1) {
      discarding_ = true;
    } else {
      pending_.assign(rest);
    }
  }
  net::repairUTF8Lines(lines, first);
}

std::optional<PushEvent> PushEventReader::line(std::string_view line) {
  if (dispatched_) {  // the event handed out last is read by now
    name_.clear();
    data_.clear();
    dispatched_ = false;
  }
  if (line.empty()) {
    dispatched_ = true;
    return PushEvent{name_, data_};
  }
  if (line.front() == ':') return std::nullopt;
  if (line.starts_with("event:")) {
    name_.assign(trimmedName(line.substr(6)));
  } else if (line.starts_with("data:")) {
    std::string_view data = line.substr(5);
    if (!data.empty() && data.front() == ' ') data.remove_prefix(1);
    if (!data_.empty()) data_ += '\n';
    data_.append(data);
  }
  return std::nullopt;
}

}  // namespace quv
