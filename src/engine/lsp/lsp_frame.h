// The language-server protocol's base framing: a header block ending in CR LF CR LF, whose
// "Content-Length" gives the byte count of the JSON body that follows.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/json/json_value.h"

namespace quv {

// Bytes received from a server and not yet taken as frames. It remembers how far the search for the
// header's end has got, and once a frame's header is read, its body gathers in a string of its own; so a
// large body arriving in small pieces is read in linear time. Frames are handed out as views into the
// buffer, and taken frames are dropped lazily from the front.
class LSPReceiveBuffer {
 public:
  void append(std::string_view bytes);
  // The bytes not yet taken, as they arrived (a copy, for inspection).
  std::string pending() const;
  std::size_t size() const {
    return header_.size() + (bodyTaken_ ? 0 : body_.size()) + data_.size() - start_;
  }
  bool empty() const { return size() == 0; }

 private:
  friend struct LSPFrameReader;
  void compact();

  std::string data_;          // bytes after the frame under way
  std::size_t start_ = 0;     // the first byte of data_ not yet taken
  std::size_t searched_ = 0;  // bytes after start_ known to hold no complete separator
  // The frame under way once its header has been read: the header with its separator, the body so far and
  // the body's length.
  bool inBody_ = false;
  std::string header_;
  std::string body_;
  std::size_t length_ = 0;
  bool bodyTaken_ = false;  // body_ was handed out whole and goes at the next call
};

namespace lsp_frame {

inline constexpr std::size_t maxHeaderBytes = 65'536;
inline constexpr std::size_t maxBodyBytes = 67'108'864;

// Why the stream cannot be read on: "lsp: header too long", "lsp: malformed header \"<line>\"",
// "lsp: bad Content-Length \"<value>\"", "lsp: missing Content-Length header", "lsp: message too large".
struct Malformed {
  std::string description;
  const std::string& describe() const { return description; }
  bool operator==(const Malformed&) const = default;
};

// One whole frame: "Content-Length: <n>\r\n\r\n" and the message's canonical JSON text.
std::string encode(const JSONValue& message);

// The body of the first complete frame, taken off the front of the buffer; nothing while the frame is
// incomplete. The body is a view into the buffer, valid until the buffer's next `append` or `next`. On
// failure the buffer's bytes are left as they were.
std::expected<std::optional<std::string_view>, Malformed> next(LSPReceiveBuffer& buffer);

}  // namespace lsp_frame
}  // namespace quv
