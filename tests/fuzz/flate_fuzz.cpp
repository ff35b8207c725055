// The raw DEFLATE inflater on arbitrary bytes and on zlib's own output with a few bytes changed, under a
// 1 MiB limit: no crash, no hang, never more output than the limit, and wherever zlib inflates the same
// stream completely within that bound, the same bytes. The other way round the two may differ: ours takes
// incomplete codes and a literal code without end-of-block, which zlib refuses.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../support/raw_zlib.h"
#include "engine/workflow/pack/flate.h"

namespace {

constexpr std::size_t kLimit = 1 << 20;

void check(bool condition, const char* what, std::string_view stream) {
  if (!condition) {
    std::fprintf(stderr, "flate fuzz: %s (stream of %zu bytes)\n", what, stream.size());
    std::abort();
  }
}

void compare(std::string_view stream) {
  const auto ours = quv::Flate::inflate(stream, kLimit);
  if (ours) check(ours->size() <= kLimit, "output beyond the limit", stream);
  if (!ours) check(!ours.error().message.empty(), "a failure without a text", stream);
  const auto reference = quv::test::rawInflate(stream, kLimit);
  if (reference) {
    check(ours.has_value(), "refuses a stream that zlib inflates", stream);
    check(*ours == *reference, "inflates to other bytes than zlib", stream);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  compare(bytes);
  if (size < 4) return 0;

  // The bytes after the first four compressed by zlib at a level and strategy they choose, then up to three
  // bytes of the stream changed (position and value from the header bytes).
  static constexpr int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  std::string stream = quv::test::rawDeflate(bytes.substr(4), data[0] % 10, strategies[data[1] % 5]);
  compare(stream);
  for (int i = 0; i < data[2] % 4 && !stream.empty(); ++i) {
    const std::size_t at = (std::size_t{data[3]} * 131 + static_cast<std::size_t>(i) * 977 + data[1]) % stream.size();
    stream[at] = static_cast<char>(stream[at] ^ (data[(i + 1) % 4] | 1));
  }
  compare(stream);
  // And the stream cut short somewhere.
  compare(std::string_view(stream).substr(0, stream.size() * data[3] / 256));
  return 0;
}
