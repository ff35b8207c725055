/*
 * Pins how pasted images are tied to text marks such as "[Image #1]". Adding an image returns its
 * mark, and the text is later handed back so that marks still in it select images or are cut out.
 * The object never holds that text, so the caller must keep what remove returns.
 */
#include "core/composer/image_attachments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quv {
namespace {

PreparedImage image(std::string data) { return PreparedImage{"image/png", std::move(data), 1, 1}; }

TEST(ImageAttachments, NumbersOnlyGrowUntilCleared) {
  ImageAttachments images;
  EXPECT_TRUE(images.isEmpty());
  EXPECT_EQ(images.add(image("a"), "a.png"), "[Image #1]");
  EXPECT_EQ(images.add(image("b"), "b.png"), "[Image #2]");
  EXPECT_EQ(images.add(image("c"), "c.png"), "[Image #3]");
  EXPECT_EQ(images.remove(2, "x [Image #2] y"), "x y");
  // Removing number 2 doesn't free it, so this gets 4. Reusing a number could tie a mark left in
  // some text to the wrong image.
  EXPECT_EQ(images.add(image("d"), "d.png"), "[Image #4]");
  std::vector<std::int64_t> numbers;
  for (const auto& item : images.items()) numbers.push_back(item.number);
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 3, 4}));
  images.clear();
  EXPECT_TRUE(images.isEmpty());
  EXPECT_EQ(images.add(image("e"), "e.png"), "[Image #1]");
}

TEST(ImageAttachments, UsedImagesFollowTheItemsOrderOnceEach) {
  ImageAttachments images;
  images.add(image("one"), "1");
  images.add(image("two"), "2");
  EXPECT_EQ(images.used("[Image #2] then [Image #1] and [Image #2]"),
            (std::vector<PreparedImage>{image("one"), image("two")}));
  EXPECT_EQ(images.used("the marks were deleted"), std::vector<PreparedImage>{});

  // "[Image #1" is a prefix of "[Image #10]", so a match that ignored the closing bracket would
  // also pick up the first image.
  ImageAttachments many;
  for (int i = 1; i <= 10; ++i) many.add(image(std::to_string(i)), "n");
  EXPECT_EQ(many.used("only [Image #10]"), std::vector<PreparedImage>{image("10")});
}

TEST(ImageAttachments, RemovingTakesTheMarkAndOneBlank) {
  ImageAttachments images;
  images.add(image("a"), "a");
  images.add(image("b"), "b");
  EXPECT_EQ(images.remove(1, "look [Image #1] here [Image #2]"), "look here [Image #2]");
  EXPECT_EQ(images.items().size(), 1u);
  // The blank taken is the one after the mark, so with the mark at the end the blank before it
  // stays.
  EXPECT_EQ(images.remove(2, "end [Image #2]"), "end ");
  EXPECT_EQ(images.remove(7, "[Image #7][Image #7] x"), "x");  // unknown numbers still leave the text
  EXPECT_TRUE(images.isEmpty());
}

TEST(ImageAttachments, PastedPaths) {
  const std::string home = "/home/me";
  struct Case {
    std::string pasted;
    std::optional<std::string> path;
  };
  const std::vector<Case> cases = {
      {"'/tmp/My\\ Pics/a.PNG'\n", "/tmp/My Pics/a.PNG"},
      {"\"/tmp/b.jpeg\"", "/tmp/b.jpeg"},
      {"file:///tmp/x%20y.jpg", "/tmp/x y.jpg"},
      {"file://localhost/tmp/%ED%95%9C.gif", "/tmp/한.gif"},
      {"~/shot.webp", "/home/me/shot.webp"},
      {"  /tmp/c.png  ", "/tmp/c.png"},
      {"relative/a.png", std::nullopt},
      {"/tmp/a.txt", std::nullopt},
      {"/tmp/a.png\n/tmp/b.png", std::nullopt},
      {"", std::nullopt},
      {"'", std::nullopt},
      {"file://other-host/tmp/a.png", std::nullopt},  // not a local file URL: stays as typed, not a path
      {"file:///tmp/bad%zz.png", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ImageAttachments::pastedPath(c.pasted, home), c.path) << c.pasted;
}

TEST(ImageAttachments, Texts) {
  EXPECT_EQ(ImageAttachments::line("png", false), "이미지 첨부 (png)");
  EXPECT_EQ(ImageAttachments::line("jpeg", true), "모델에 이미지를 보여 줌 (jpeg)");
  EXPECT_EQ(ImageAttachments::failed("a.png", "too big"), "이미지를 붙이지 못했습니다(a.png): too big");
  EXPECT_EQ(ImageAttachments::mark(12), "[Image #12]");
}

}  // namespace
}  // namespace quv
