#include "core/transcript/chat_texts.h"

#include "core/settings/quv_strings.h"

namespace quv::chat_texts {

std::string pseudoToolCallNotice() { return QuvStrings::t(pseudoToolCallKey, {}, "ko"); }

}  // namespace quv::chat_texts
