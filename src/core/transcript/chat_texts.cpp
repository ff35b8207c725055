#include "core/transcript/chat_texts.h"

namespace quv::chat_texts {

std::string pseudoToolCallNotice() {
  return "모델이 도구를 호출하지 않고 글자로 답했습니다. 이 모델이 도구 호출을 지원하는지 확인해 주세요.";
}

}  // namespace quv::chat_texts
