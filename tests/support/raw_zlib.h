// zlib as the reference of raw DEFLATE (no zlib or gzip wrapper, window bits -15), for the inflater's tests,
// fuzz target and benchmark. Header-only: the users link zlib themselves (ZLIB::ZLIB).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quv::test {

// `data` compressed by zlib at `level` (0-9) with `strategy` (Z_DEFAULT_STRATEGY, Z_FILTERED, ...).
inline std::string rawDeflate(std::string_view data, int level, int strategy) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  return out;
}

// What zlib makes of `stream`: the output when it reaches the end of the final block with at most `bound`
// bytes of output, nothing when the stream is invalid, truncated or inflates to more than `bound`.
// `message` receives zlib's own text of a refusal.
inline std::optional<std::string> rawInflate(std::string_view stream, std::size_t bound,
                                             std::string* message = nullptr) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) throw std::runtime_error("inflateInit2");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  // The output grows in pieces, up to one byte beyond the bound (to tell "exactly the bound" from "beyond it").
  std::string out;
  int status = Z_OK;
  while (status == Z_OK && out.size() <= bound) {
    const std::size_t piece = std::min<std::size_t>(std::max<std::size_t>(out.size(), 4096), bound + 1 - out.size());
    const std::size_t before = out.size();
    out.resize(before + piece);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + before);
    z.avail_out = static_cast<uInt>(piece);
    status = inflate(&z, Z_NO_FLUSH);
    out.resize(before + piece - z.avail_out);
  }
  if (message != nullptr) *message = z.msg != nullptr ? z.msg : "";
  inflateEnd(&z);
  if (status != Z_STREAM_END || out.size() > bound) return std::nullopt;
  return out;
}

}  // namespace quv::test
