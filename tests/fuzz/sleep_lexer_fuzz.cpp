// Feeds commands to the recogniser of fixed waits: the raw bytes, and the same bytes read as a list of
// shell tokens (sleeps, numbers, brackets, here-documents, quotes), so that random input reaches the
// interesting states. Besides not crashing or looping, a refused argument must be a number or
// "infinity" taken from the command itself, and a harmless command put in front must not change the answer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/tools/sleep_recognizer.h"

namespace {

constexpr std::string_view tokens[] = {
    "sleep", " ",  "30", "5",  "1m",  "0.5m", "infinity", "&",    "&&", ";",    "(",    ")",  "{",  "}",
    "<<",    "<<<", "<<-", "EOF", "\n", "'",    "\"",       "\\",   "$((", "))",  "wait", "do", "then", ">&",
    "&>",    "|",  "\t", "x",  "/",   "2",    ".",        "\tEOF", "'EOF'", "else", "s",  "<",  ">",  "#"};

void check(std::string_view command) {
  const auto refused = quv::bash_wait::fixedSleep(command);
  if (refused) {
    if (refused->empty() || command.find(*refused) == std::string_view::npos) std::abort();
    if (*refused != "infinity" && !(refused->front() >= '0' && refused->front() <= '9')) std::abort();
  }
  if (quv::bash_wait::fixedSleep("true; " + std::string(command)) != refused) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  check(raw);
  std::string built;
  for (std::size_t i = 0; i < size && i < 4096; ++i) built += tokens[data[i] % std::size(tokens)];
  check(built);
  return 0;
}
