// Feeds what a paired device may send: the bytes as typed text, as a slash line and as a tool input.
// Besides not crashing: cleaned text is valid UTF-8 without controls other than tab and line feed and
// cleans to itself; every slash line gets a verdict, and a refusal names the line's command; a shrunk
// object fits the size limit or is the input unchanged.
#include <unicode/uchar.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/remote/remote_input.h"
#include "engine/base/text.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const std::string cleaned = quv::RemoteInput::clean(bytes);
  check(quv::text::isValidUTF8(cleaned));
  check(quv::RemoteInput::clean(cleaned) == cleaned);
  for (std::size_t offset = 0; offset < cleaned.size();) {
    const auto [scalar, length] = quv::text::scalarAt(cleaned, offset);
    check(scalar == U'\t' || scalar == U'\n' || u_charType(static_cast<UChar32>(scalar)) != U_CONTROL_CHAR);
    offset += length;
  }

  if (const auto input = quv::slash_commands::parse(cleaned)) {
    const auto verdict = quv::RemoteInput::verdict(*input);
    if (const auto* refuse = std::get_if<quv::RemoteInput::Verdict::Refuse>(&verdict.value)) {
      check(refuse->text.starts_with("/"));
      check(refuse->text.find(" use ") != std::string::npos);
    }
  }

  if (const auto json = quv::JSONValue::parse(bytes)) {
    const quv::JSONValue shrunk = quv::RemoteInput::shrink(*json);
    check(shrunk == *json || shrunk.jsonString().size() <= quv::RemoteInput::maxInputBytes);
  }
  return 0;
}
