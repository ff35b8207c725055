// LSPWarning: why a language's diagnostics went off for the rest of a language-server service's life.
#pragma once

#include <string>

namespace quv {

// The kind, the language, its server's command, the failure's own text (empty when none) and the whole
// English text the logs keep.
struct LSPWarning {
  enum class Kind { notFound, failedToStart, exited, streamFailed };
  Kind kind = Kind::exited;
  std::string language;
  std::string command;
  std::string error;
  std::string text;
};

}  // namespace quv
