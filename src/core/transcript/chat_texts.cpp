/*
 * Fetches two notices by key, asking for Korean each time and passing the line number as "n".
 */
#include "core/transcript/chat_texts.h"

#include "core/settings/quv_strings.h"

namespace quv::chat_texts {

std::string pseudoToolCallNotice() { return QuvStrings::t(pseudoToolCallKey, {}, "ko"); }

std::string lineSkippedNotice(std::int64_t line) {
  return QuvStrings::t(lineSkippedKey, {{"n", std::to_string(line)}}, "ko");
}

}  // namespace quv::chat_texts
