// Feeds arbitrary bytes to the shell-command analyser. The input is "<rule specifier>\0<command>" (or a
// command alone); besides not crashing, a permitting match must imply a refusing one, a read-only command must
// hide no work, and the grammar's tokens must lie inside their commands.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/policy/permissions/bash_command.h"
#include "engine/policy/permissions/bash_syntax.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view spec = "ls:*";
  std::string_view command = input;
  if (const auto cut = input.find('\0'); cut != std::string_view::npos) {
    spec = input.substr(0, cut);
    command = input.substr(cut + 1);
  }
  using namespace quv;
  (void)bash_command::split(command, false);
  (void)bash_command::split(command, true);
  (void)bash_command::nestedBodies(command);
  (void)bash_command::candidates(command);
  (void)bash_command::words(command);
  (void)bash_command::isFileExploration(command);
  // The grammar's reading: every token lies inside its command's text.
  for (const auto& simple : bash_command::readScript(command).commands) {
    for (const auto& token : simple.tokens) {
      if (token.begin > token.end || token.end > simple.text.size()) std::abort();
    }
  }
  // The spellings a refusing rule looks at: every simple command, nested lines and bodies included.
  for (const auto& part : bash_command::split(command, true)) {
    if (const auto forms = bash_command::runForms(part)) {
      for (const auto& form : *forms) {
        if (form.empty()) std::abort();
      }
    }
  }
  const bool readOnly = bash_command::isReadOnly(command);
  if (readOnly && bash_command::hidesWork(command)) std::abort();
  if (readOnly) {
    for (const auto& part : bash_command::split(command, false)) {
      if (!bash_command::words(part)) std::abort();
    }
  }
  if (bash_command::matches(spec, command, true) && !bash_command::matches(spec, command, false)) std::abort();
  return 0;
}
