#include "engine/lsp/lsp_frame.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>

#include "engine/base/decimal_integer.h"
#include "engine/base/text.h"

namespace quv {

namespace {

lsp_frame::Malformed malformed(std::string_view what, std::string_view quoted) {
  // Header bytes are shown as UTF-8 with invalid sequences replaced.
  return lsp_frame::Malformed{"lsp: " + std::string(what) + " \"" + text::repairUTF8(quoted) + "\""};
}

}  // namespace

void LSPReceiveBuffer::compact() {
  // Drop the taken bytes once they are the larger part, so the buffer stays within twice what is pending.
  if (start_ > 0 && start_ >= data_.size() - start_) {
    data_.erase(0, start_);
    start_ = 0;
  }
}

void LSPReceiveBuffer::append(std::string_view bytes) {
  if (bodyTaken_) {
    std::string().swap(body_);
    bodyTaken_ = false;
  }
  if (inBody_) {
    const std::size_t n = std::min(bytes.size(), length_ - body_.size());
    body_.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    if (bytes.empty()) return;
  }
  compact();
  data_.append(bytes);
}

std::string LSPReceiveBuffer::pending() const {
  return header_ + (bodyTaken_ ? std::string() : body_) + std::string(std::string_view(data_).substr(start_));
}

struct LSPFrameReader {
  // The header block before the separator, checked; gives the body's length. Names and values are compared
  // as bytes: a header that is not UTF-8 can only be quoted in a failure, where it is repaired.
  static std::expected<std::size_t, lsp_frame::Malformed> contentLength(std::string_view header) {
    std::optional<std::string_view> value;
    while (true) {
      const std::size_t end = header.find("\r\n");
      const std::string_view line = header.substr(0, end);
      if (!line.empty()) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return std::unexpected(malformed("malformed header", line));
        if (text::trim(line.substr(0, colon), text::TrimSet::spacesAndTabs) == "Content-Length") {
          value = text::trim(line.substr(colon + 1), text::TrimSet::spacesAndTabs);
        }
      }
      if (end == std::string_view::npos) break;
      header.remove_prefix(end + 2);
    }
    if (!value) return std::unexpected(lsp_frame::Malformed{"lsp: missing Content-Length header"});
    // A decimal integer with an optional sign, 0 or more, within the 64-bit range.
    const std::optional<std::int64_t> length = decimalInteger(*value);
    if (!length || *length < 0) return std::unexpected(malformed("bad Content-Length", *value));
    if (static_cast<std::uint64_t>(*length) > lsp_frame::maxBodyBytes) {
      return std::unexpected(lsp_frame::Malformed{"lsp: message too large"});
    }
    return static_cast<std::size_t>(*length);
  }

  static std::expected<std::optional<std::string_view>, lsp_frame::Malformed> general(LSPReceiveBuffer& buffer) {
    if (buffer.bodyTaken_) {
      // The large body handed out last time: its memory goes now.
      std::string().swap(buffer.body_);
      buffer.bodyTaken_ = false;
    }
    if (!buffer.inBody_) {
      const std::string_view pending = std::string_view(buffer.data_).substr(buffer.start_);
      std::size_t at = 0;
      std::size_t length = 0;
      if (auto plain = lsp_frame::detail::plainHeader(pending)) {
        std::tie(at, length) = *plain;
      } else {
        // Resume the search a separator's length short of where it stopped, in case one straddles the edge.
        constexpr std::size_t overlap = lsp_frame::separator.size() - 1;
        const std::size_t from = buffer.searched_ > overlap ? buffer.searched_ - overlap : 0;
        at = pending.find(lsp_frame::separator, from);
        if (at == std::string_view::npos) {
          if (pending.size() > lsp_frame::maxHeaderBytes) {
            return std::unexpected(lsp_frame::Malformed{"lsp: header too long"});
          }
          buffer.searched_ = pending.size();
          return std::nullopt;
        }
        auto read = contentLength(pending.substr(0, at));
        if (!read) return std::unexpected(read.error());
        length = *read;
      }
      const std::size_t headerBytes = at + lsp_frame::separator.size();
      if (pending.size() - headerBytes >= length) {
        // The whole frame is here: its body stays where it is until the next call. The bytes it covers are
        // dropped later, by a compaction in `append`.
        const std::string_view body = pending.substr(headerBytes, length);
        buffer.start_ += headerBytes + length;
        buffer.searched_ = 0;
        return body;
      }
      const std::size_t available = std::min(length, pending.size() - headerBytes);
      buffer.header_.assign(pending.substr(0, headerBytes));
      buffer.body_.reserve(length);
      buffer.body_.assign(pending.substr(headerBytes, available));
      buffer.length_ = length;
      buffer.inBody_ = true;
      // Everything pending belongs to this frame.
      buffer.data_.clear();
      buffer.start_ = 0;
      buffer.searched_ = 0;
      return std::nullopt;
    }
    if (buffer.body_.size() < buffer.length_) return std::nullopt;
    buffer.inBody_ = false;
    buffer.header_.clear();
    buffer.length_ = 0;
    buffer.bodyTaken_ = true;
    return std::string_view(buffer.body_);
  }
};

namespace lsp_frame {

std::string encode(const JSONValue& message) {
  std::string body;
  if (!message.appendJSON(body)) body = "null";
  std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  frame += body;
  return frame;
}

std::expected<std::optional<std::string_view>, Malformed> nextGeneral(LSPReceiveBuffer& buffer) {
  return LSPFrameReader::general(buffer);
}

}  // namespace lsp_frame
}  // namespace quv
