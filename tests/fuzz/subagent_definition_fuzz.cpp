// Feeds definition files to the subagent definition reader: the raw bytes, and the same bytes read as a list
// of front-matter pieces (dashes lines, keys, colons, signs, digits, commas, CR LF), so that random input
// reaches the interesting states. Besides not crashing, a definition read has a description, a turn limit of
// 0 or more and no empty tool name, and a file reads the same with CR LF line breaks as with LF ones.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/goals/subagent_definition.h"

namespace {

constexpr std::string_view tokens[] = {
    "---\n", "\n", "\r\n", "---", "name", "description",         "tools", "maxTurns", ":",  " ",    "\t",
    ",",     "+",  "-",    "0",   "7",    "9223372036854775808", "x",     "\u3000",   "\r", "[Read"};

void check(std::string_view text) {
  const auto parsed = quv::goals::SubagentDefinition::parse(text, "fallback");
  if (parsed) {
    if (parsed->description.empty() || parsed->name.empty() || parsed->maxTurns < 0) std::abort();
    for (const auto& tool : parsed->tools) {
      if (tool.empty()) std::abort();
    }
  }
  // A file without carriage returns reads the same with every line feed written as CR LF.
  if (text.find('\r') != std::string_view::npos) return;
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  if (quv::goals::SubagentDefinition::parse(crlf, "fallback") != parsed) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string built;
  for (std::size_t i = 0; i < size && i < 4096; ++i) built += tokens[data[i] % std::size(tokens)];
  check(built);
  return 0;
}
