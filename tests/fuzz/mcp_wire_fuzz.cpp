// The MCP readers on hostile bytes: standard output cut into lines gives the same lines however it is cut
// into pieces, each within the ceiling; an event-stream body and the answers found in it never crash, and a
// found answer always matches the wanted id; a tool page keeps only named tools, and a tool result's text
// and any bytes at all pass the output cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/text.h"
#include "engine/mcp/json_rpc.h"
#include "engine/mcp/mcp_connection.h"
#include "engine/mcp/mcp_tool.h"
#include "engine/mcp/stdio_lines.h"

namespace {

std::vector<std::string> cut(std::string_view bytes, std::size_t step, std::size_t ceiling, bool& fits) {
  quv::StdioLines lines(ceiling);
  std::vector<std::string> out;
  fits = true;
  for (std::size_t at = 0; at < bytes.size() && fits; at += step) {
    fits = lines.feed(bytes.substr(at, step), [&](std::string_view line) { out.emplace_back(line); });
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte picks the piece size, the second the line ceiling; the rest is the stream.
  const std::size_t step = 1 + data[0] % 32;
  const std::size_t ceiling = data[1] % 64;
  std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  bool wholeFits = false;
  bool piecesFit = false;
  auto whole = cut(bytes, bytes.size() + 1, ceiling, wholeFits);
  auto pieces = cut(bytes, step, ceiling, piecesFit);
  if (wholeFits != piecesFit) std::abort();
  if (wholeFits && whole != pieces) std::abort();
  for (const auto& line : pieces) {
    if (line.size() > ceiling || line.find('\n') != std::string::npos) std::abort();
  }

  auto events = quv::json_rpc::events(bytes);
  for (const auto& id : {quv::JSONValue(1), quv::JSONValue("1"), quv::JSONValue(0.5)}) {
    auto found = quv::json_rpc::find(id, events);
    if (found && !quv::json_rpc::idsMatch(id, *found->find("id"))) std::abort();
  }

  std::string text(bytes);  // what the output cap gets: the result's text when the bytes are JSON
  if (auto value = quv::JSONValue::parse(bytes)) {
    for (const auto& definition : quv::MCPConnection::readToolPage(*value)) {
      if (definition.name.empty()) std::abort();
    }
    text = quv::MCPConnection::readToolResult(*value).text;
  }
  if (quv::text::scalarCount(text) <= quv::MCPTool::outputCap && quv::MCPTool::cap(text) != text) std::abort();
  return 0;
}
