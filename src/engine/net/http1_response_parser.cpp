/*
 * Parses an HTTP/1.x response piece by piece as a state machine: feed calls step until a phase
 * needs more bytes, fails or finishes. The head phase reads the status line and headers, then
 * chooseFraming picks how the body ends: at once, after a fixed length, by chunks or when the peer
 * closes. The phases share one view of the current bytes, a position in it and a mark of how far
 * it was searched. The outcome is stored, so later calls repeat it. Reaching the body limit with
 * more to come is not a failure but gives a truncated response.
 */
#include "engine/net/http1_response_parser.h"

#include <algorithm>

#include "engine/net/http_message.h"

namespace quv {

namespace {

// Counts the size and any extension after ";", but not the closing CR LF.
constexpr std::size_t maxChunkLine = 1024;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Every byte becomes the character of the same number, written as UTF-8.
std::string latin1ToUTF8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      // Two bytes are enough for 128 to 255: E9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

// A negative limit counts as zero; converted directly to an unsigned size it would become a huge
// one.
std::size_t nonNegative(std::int64_t limit) { return limit < 0 ? 0 : static_cast<std::size_t>(limit); }

// Empty pieces are passed on too: "a,,b" gives "a", "" and "b", and an empty text gives one empty
// piece. The callers decide what an empty piece means.
template <class F>
void forEachPiece(std::string_view text, char separator, F&& f) {
  for (;;) {
    auto at = text.find(separator);
    f(text.substr(0, at));
    if (at == std::string_view::npos) return;
    text.remove_prefix(at + 1);
  }
}

}  // namespace

const HTTP1ResponseParser::Limits HTTP1ResponseParser::Limits::standard{32'768, 100, 1'048'576};

std::optional<std::string> HTTP1ResponseParser::Response::value(std::string_view name) const {
  for (const auto& header : headers) {
    if (httpheaders::equalNames(header.name, name)) return header.value;
  }
  return std::nullopt;
}

HTTP1ResponseParser::HTTP1ResponseParser(Limits limits, bool isHeadResponse)
    : limits_(limits), isHeadResponse_(isHeadResponse) {}

std::expected<HTTP1ResponseParser::Progress, PinnedHTTPError> HTTP1ResponseParser::feed(std::string_view bytes) {
  if (result_) return Done{*result_};
  if (failure_) return std::unexpected(*failure_);
  // Without leftovers the bytes are worked on where they are; only what stays unconsumed is kept.
  const bool inPlace = buf_.empty();
  if (inPlace) {
    src_ = bytes;
  } else {
    buf_.append(bytes);
    // The view is taken after the append, which may move the buffer's storage.
    src_ = buf_;
  }
  while (phase_ != Phase::done) {
    auto moved = step();
    if (!moved) {
      failure_ = moved.error();
      return std::unexpected(*failure_);
    }
    if (!*moved) break;
  }
  // finishResponse has already cleared the buffer and positions, so nothing is left to save.
  if (result_) return Done{*result_};
  if (inPlace) {
    buf_.assign(src_.substr(pos_));
  } else {
    buf_.erase(0, pos_);
  }
  // The view may point into the caller's bytes, which need not outlive this call, so it is
  // dropped. scanned_ is kept: it counts from the first unconsumed byte, which is now the start of
  // buf_.
  src_ = {};
  pos_ = 0;
  return NeedMore{};
}

std::expected<HTTP1ResponseParser::Response, PinnedHTTPError> HTTP1ResponseParser::finish() {
  if (result_) return *result_;
  if (!failure_) {
    // Closing the connection is a valid end only for a body without a stated length. In the other
    // unfinished phases, something promised is still missing.
    if (phase_ != Phase::untilClose) {
      failure_ = PinnedHTTPError::truncatedResponse;
    } else {
      finishResponse(false);
      return *result_;
    }
  }
  return std::unexpected(*failure_);
}

void HTTP1ResponseParser::consume(std::size_t n) {
  pos_ += n;
  // The search mark counts from pos_, so it loses its meaning whenever pos_ moves.
  scanned_ = 0;
}

std::size_t HTTP1ResponseParser::bodyRoom() const {
  const std::size_t max = nonNegative(limits_.maxBodyBytes);
  return body_.size() >= max ? 0 : max - body_.size();
}

bool HTTP1ResponseParser::takeBody(std::size_t most) {
  const std::size_t n = std::min({most, pending().size(), bodyRoom()});
  if (n == 0) return false;
  body_.append(src_.substr(pos_, n));
  consume(n);
  return true;
}

std::size_t HTTP1ResponseParser::findLineEnd() {
  const std::string_view p = pending();
  // Starts one byte back, because the last byte searched may be the CR of a split CR LF. After
  // "1a\r" the mark is 3; when "\n" arrives, the search starts at 2 and finds the line end there.
  const auto at = p.find("\r\n", scanned_ > 0 ? scanned_ - 1 : 0);
  if (at == std::string_view::npos) scanned_ = p.size();
  return at;
}

// Moves the collected fields into result_, so it must run once per response. Setting the phase to
// done is what stops the loop in feed.
void HTTP1ResponseParser::finishResponse(bool cut) {
  if (cut) truncated_ = true;
  phase_ = Phase::done;
  buf_.clear();
  src_ = {};
  pos_ = 0;
  scanned_ = 0;
  result_ = Response{status_, std::move(reason_), std::move(headers_), std::move(body_), truncated_};
}

std::expected<bool, PinnedHTTPError> HTTP1ResponseParser::step() {
  const bool bodyFull = bodyRoom() == 0;
  switch (phase_) {
    case Phase::head:
      return parseHead();
    case Phase::chunkSize:
      return readChunkSize();
    case Phase::chunkData: {
      // Bytes of this chunk are still owed here, so a full body means a real cut. With a limit of
      // 10, a chunk of 12 fills the body, leaves 2 remaining and is cut on the next step, while a
      // chunk of exactly 10 moves on to chunkDataEnd.
      if (bodyFull) {
        finishResponse(true);
        return true;
      }
      const std::size_t before = body_.size();
      if (!takeBody(static_cast<std::size_t>(remaining_))) return false;
      remaining_ -= static_cast<std::int64_t>(body_.size() - before);
      if (remaining_ == 0) phase_ = Phase::chunkDataEnd;
      return true;
    }
    case Phase::chunkDataEnd: {
      const std::string_view p = pending();
      // A lone CR may be the first half of the line end, so it waits instead of failing.
      if (p.empty() || p == "\r") return false;
      if (!p.starts_with("\r\n")) return std::unexpected(PinnedHTTPError::badChunk);
      consume(2);
      phase_ = Phase::chunkSize;
      return true;
    }
    case Phase::trailers:
      return readTrailer();
    case Phase::untilClose:
      takeBody(pending().size());
      // takeBody leaves bytes behind only when the body has no room. A body that exactly fills the
      // limit stays unmarked unless another byte arrives.
      if (!pending().empty()) {
        finishResponse(true);
        return true;
      }
      return false;
    case Phase::fixed: {
      // Ends as soon as the limit is reached, without waiting for the rest of the stated length.
      if (bodyFull && remaining_ > 0) {
        finishResponse(true);
        return true;
      }
      const std::size_t before = body_.size();
      if (!takeBody(static_cast<std::size_t>(remaining_))) return false;
      remaining_ -= static_cast<std::int64_t>(body_.size() - before);
      if (remaining_ == 0) finishResponse(false);
      return true;
    }
    case Phase::done:
      return false;
  }
  return false;
}

std::expected<bool, PinnedHTTPError> HTTP1ResponseParser::parseHead() {
  const std::string_view p = pending();
  constexpr std::string_view prefix = "HTTP/";
  const std::size_t compared = std::min(prefix.size(), p.size());
  // Compares only as many bytes as have arrived, so "HTT" waits for more while a wrong first byte
  // fails at once.
  if (p.substr(0, compared) != prefix.substr(0, compared)) return std::unexpected(PinnedHTTPError::unsupportedProtocol);

  const std::size_t maxHead = nonNegative(limits_.maxHeaderBytes);
  // Steps back three bytes, since up to three of the four ending bytes may have been searched in
  // an earlier feed.
  const auto end = p.find("\r\n\r\n", scanned_ >= 3 ? scanned_ - 3 : 0);
  if (end == std::string_view::npos) {
    scanned_ = p.size();
    if (p.size() <= maxHead) return false;
    return std::unexpected(PinnedHTTPError::headerTooLarge);
  }
  // The blank line's bytes count towards the limit as well.
  if (end + 4 > maxHead) return std::unexpected(PinnedHTTPError::headerTooLarge);
  const std::string head(p.substr(0, end));
  consume(end + 4);

  if (head.find('\0') != std::string::npos) return std::unexpected(PinnedHTTPError::malformedResponse);
  std::vector<std::string_view> lines;
  for (std::string_view rest = head;;) {
    const auto at = rest.find("\r\n");
    lines.push_back(rest.substr(0, at));
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + 2);
  }
  for (auto line : lines) {
    // The head was split at CR LF pairs, so a CR or LF still inside a line stands alone and is
    // refused.
    if (line.find_first_of("\r\n") != std::string_view::npos) {
      return std::unexpected(PinnedHTTPError::malformedResponse);
    }
  }
  if (auto status = parseStatusLine(lines.front()); !status) return std::unexpected(status.error());
  // The status line is not counted as a header.
  if (static_cast<std::int64_t>(lines.size() - 1) > limits_.maxHeaderCount) {
    return std::unexpected(PinnedHTTPError::headerTooLarge);
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const auto colon = line.find(':');
    // The token rule also refuses a blank before the colon and a continuation line that starts
    // with a blank.
    if (line.empty() || colon == std::string_view::npos || !http1::isToken(line.substr(0, colon))) {
      return std::unexpected(PinnedHTTPError::malformedResponse);
    }
    headers_.push_back({latin1ToUTF8(line.substr(0, colon)), latin1ToUTF8(trimBlanks(line.substr(colon + 1)))});
  }
  if (auto framing = chooseFraming(); !framing) return std::unexpected(framing.error());
  return true;
}

std::expected<void, PinnedHTTPError> HTTP1ResponseParser::parseStatusLine(std::string_view raw) {
  const std::string line = latin1ToUTF8(raw);
  const std::string_view l = line;
  // Twelve characters is the shortest complete form, as in "HTTP/1.1 200", and makes the fixed
  // indexes below valid.
  if (l.size() < 12 || !l.starts_with("HTTP/") || (l.substr(0, 8) != "HTTP/1.0" && l.substr(0, 8) != "HTTP/1.1")) {
    return std::unexpected(PinnedHTTPError::unsupportedProtocol);
  }
  if (l[8] != ' ' || !isDigit(l[9]) || !isDigit(l[10]) || !isDigit(l[11]) || (l.size() > 12 && l[12] != ' ')) {
    return std::unexpected(PinnedHTTPError::malformedResponse);
  }
  const int status = (l[9] - '0') * 100 + (l[10] - '0') * 10 + (l[11] - '0');
  if (status < 100) return std::unexpected(PinnedHTTPError::malformedResponse);
  if (status < 200) return std::unexpected(PinnedHTTPError::informationalResponse);
  status_ = status;
  // The reason starts after the space that follows the code: "HTTP/1.1 404 Not Found" gives "Not
  // Found". It may be missing or empty.
  reason_ = l.size() > 13 ? std::string(l.substr(13)) : std::string();
  return {};
}

std::expected<void, PinnedHTTPError> HTTP1ResponseParser::chooseFraming() {
  // These answers carry no body whatever their headers say. A HEAD answer may state a length, and
  // waiting for that many bytes would never finish properly.
  if (isHeadResponse_ || status_ == 204 || status_ == 304) {
    finishResponse(false);
    return {};
  }
  std::vector<std::string_view> transferEncodings, contentLengths;
  for (const auto& header : headers_) {
    if (httpheaders::equalNames(header.name, "transfer-encoding")) transferEncodings.push_back(header.value);
    if (httpheaders::equalNames(header.name, "content-length")) contentLengths.push_back(header.value);
  }
  const auto malformed = std::unexpected(PinnedHTTPError::malformedResponse);

  if (!transferEncodings.empty()) {
    // With both headers present, the end of the body would be ambiguous, so neither is preferred.
    if (!contentLengths.empty()) return malformed;
    std::vector<std::string_view> codings;
    for (auto value : transferEncodings) {
      forEachPiece(value, ',', [&](std::string_view piece) {
        if (!piece.empty()) codings.push_back(trimBlanks(piece));
      });
    }
    // Chunked must be the sole coding; "gzip, chunked" is refused.
    if (codings.size() != 1 || !httpheaders::equalNames(codings.front(), "chunked")) return malformed;
    phase_ = Phase::chunkSize;
    return {};
  }

  if (!contentLengths.empty()) {
    std::optional<std::int64_t> length;
    bool agree = true;
    for (auto value : contentLengths) {
      forEachPiece(value, ',', [&](std::string_view piece) {
        piece = trimBlanks(piece);
        // Eighteen digits fit in a signed 64-bit number, so the sum below cannot overflow.
        if (piece.empty() || piece.size() > 18 || !std::all_of(piece.begin(), piece.end(), isDigit)) {
          agree = false;
          return;
        }
        std::int64_t n = 0;
        for (char c : piece) n = n * 10 + (c - '0');
        // Repeated lengths are accepted if they agree: "5, 5" gives 5, while "5, 6" is malformed.
        if (length && *length != n) agree = false;
        length = n;
      });
    }
    if (!agree || !length) return malformed;
    if (*length == 0) {
      finishResponse(false);
    } else {
      phase_ = Phase::fixed;
      remaining_ = *length;
      // The reservation is capped by the body limit, so a huge stated length cannot claim memory
      // by itself: with the standard limits, 5000000 reserves 1048576 bytes.
      body_.reserve(static_cast<std::size_t>(std::min(*length, std::max<std::int64_t>(limits_.maxBodyBytes, 0))));
    }
    return {};
  }

  phase_ = Phase::untilClose;
  return {};
}

std::expected<bool, PinnedHTTPError> HTTP1ResponseParser::readChunkSize() {
  const std::string_view p = pending();
  const auto end = findLineEnd();
  if (end == std::string_view::npos) {
    // A line of the longest size may still be waiting for the LF of its CR LF.
    if (p.size() <= maxChunkLine || (p.size() == maxChunkLine + 1 && p.back() == '\r')) return false;
    return std::unexpected(PinnedHTTPError::badChunk);
  }
  if (end > maxChunkLine) return std::unexpected(PinnedHTTPError::badChunk);
  std::string_view size = p.substr(0, end);
  if (size.empty()) return std::unexpected(PinnedHTTPError::badChunk);
  size = size.substr(0, size.find(';'));
  while (!size.empty() && isBlank(size.back())) size.remove_suffix(1);
  // Fifteen hex digits are 60 bits, which fit in the signed 64-bit number. For "1A;x=1" the
  // extension is cut off and the size is 1 * 16 + 10 = 26.
  if (size.empty() || size.size() > 15) return std::unexpected(PinnedHTTPError::badChunk);
  std::int64_t n = 0;
  for (char c : size) {
    const int digit = hexValue(c);
    if (digit < 0) return std::unexpected(PinnedHTTPError::badChunk);
    n = n * 16 + digit;
  }
  consume(end + 2);
  // The zero chunk is tested before the room left, so a body that exactly fills the limit still
  // ends uncut.
  if (n == 0) {
    phase_ = Phase::trailers;
  } else if (bodyRoom() == 0) {
    finishResponse(true);
  } else {
    phase_ = Phase::chunkData;
    remaining_ = n;
  }
  return true;
}

// Reads one trailer line per call and discards it; trailers never join the headers. An empty line
// ends the response.
std::expected<bool, PinnedHTTPError> HTTP1ResponseParser::readTrailer() {
  const std::size_t maxHead = nonNegative(limits_.maxHeaderBytes);
  const std::size_t pendingBytes = pending().size();
  const auto end = findLineEnd();
  if (end == std::string_view::npos) {
    if (pendingBytes <= maxHead) return false;
    return std::unexpected(PinnedHTTPError::headerTooLarge);
  }
  if (end > maxHead) return std::unexpected(PinnedHTTPError::headerTooLarge);
  consume(end + 2);
  if (end == 0) {
    finishResponse(false);
    return true;
  }
  // The limit applies to all trailer lines together, each with its CR LF, so many short lines
  // cannot go on without end.
  trailerBytes_ += static_cast<std::int64_t>(end + 2);
  if (trailerBytes_ > limits_.maxHeaderBytes) return std::unexpected(PinnedHTTPError::headerTooLarge);
  return true;
}

}  // namespace quv
