#include "engine/mcp/mcp_config.h"

#include "engine/base/text.h"

namespace quv::mcp_config {

namespace {

bool keeps(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string sanitize(std::string_view text) {
  // After repair every non-ASCII scalar is one lead byte followed by continuation bytes.
  const std::string repaired = text::isValidUTF8(text) ? std::string() : text::repairUTF8(text);
  const std::string_view valid = repaired.empty() ? text : std::string_view(repaired);
  std::string out;
  out.reserve(valid.size());
  for (const char c : valid) {
    if (isContinuation(c)) continue;
    out.push_back(keeps(c) ? c : '_');
  }
  return out;
}

}  // namespace quv::mcp_config
