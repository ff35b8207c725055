// FrameReader: the Content-Length framing of the Copilot CLI's JSON-RPC channel. Each message is a header block
// ("Content-Length: <n>", further lines allowed when reading) ended by CR LF CR LF, then exactly n bytes of body.
// A header without a usable length is dropped with its separator and reading goes on after it; an incomplete frame
// waits for more bytes. Consumed bytes are skipped by an offset and compacted away only once they are the larger
// part of the buffer, the search for a separator resumes where it stopped, and a body that arrives in pieces is
// gathered apart, so many small frames in one chunk and one large frame in many chunks both take linear time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_value.h"

namespace quv {

class FrameReader {
 public:
  // Takes the next chunk of output; gives the bodies of every frame now complete, in order.
  std::vector<std::string> feed(std::string_view chunk);
  // The message's compact JSON text (keys sorted, slashes as they are) under its Content-Length header.
  static std::string frame(const JSONValue& message);
  // The length a header block gives (the last Content-Length line decides); nothing when it gives none above 0.
  static std::optional<std::int64_t> length(std::string_view header);

  // Bytes received and not yet part of a complete frame.
  std::size_t buffered() const { return buffer_.size() - start_ + (inBody_ ? header_ + body_.size() : 0); }

 private:
  std::string buffer_;
  std::size_t start_ = 0;     // the first byte not consumed
  std::size_t searched_ = 0;  // bytes after start_ known to hold no separator
  // The frame whose header has been read and whose body is still arriving: it gathers in a string of its own,
  // which becomes the body without another copy.
  bool inBody_ = false;
  std::size_t header_ = 0;  // its header's bytes, separator included
  std::size_t bodyLength_ = 0;
  std::string body_;
};

}  // namespace quv
