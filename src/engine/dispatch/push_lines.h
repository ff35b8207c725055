// The line cutter and the event reader of a push stream. The body is cut at LF only (one CR before it is
// dropped, a CR elsewhere stays, bad UTF-8 becomes U+FFFD, an unterminated last line is never given); a line
// longer than `maxLine` bytes is dropped whole, up to and including its line feed, so at most that much is
// ever held. The reader turns lines into server-sent events: "event:" names, "data:" lines joined by LF.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/net/line_stream.h"

namespace quv {

class PushLineCutter {
 public:
  static constexpr std::size_t maxLine = 65536;

  // Adds the lines that `bytes` completes to `lines`.
  void feed(std::string_view bytes, LineBatch& lines);

 private:
  void add(std::string_view line, LineBatch& lines) const;
  std::string pending_;     // the unfinished line
  bool discarding_ = false;  // inside a line already too long: everything up to its line feed goes
};

// One event of the stream, valid until the next line is read.
struct PushEvent {
  std::string_view name;
  std::string_view data;
};

class PushEventReader {
 public:
  // Reads one line; an empty line dispatches the event gathered so far (also an empty one) and starts a new one.
  // Kept here so that a caller's loop over lines pays no call for the lines that end an event.
  std::optional<PushEvent> line(std::string_view line) {
    if (line.empty()) {
      const PushEvent event{{name_.data(), nameSize_}, {data_.data(), dataSize_}};
      // The next event starts from nothing; the bytes handed out stay until a line writes over them.
      nameSize_ = 0;
      dataSize_ = 0;
      return event;
    }
    field(line);
    return std::nullopt;
  }

 private:
  // A line that is not empty: a comment, a field the reader keeps ("event", "data") or one it ignores.
  void field(std::string_view line);
  // The fields' slow writers: the data when the room must grow first, the name when it must grow or be
  // trimmed of Unicode's white space.
  [[gnu::noinline]] void addDataInNewRoom(std::string_view data);
  [[gnu::noinline]] void setNameSlowly(std::string_view name);

  // The room the fields are written into, used up to the sizes below: it only grows, and a field costs the
  // strings no bookkeeping of their own.
  std::string name_;
  std::string data_;
  std::size_t nameSize_ = 0;
  std::size_t dataSize_ = 0;
};

}  // namespace quv
