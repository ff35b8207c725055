// The language-server protocol's base framing: a header block ending in CR LF CR LF, whose
// "Content-Length" gives the byte count of the JSON body that follows.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/json/json_value.h"

namespace quv {

class LSPReceiveBuffer;

namespace lsp_frame {

inline constexpr std::size_t maxHeaderBytes = 65'536;
inline constexpr std::size_t maxBodyBytes = 67'108'864;
// Ends the header block.
inline constexpr std::string_view separator = "\r\n\r\n";

// Why the stream cannot be read on: "lsp: header too long", "lsp: malformed header \"<line>\"",
// "lsp: bad Content-Length \"<value>\"", "lsp: missing Content-Length header", "lsp: message too large".
struct Malformed {
  std::string description;
  const std::string& describe() const { return description; }
  bool operator==(const Malformed&) const = default;
};

inline std::expected<std::optional<std::string_view>, Malformed> next(LSPReceiveBuffer& buffer);

}  // namespace lsp_frame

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
  friend std::expected<std::optional<std::string_view>, lsp_frame::Malformed> lsp_frame::next(LSPReceiveBuffer& buffer);
  void compact();
  // Takes the first frame into `body` when it is whole at the front of data_ and its header is the plain
  // one; otherwise false, and the buffer is left as it was.
  bool takePlainFrame(std::string_view& body);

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

// One whole frame: "Content-Length: <n>\r\n\r\n" and the message's canonical JSON text.
std::string encode(const JSONValue& message);

// Everything `next` does not take at once: other headers, frames not yet whole, bodies gathered apart, failures.
std::expected<std::optional<std::string_view>, Malformed> nextGeneral(LSPReceiveBuffer& buffer);

// The body of the first complete frame, taken off the front of the buffer; nothing while the frame is
// incomplete. The body is a view into the buffer, valid until the buffer's next `append` or `next`. On
// failure the buffer's bytes are left as they were.
[[gnu::always_inline]] inline std::expected<std::optional<std::string_view>, Malformed> next(
    LSPReceiveBuffer& buffer) {
  // What nearly every call finds is taken here, inline; the rest goes out of line. The body comes back
  // through a plain view rather than an optional, which the compiler would copy through memory.
  std::string_view body;
  if (buffer.takePlainFrame(body)) return std::optional<std::string_view>(std::in_place, body);
  return nextGeneral(buffer);
}

}  // namespace lsp_frame

namespace lsp_frame::detail {

// The header almost every server writes, "Content-Length: <digits>" alone, at the front of `pending`: where
// its separator starts and the length it gives, or nothing for any other header, which the general reading
// then takes. Up to 9 digits, which cannot overflow; a header it takes reads the same in the general reading.
[[gnu::always_inline]] inline std::optional<std::pair<std::size_t, std::size_t>> plainHeader(
    std::string_view pending) {
  constexpr std::string_view name = "Content-Length: ";
  if (!pending.starts_with(name)) return std::nullopt;
  std::size_t at = name.size();
  std::size_t length = 0;
  if (pending.size() >= at + 8) {
    // Eight bytes at once: the digits are those before the first byte that is not one.
    std::uint64_t word;
    std::memcpy(&word, pending.data() + at, 8);
    const std::uint64_t notDigit =
        ((word - 0x3030303030303030ull) | (word + 0x4646464646464646ull)) & 0x8080808080808080ull;
    const std::size_t digits = notDigit ? static_cast<std::size_t>(std::countr_zero(notDigit)) / 8 : 8;
    for (std::size_t i = 0; i < digits; ++i) {
      length = length * 10 + static_cast<unsigned char>(pending[at + i]) - '0';
    }
    at += digits;
  } else {
    const std::size_t end = std::min(pending.size(), at + 9);
    for (; at < end && pending[at] >= '0' && pending[at] <= '9'; ++at) {
      length = length * 10 + static_cast<unsigned char>(pending[at]) - '0';
    }
  }
  if (at == name.size() || pending.substr(at, separator.size()) != separator) return std::nullopt;
  if (length > maxBodyBytes) return std::nullopt;
  return std::pair{at, length};
}

}  // namespace lsp_frame::detail

[[gnu::always_inline]] inline bool LSPReceiveBuffer::takePlainFrame(std::string_view& body) {
  if (bodyTaken_ || inBody_) return false;
  const std::string_view pending(data_.data() + start_, data_.size() - start_);
  const auto plain = lsp_frame::detail::plainHeader(pending);
  if (!plain) return false;
  const std::size_t headerBytes = plain->first + lsp_frame::separator.size();
  const std::size_t length = plain->second;
  if (pending.size() - headerBytes < length) return false;
  start_ += headerBytes + length;
  searched_ = 0;
  body = std::string_view(pending.data() + headerBytes, length);
  return true;
}

}  // namespace quv
