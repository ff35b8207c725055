// Finding an attached image by its "[Image #N]" number among a run's messages.
#include "engine/foundation/attached_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quv {
namespace {

TEST(AttachedImage, CountsTheImagesOfTheNewestPromptThatHasEnough) {
  auto image = [](std::string data) { return ImageBlock{"image/png", std::move(data)}; };
  const std::vector<Message> messages = {
      {Role::user, {TextBlock{"older"}, image("o1"), image("o2"), image("o3")}},
      {Role::assistant, {TextBlock{"ok"}}},
      {Role::user, {image("n1"), TextBlock{"newer"}}},
      {Role::assistant, {ToolUseBlock{"t1", "Read", JSONObject{}}}},
      // A tool answer carrying images is no prompt.
      {Role::user, {ToolResultBlock{"t1", "done"}, image("r1"), image("r2"), image("r3"), image("r4")}},
  };
  auto data = [&](std::int64_t n) {
    auto found = attached_image::find(n, messages);
    return found ? found->data : std::string("none");
  };
  EXPECT_EQ(data(1), "n1");
  EXPECT_EQ(data(2), "o2");
  EXPECT_EQ(data(3), "o3");
  EXPECT_EQ(data(4), "none");
  EXPECT_EQ(data(0), "none");
  EXPECT_EQ(data(-1), "none");
  EXPECT_EQ(attached_image::find(3, messages), (PreparedImage{"image/png", "o3", 0, 0}));
}

}  // namespace
}  // namespace quv
