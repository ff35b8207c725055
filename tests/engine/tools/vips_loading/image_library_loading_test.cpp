#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/base/base64.h"
#include "engine/tools/image_prep.h"
#include "engine/tools/vips_library.h"
#include "support/mapped_library.h"

namespace quv {
namespace {

using ::testing::HasSubstr;

std::string decoded(std::string_view base64) {
  auto bytes = base64::decode(base64);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or("");
}

// This program does not link libvips: the first image brings it in, and every path of the image code then
// runs through the loaded library (a decode check, a redraw to PNG, a JPEG on white).
TEST(ImageLibraryLoading, LibvipsComesInWithTheFirstImage) {
  ASSERT_FALSE(test::mapped("/libvips.so"));
  EXPECT_FALSE(image_prep::prepare("not an image").has_value());
  EXPECT_FALSE(test::mapped("/libvips.so")) << "refused before anything was decoded";

  // 1 x 1, sent as it is once it decodes.
  const std::string small = decoded(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mM4oaHxHwAE7AIYDei6sgAAAABJRU5ErkJggg==");
  const auto asIs = image_prep::prepare(small);
  ASSERT_TRUE(asIs.has_value()) << asIs.error().message;
  EXPECT_TRUE(test::mapped("/libvips.so"));
  EXPECT_EQ(asIs->mediaType, "image/png");
  EXPECT_EQ(image_prep::prepare(small.substr(0, small.size() - 20)).error().message, "broken png image");

  // 2400 x 2, half transparent: fitted to 2000 pixels as a PNG.
  const std::string wide = decoded(
      "iVBORw0KGgoAAAANSUhEUgAACWAAAAACCAYAAADc6efsAAAAM0lEQVR42u3QMQEAAAgDIOMspvGMZQa9OShATdIAAAAAAAAAAADclQQAA"
      "AAAAAAAAICfBcUg47TZqGCaAAAAAElFTkSuQmCC");
  const auto fitted = image_prep::prepare(wide);
  ASSERT_TRUE(fitted.has_value()) << fitted.error().message;
  EXPECT_EQ(fitted->mediaType, "image/png");
  EXPECT_EQ(fitted->width, 2000);
  EXPECT_EQ(fitted->height, 1);

  // A transparent GIF, which a bug report takes only as a JPEG on white.
  const auto bug = image_prep::prepareBug(decoded("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7"));
  ASSERT_TRUE(bug.has_value()) << bug.error().message;
  EXPECT_EQ(bug->mediaType, "image/jpeg");
  EXPECT_EQ(bug->width, 1);
}

TEST(ImageLibraryLoading, LoadRefusesAMissingLibraryAndOneWithoutTheFunctions) {
  const struct {
    const char* file;
    const char* why;
  } cases[] = {{"libquv-no-such-library.so.0", "libquv-no-such-library.so.0"}, {"libc.so.6", "no vips_"}};
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(VipsLibrary::load(c.file, why).has_value()) << c.file;
    EXPECT_THAT(why, HasSubstr(c.why)) << c.file;
  }
}

}  // namespace
}  // namespace quv
