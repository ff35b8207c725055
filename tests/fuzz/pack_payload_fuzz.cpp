// The pack payload reader on arbitrary bytes: no crash; a payload that decodes writes back to bytes that decode
// to the same entries; a failure has one of the reader's two texts. The same bytes as a blob under a fixed key
// fail to open with an archive text and never open.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/workflow/pack/pack_archive.h"

namespace {

void check(bool condition, const char* what, std::size_t size) {
  if (!condition) {
    std::fprintf(stderr, "pack payload fuzz: %s (%zu bytes)\n", what, size);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quv::workflow;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto decoded = PackArchive::decodePayload(bytes);
  if (decoded) {
    const auto again = PackArchive::decodePayload(PackArchive::encodePayload(*decoded));
    check(again && *again == *decoded, "written entries read back differently", size);
  } else {
    const std::string& message = decoded.error().message;
    check(message == "pack payload: truncated" || message.starts_with("pack payload: duplicate entry \""),
          "an unknown payload failure", size);
  }
  const std::string blob = "quv-workflow-pack-v1:t3\n" + std::string(bytes);
  const auto opened = PackArchive::open("t3", blob, std::string(32, 'k'), "t3");
  check(!opened, "a random blob opened", size);
  check(opened.error().message.starts_with("pack: "), "a failure without the archive's prefix", size);
  return 0;
}
