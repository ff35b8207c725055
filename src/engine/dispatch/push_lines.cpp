#include "engine/dispatch/push_lines.h"

#include <algorithm>
#include <cstring>

#include "engine/base/text.h"
#include "engine/dispatch/push_line_copies.h"
#include "engine/dispatch/push_whole_lines.h"
#include "engine/net/line_splitter.h"

namespace quv {

namespace {

using push::copyLine;

const char* findLF(std::string_view bytes, std::size_t from) {
  return static_cast<const char*>(std::memchr(bytes.data() + from, '\n', bytes.size() - from));
}

bool asciiBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

bool nonASCII(char c) { return static_cast<unsigned char>(c) >= 0x80; }

bool printableASCII(char c) { return static_cast<unsigned char>(c - 0x21) < 0x5E; }

// The common form of an event name: one space before a name that starts and ends with a printable ASCII
// character, so nothing else to trim.
bool plainName(std::string_view value) {
  return value.size() >= 2 && value.front() == ' ' && printableASCII(value[1]) && printableASCII(value.back());
}

// ASCII blanks trimmed at both ends; the rest of Unicode's white space is left to the caller.
std::string_view asciiTrimmed(std::string_view name) {
  while (!name.empty() && asciiBlank(name.front())) name.remove_prefix(1);
  while (!name.empty() && asciiBlank(name.back())) name.remove_suffix(1);
  return name;
}

// Writes `data` into `room` after the `size` bytes there, joined to them by a LF when there are any; the room
// is there.
[[gnu::always_inline]] inline void addData(std::string& room, std::size_t& size, std::string_view data) {
  const std::size_t joint = size == 0 ? 0 : 1;
  char* out = room.data() + size;
  *out = '\n';  // the data writes over it where it needs no joint; the room has a byte more either way
  copyLine(out + joint, data.data(), data.size());
  size += joint + data.size();
}

// Writes `name` over what `room` holds; the room is there.
[[gnu::always_inline]] inline void setName(std::string& room, std::size_t& size, std::string_view name) {
  copyLine(room.data(), name.data(), name.size());
  size = name.size();
}

// Makes `room` at least `size` bytes long, keeping what it holds.
void growRoom(std::string& room, std::size_t size) { room.resize(std::max(size, 2 * room.size())); }

}  // namespace

void PushLineCutter::add(std::string_view line, LineBatch& lines) const {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() <= maxLine) lines.add(line);
}

void PushLineCutter::feed(std::string_view bytes, LineBatch& lines) {
  const std::size_t first = lines.size();
  // Whether the lines added are all ASCII, and so need no repair; found on the way.
  bool ascii = true;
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
      ascii = std::ranges::all_of(pending_, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      add(pending_, lines);
      pending_.clear();
    }
    start = end + 1;
  }
  // The lines whole inside this piece are written straight into the batch: they need no more room than the
  // bytes they come from, and the room is not filled first.
  std::string& out = lines.bytes;
  const std::size_t base = out.size();
  out.resize_and_overwrite(base + (bytes.size() - start), [&](char* room, std::size_t) {
    const push::WholeLines whole = push::cutWholeLines(bytes, start, room, base, lines.ends);
    start = whole.from;
    ascii = ascii && whole.ascii;
    return whole.used;
  });
  if (start < bytes.size()) {
    const std::string_view rest = bytes.substr(start);
    if (rest.size() > maxLine + 1) {
      discarding_ = true;
    } else {
      pending_.assign(rest);
    }
  }
  if (!ascii) net::repairUTF8Lines(lines, first);
}

// The fields are copied without a call. What needs one (more room, Unicode white space at a name's ends) is
// left to the functions below, reached by a jump at the end, so the common path saves no registers.
void PushEventReader::field(std::string_view line) {
  if (line.starts_with("data:")) {
    std::string_view data = line.substr(5);
    if (!data.empty() && data.front() == ' ') data.remove_prefix(1);
    if (dataSize_ + 1 + data.size() > data_.size()) [[unlikely]] return addDataInNewRoom(data);
    addData(data_, dataSize_, data);
  } else if (line.starts_with("event:")) {
    const std::string_view value = line.substr(6);
    if (plainName(value) && value.size() - 1 <= name_.size()) [[likely]] {
      return setName(name_, nameSize_, value.substr(1));
    }
    const std::string_view name = asciiTrimmed(value);
    if (name.size() > name_.size() || (!name.empty() && (nonASCII(name.front()) || nonASCII(name.back())))) {
      return setNameSlowly(name);
    }
    setName(name_, nameSize_, name);
  }
}

void PushEventReader::addDataInNewRoom(std::string_view data) {
  growRoom(data_, dataSize_ + 1 + data.size());
  addData(data_, dataSize_, data);
}

void PushEventReader::setNameSlowly(std::string_view name) {
  if (!name.empty() && (nonASCII(name.front()) || nonASCII(name.back()))) {
    name = text::trim(name, text::TrimSet::whitespacesAndNewlines);
  }
  if (name.size() > name_.size()) growRoom(name_, name.size());
  setName(name_, nameSize_, name);
}

}  // namespace quv
