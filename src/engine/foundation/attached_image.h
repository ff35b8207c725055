// The images a user attached to the prompts of a run, found by their number in "[Image #N]".
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/foundation/message.h"
#include "engine/foundation/prepared_image.h"

namespace quv::attached_image {

// The `number`-th image (from 1) of the newest prompt that holds that many images, walking back from the
// last message; user messages that carry tool results are no prompts and are skipped. Width and height are
// 0. Nothing for a number below 1 or when no prompt has that many.
std::optional<PreparedImage> find(std::int64_t number, const std::vector<Message>& messages);

}  // namespace quv::attached_image
