// Feeds arbitrary bytes to the recogniser of fixed waits. Besides not crashing or looping, a refused
// argument must be a number or "infinity" taken from the command itself, and a harmless command put in
// front must not change the answer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/tools/sleep_recognizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view command(reinterpret_cast<const char*>(data), size);
  const auto refused = quv::BashWait::fixedSleep(command);
  if (refused) {
    if (refused->empty() || command.find(*refused) == std::string_view::npos) std::abort();
    if (*refused != "infinity" && !(refused->front() >= '0' && refused->front() <= '9')) std::abort();
  }
  if (quv::BashWait::fixedSleep("true; " + std::string(command)) != refused) std::abort();
  return 0;
}
