// The language-server frame reader gives the same bodies, and fails at the same point, however the bytes
// are cut into pieces; a failing call leaves the buffer's bytes as they were, and a body taken is exactly
// the bytes that left the front of the buffer after its header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lsp/lsp_frame.h"

namespace {

struct Outcome {
  std::vector<std::string> bodies;
  std::optional<std::string> failure;
  bool operator==(const Outcome&) const = default;
};

void take(quv::LSPReceiveBuffer& buffer, Outcome& out) {
  while (!out.failure) {
    const std::string before = buffer.pending();
    auto body = quv::lsp_frame::next(buffer);
    if (!body) {
      if (buffer.pending() != before) std::abort();
      out.failure = body.error().description;
      return;
    }
    if (!*body) {
      if (buffer.pending() != before) std::abort();
      return;
    }
    const std::string rest = buffer.pending();
    if (before.size() < rest.size() + (*body)->size() + 4) std::abort();
    if (std::string_view(before).substr(before.size() - rest.size()) != rest) std::abort();
    if (std::string_view(before).substr(before.size() - rest.size() - (*body)->size(), (*body)->size()) != **body) {
      std::abort();
    }
    out.bodies.emplace_back(**body);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::size_t step = 1 + data[0] % 32;
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  // Half the inputs get well-formed headers in front of pieces of the rest, so bodies are reached often.
  std::string stream;
  if (data[1] % 2 == 0) {
    stream.assign(rest);
  } else {
    while (!rest.empty()) {
      const std::size_t length = static_cast<unsigned char>(rest[0]) % 24;
      rest.remove_prefix(1);
      stream += "Content-Length: " + std::to_string(length) + "\r\n\r\n";
      stream += rest.substr(0, length);
      rest.remove_prefix(std::min(length, rest.size()));
    }
  }

  Outcome whole, pieces;
  quv::LSPReceiveBuffer a, b;
  a.append(stream);
  take(a, whole);
  for (std::size_t at = 0; at < stream.size() && !pieces.failure; at += step) {
    b.append(std::string_view(stream).substr(at, step));
    take(b, pieces);
  }
  // Only a header that outgrows its limit before its end arrives depends on how the bytes were cut.
  const bool cutTooEarly = pieces.failure == std::optional<std::string>("lsp: header too long");
  if (whole != pieces && !cutTooEarly) std::abort();
  return 0;
}
