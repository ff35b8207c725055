// Raw DEFLATE (RFC 1951, no zlib or gzip wrapper): the workflow pack's inflater, a plain canonical-Huffman
// decoder read one bit at a time under an output ceiling the caller chooses, and the stored-block writer that
// makes valid DEFLATE without compressing.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace quv::Flate {

struct Failure {
  std::string message;  // "unexpected end", "bad code", "too large", ...
  std::string describe() const { return message; }
  friend bool operator==(const Failure&, const Failure&) = default;
};

// The decoded bytes of `stream`, or its first failure (never a part of the output). More than `limit` bytes of
// output is "too large". Incomplete Huffman codes and a code without end-of-block are accepted (a stream that
// needs a missing code fails when it reaches it); bytes after the final block are ignored.
std::expected<std::string, Failure> inflate(std::string_view stream, std::size_t limit);

// `data` as stored blocks of at most 65,535 bytes, the last one final; empty data is one empty final block.
std::string deflateStored(std::string_view data);

}  // namespace quv::Flate
