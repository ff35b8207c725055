/*
 * Searches a conversation from its newest message backwards and copies one image of the first
 * qualifying user message into a PreparedImage.
 */
#include "engine/foundation/attached_image.h"

#include <algorithm>
#include <variant>

namespace quv::attached_image {

std::optional<PreparedImage> find(std::int64_t number, const std::vector<Message>& messages) {
  if (number < 1) return std::nullopt;
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->role != Role::user) continue;
    if (std::any_of(it->blocks.begin(), it->blocks.end(),
                    [](const Block& b) { return std::holds_alternative<ToolResultBlock>(b); })) {
      continue;
    }
    std::vector<const ImageBlock*> images;
    for (const Block& b : it->blocks) {
      if (const auto* image = std::get_if<ImageBlock>(&b)) images.push_back(image);
    }
    if (static_cast<std::int64_t>(images.size()) >= number) {
      // Numbers start at 1 and the vector at 0, so number 3 reads index 2; the size check above
      // keeps that index in range.
      const ImageBlock& image = *images[static_cast<std::size_t>(number - 1)];
      return PreparedImage{image.mediaType, image.data, 0, 0};
    }
  }
  return std::nullopt;
}

}  // namespace quv::attached_image
