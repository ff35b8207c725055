// HTTP1ResponseParser: an incremental HTTP/1.1 response parser with fixed limits on the head and the body.
// Feed it what the connection delivers until it says done; call finish() when the peer closes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/net/http1_request.h"
#include "engine/net/pinned_http_error.h"

namespace quv {

class HTTP1ResponseParser {
 public:
  struct Limits {
    std::int64_t maxHeaderBytes = 32'768;
    std::int64_t maxHeaderCount = 100;
    std::int64_t maxBodyBytes = 1'048'576;
    static const Limits standard;
    friend bool operator==(const Limits&, const Limits&) = default;
  };

  struct Response {
    int status = 0;  // 200 to 999
    std::string reason;
    std::vector<HTTP1Header> headers;  // in the order received; names and values read as ISO 8859-1
    std::string body;
    bool truncated = false;  // the body was cut at maxBodyBytes

    // The value of the first header of that name, ignoring case.
    std::optional<std::string> value(std::string_view name) const;
    friend bool operator==(const Response&, const Response&) = default;
  };

  struct Done {
    Response response;
    friend bool operator==(const Done&, const Done&) = default;
  };
  struct NeedMore {
    friend bool operator==(const NeedMore&, const NeedMore&) = default;
  };
  using Progress = std::variant<Done, NeedMore>;

  explicit HTTP1ResponseParser(Limits limits = Limits::standard, bool isHeadResponse = false);

  // Takes the next bytes (possibly none) and consumes what it can. Once done, every call gives the same
  // response and ignores its bytes. After a failure the parser gives that failure again.
  std::expected<Progress, PinnedHTTPError> feed(std::string_view bytes);
  // The peer closed: the response when it is complete or runs until close; else truncatedResponse.
  std::expected<Response, PinnedHTTPError> finish();

 private:
  enum class Phase { head, fixed, chunkSize, chunkData, chunkDataEnd, trailers, untilClose, done };
  // Whether the loop made progress (true) or has to wait for more bytes (false).
  std::expected<bool, PinnedHTTPError> step();
  std::expected<bool, PinnedHTTPError> parseHead();
  std::expected<void, PinnedHTTPError> parseStatusLine(std::string_view line);
  std::expected<void, PinnedHTTPError> chooseFraming();
  std::expected<bool, PinnedHTTPError> readChunkSize();
  std::expected<bool, PinnedHTTPError> readTrailer();
  bool takeBody(std::size_t most);  // moves up to `most` bytes into the body; false when none waited
  void finishResponse(bool cut);
  std::string_view pending() const { return src_.substr(pos_); }
  void consume(std::size_t n);
  std::size_t bodyRoom() const;
  // The first CR LF of the pending bytes at or after the last scan; remembers how far it looked.
  std::size_t findLineEnd();

  Limits limits_;
  bool isHeadResponse_;
  Phase phase_ = Phase::head;
  std::int64_t remaining_ = 0;  // of a fixed body or the current chunk
  std::string buf_;             // bytes received and not consumed by an earlier feed
  std::string_view src_;        // during a feed: the bytes worked on (buf_, or the fed bytes themselves)
  std::size_t pos_ = 0;         // bytes of src_ consumed
  std::size_t scanned_ = 0;     // pending bytes already searched for a line or head end
  int status_ = 0;
  std::string reason_;
  std::vector<HTTP1Header> headers_;
  std::string body_;
  bool truncated_ = false;
  std::int64_t trailerBytes_ = 0;
  std::optional<Response> result_;
  std::optional<PinnedHTTPError> failure_;
};

}  // namespace quv
