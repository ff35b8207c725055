// Output capture on arbitrary bytes cut into arbitrary pieces: it must agree with decoding and
// segmenting the whole text at once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/base/text.h"
#include "engine/proc/output_capture.h"

namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "output capture fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t keep = data[0] % 16;
  std::size_t piece = 1 + data[1] % 7;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

  quv::OutputCapture capture(keep);
  for (std::size_t i = 0; i < bytes.size(); i += piece) capture.append(bytes.substr(i, piece));
  auto got = capture.finish();

  std::string text = quv::text::repairUTF8(bytes);
  std::string head(quv::text::graphemePrefix(text, keep));
  check(got.head == head, "head differs from the whole text's prefix");
  check(got.omitted == quv::text::graphemeCount(text) - quv::text::graphemeCount(head), "omitted count differs");
  return 0;
}
