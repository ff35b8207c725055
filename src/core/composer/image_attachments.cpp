#include "core/composer/image_attachments.h"

namespace quv {

std::string ImageAttachments::line(std::string_view format, bool fromTool) {
  return (fromTool ? "모델에 이미지를 보여 줌 (" : "이미지 첨부 (") + std::string(format) + ")";
}

}  // namespace quv
