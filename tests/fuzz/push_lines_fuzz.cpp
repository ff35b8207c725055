// The push stream's line cutter gives the same lines however the body is cut into pieces: valid UTF-8 without
// a line feed, none longer than the limit; and the event reader takes any line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/text.h"
#include "engine/dispatch/push_lines.h"

namespace {

std::vector<std::string> cut(std::string_view body, std::size_t step) {
  quv::PushLineCutter cutter;
  quv::LineBatch batch;
  for (std::size_t at = 0; at < body.size(); at += step) cutter.feed(body.substr(at, step), batch);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < batch.size(); ++i) lines.emplace_back(batch.line(i));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the piece size, the rest is the body.
  const std::size_t step = 1 + data[0] % 16;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto whole = cut(body, body.size() + 1);
  if (whole != cut(body, step)) std::abort();
  quv::PushEventReader reader;
  for (const auto& line : whole) {
    if (!quv::text::isValidUTF8(line) || line.find('\n') != std::string::npos) std::abort();
    if (line.size() > quv::PushLineCutter::maxLine * 3) std::abort();  // repaired bytes may grow threefold
    reader.line(line);
  }
  return 0;
}
