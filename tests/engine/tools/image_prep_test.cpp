/*
 * Checks how pictures are made ready for the model (prepare, prepareFile) and for bug reports
 * (prepareBug), which have tighter limits on size and sides. Most tests draw a picture with
 * libvips, encode it in memory with Picture::save and hand over the bytes. The result is either
 * the same bytes in base64 or a redrawn PNG or JPEG, which expectConsistent decodes again to
 * compare with the stated type and sides. Flat grey and random noise are the two extremes of
 * compression, and so steer which encoding or size is chosen. The helpers that draw from nothing
 * call startVips first, because libvips must be running before its operations are used.
 */
#include "engine/tools/image_prep.h"

#include <vips/vips.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>

#include "engine/base/base64.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Fixtures are drawn with libvips in the test itself.
class Picture {
 public:
  // Takes over the caller's reference, which the destructor releases. The move constructor empties
  // its source and also rules out copying, so a reference is not released twice. A null image is
  // allowed and stands for a failed operation.
  explicit Picture(VipsImage* image) : image_(image) {}
  Picture(Picture&& other) noexcept : image_(std::exchange(other.image_, nullptr)) {}
  ~Picture() {
    if (image_) g_object_unref(image_);
  }
  VipsImage* get() const { return image_; }

  // Encoded by file suffix and options, e.g. ".png[compression=0]".
  std::string save(const char* format) const {
    void* buffer = nullptr;
    std::size_t size = 0;
    if (vips_image_write_to_buffer(image_, format, &buffer, &size, nullptr) != 0) {
      ADD_FAILURE() << vips_error_buffer();
      return {};
    }
    // The bytes are copied out because libvips allocated the buffer and it has to go back through
    // g_free. A failed encode returns an empty string and marks the test as failed without
    // stopping it.
    std::string out(static_cast<const char*>(buffer), size);
    g_free(buffer);
    return out;
  }

 private:
  VipsImage* image_;
};

void startVips() {
  // The static makes initialisation run once per process, however many pictures are drawn.
  static const bool started = VIPS_INIT("quv-tests") == 0;
  ASSERT_TRUE(started);
}

// Wraps the image even when rc reports a failure, so that whatever was produced is still released.
// Callers that need a usable picture must check for null themselves.
Picture checked(int rc, VipsImage* image) {
  if (rc != 0) ADD_FAILURE() << vips_error_buffer();
  return Picture(image);
}

// A flat grey picture: compresses to almost nothing.
Picture flat(int width, int height, int bands = 3) {
  startVips();
  VipsImage *black = nullptr, *grey = nullptr, *out = nullptr;
  vips_black(&black, width, height, "bands", bands, nullptr);
  // Computes 0 × 1 + 128 for each band, so with four bands the alpha is 128 as well. The result is
  // floating point, hence the cast to bytes below.
  vips_linear1(black, &grey, 1.0, 128.0, nullptr);
  g_object_unref(black);
  const int rc = vips_copy(grey, &out, "interpretation", bands >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W,
                           nullptr);
  VipsImage* cast = nullptr;
  vips_cast_uchar(out, &cast, nullptr);
  g_object_unref(grey);
  g_object_unref(out);
  return checked(rc, cast);
}

// Random noise: does not compress at all.
Picture noise(int width, int height, int bands = 3) {
  startVips();
  // One single-band image per channel, four at most. Each band has its own fixed seed: the
  // channels differ from each other, yet the picture is the same on each run, which keeps the size
  // checks repeatable.
  VipsImage* channels[4] = {};
  for (int b = 0; b < bands; ++b) vips_gaussnoise(&channels[b], width, height, "mean", 128.0, "sigma", 80.0, "seed", b + 1, nullptr);
  VipsImage *joined = nullptr, *cast = nullptr, *out = nullptr;
  vips_bandjoin(channels, &joined, bands, nullptr);
  for (int b = 0; b < bands; ++b) g_object_unref(channels[b]);
  vips_cast_uchar(joined, &cast, nullptr);
  g_object_unref(joined);
  const int rc = vips_copy(cast, &out, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
  g_object_unref(cast);
  return checked(rc, out);
}

// Black and white pixels at random: as hard on JPEG as a picture gets.
Picture speckle(int width, int height) {
  const Picture grey = noise(width, height);
  VipsImage *bits = nullptr, *out = nullptr;
  // The comparison writes 255 where it holds and 0 elsewhere, separately in each band, so
  // neighbouring pixels jump between extremes.
  vips_moreeq_const1(grey.get(), &bits, 128.0, nullptr);
  const int rc = vips_copy(bits, &out, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
  g_object_unref(bits);
  return checked(rc, out);
}

// A decoder separate from the code under test. Each character adds six bits, and a byte is taken
// as soon as eight are waiting. For "TW", 19 and 22 give 19 × 64 + 22 = 1238 with 12 bits;
// shifting right by 4 leaves 77, the letter M. Decoding stops at the first character outside the
// alphabet, which covers the "=" padding.
std::string decode64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
  };
  std::string out;
  int bits = 0, buffer = 0;
  for (char c : text) {
    const int v = value(c);
    if (v < 0) break;
    buffer = buffer << 6 | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // The mask is needed because bits already written out stay in the buffer above the new ones.
      out.push_back(static_cast<char>((buffer >> bits) & 255));
    }
  }
  return out;
}

// The decoded picture of a prepared image, to compare what it says with what it holds.
Picture opened(const PreparedImage& image, std::string& bytes) {
  // libvips reads from this memory without copying it, so the caller owns the string and must keep
  // it unchanged for as long as the picture is in use.
  bytes = decode64(image.data);
  return checked(0, vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr));
}

void expectConsistent(const PreparedImage& image) {
  // Declared before the picture so that it is destroyed after it.
  std::string bytes;
  const Picture picture = opened(image, bytes);
  ASSERT_NE(picture.get(), nullptr);
  EXPECT_EQ(vips_image_get_width(picture.get()), image.width);
  EXPECT_EQ(vips_image_get_height(picture.get()), image.height);
  // A second opinion from the project's own header reader, which has to agree with both libvips
  // and the stated values.
  const auto header = image_prep::header(bytes);
  ASSERT_TRUE(header);
  EXPECT_EQ("image/" + header->format, image.mediaType);
  EXPECT_EQ(header->width, image.width);
  EXPECT_EQ(header->height, image.height);
}

TEST(ImagePrepTest, ImagePaths) {
  // Only the last suffix of the file name counts, in either case. A suffix on a folder, or a name
  // that is nothing but ".png", does not make an image path.
  for (const char* yes : {"shot.PNG", "a.jpeg", "dir.x/a.JPG", "b.gif", "c.webp"}) EXPECT_TRUE(image_prep::isImagePath(yes)) << yes;
  for (const char* no : {"a.bmp", "a.tiff", "png", "dir.png/readme", ".png", "a.png.txt"}) EXPECT_FALSE(image_prep::isImagePath(no)) << no;

  const PreparedImage image{"image/webp", "AAAA", 1, 2};
  EXPECT_EQ(image.format(), "webp");
  EXPECT_EQ(image.block(), (ImageBlock{"image/webp", "AAAA"}));
}

TEST(ImagePrepTest, ImageInsideTheLimitsIsSentAsItIs) {
  const std::string png = noise(1000, 800).save(".png");
  // Guards the fixture: were the PNG over the limit, it would be redrawn and the test would no
  // longer cover the untouched path.
  ASSERT_LT(png.size(), image_prep::maxBytes);
  const auto prepared = image_prep::prepare(png);
  ASSERT_TRUE(prepared) << prepared.error().message;
  EXPECT_EQ(*prepared, (PreparedImage{"image/png", base64::encode(png), 1000, 800}));
}

TEST(ImagePrepTest, LargeSidesAreFittedToTwoThousand) {
  struct Case {
    int width, height;
    const char* format;
    std::int64_t w, h;
  };
  // The longer side becomes 2000 and the other follows in proportion, but never falls below one
  // pixel: 2 × 2000 / 5000 is 0.8 and still has to give 1. Flat grey fits as a PNG whatever format
  // came in.
  const Case cases[] = {
      {4000, 3000, ".jpg", 2000, 1500},
      {10, 5000, ".png", 4, 2000},
      {2, 5000, ".png", 1, 2000},
      {2500, 2500, ".webp", 2000, 2000},
  };
  for (const Case& c : cases) {
    const auto prepared = image_prep::prepare(flat(c.width, c.height).save(c.format));
    ASSERT_TRUE(prepared) << prepared.error().message;
    EXPECT_EQ(prepared->mediaType, "image/png") << c.width << "x" << c.height;
    EXPECT_EQ(prepared->width, c.w);
    EXPECT_EQ(prepared->height, c.h);
    expectConsistent(*prepared);
  }
}

TEST(ImagePrepTest, OrientationTagDoesNotTurnTheImage) {
  Picture picture = flat(4000, 3000);
  // Must be set before saving, so that it is written into the JPEG. Had the tag turned the picture
  // on its side, the result would be 1500 × 2000.
  vips_image_set_int(picture.get(), "orientation", 6);
  const auto prepared = image_prep::prepare(picture.save(".jpg"));
  ASSERT_TRUE(prepared) << prepared.error().message;
  EXPECT_EQ(prepared->width, 2000);
  EXPECT_EQ(prepared->height, 1500);
  expectConsistent(*prepared);
}

TEST(ImagePrepTest, OversizedDataIsReencodedAtItsOwnSize) {
  // Uncompressed, a smooth picture is over 5 MiB but fits again as a PNG; noise does not and becomes JPEG.
  const std::string smooth = flat(1500, 1500).save(".png[compression=0]");
  // 1500 × 1500 × 3 bytes is 6.75 million, so the data is too big although the sides are within
  // the limit. That separates re-encoding from shrinking.
  ASSERT_GT(smooth.size(), 6'000'000u);
  auto prepared = image_prep::prepare(smooth);
  ASSERT_TRUE(prepared) << prepared.error().message;
  EXPECT_EQ(prepared->mediaType, "image/png");
  EXPECT_EQ(prepared->width, 1500);
  // The limit applies to the image bytes, so the base64 text, a third longer, is decoded before
  // measuring.
  EXPECT_LE(decode64(prepared->data).size(), image_prep::maxBytes);

  const std::string noisy = noise(1500, 1500, 4).save(".png");
  ASSERT_GT(noisy.size(), 6'000'000u);
  prepared = image_prep::prepare(noisy);
  ASSERT_TRUE(prepared) << prepared.error().message;
  EXPECT_EQ(prepared->mediaType, "image/jpeg");
  EXPECT_EQ(prepared->height, 1500);
  expectConsistent(*prepared);
}

TEST(ImagePrepTest, TransparencyStaysInPNGAndTurnsWhiteForBugReports) {
  // Noise whose left half is fully transparent.
  Picture rgb = noise(1200, 1200);
  VipsImage *alpha = nullptr, *mask = nullptr, *rgba = nullptr;
  // Each pixel of this image holds its own coordinates, x in band 0 and y in band 1. Comparing x
  // with 600 turns it into an alpha channel split down the middle.
  vips_xyz(&alpha, 1200, 1200, nullptr);
  vips_extract_band(alpha, &mask, 0, nullptr);  // x
  g_object_unref(alpha);
  VipsImage* opaque = nullptr;
  vips_moreeq_const1(mask, &opaque, 600.0, nullptr);  // 255 on the right half, 0 on the left
  g_object_unref(mask);
  vips_bandjoin2(rgb.get(), opaque, &rgba, nullptr);
  g_object_unref(opaque);
  Picture picture(rgba);

  // 3000 pixels is too wide, so this picture is redrawn, and its four bands show that the alpha
  // survived.
  auto model = image_prep::prepare(flat(3000, 10, 4).save(".png"));
  ASSERT_TRUE(model) << model.error().message;
  std::string bytes;
  EXPECT_EQ(vips_image_get_bands(opened(*model, bytes).get()), 4);

  const std::string png = picture.save(".png");
  ASSERT_GT(png.size(), image_prep::bugMaxBytes);
  const auto bug = image_prep::prepareBug(png);
  ASSERT_TRUE(bug) << bug.error().message;
  EXPECT_EQ(bug->mediaType, "image/jpeg");
  const Picture out = opened(*bug, bytes);
  ASSERT_NE(out.get(), nullptr);
  double left = 0;
  VipsImage* half = nullptr;
  // Stops eight pixels short of the middle, because JPEG smears the noise of the right half a
  // little across the edge. The darkest value left must be nearly white; 240 and not 255 leaves
  // room for compression loss.
  vips_crop(out.get(), &half, 0, 0, static_cast<int>(bug->width / 2) - 8, static_cast<int>(bug->height), nullptr);
  vips_min(half, &left, nullptr);
  g_object_unref(half);
  EXPECT_GE(left, 240.0);
}

TEST(ImagePrepTest, BugReportLadderEndsUnderOneMebibyte) {
  const auto bug = image_prep::prepareBug(speckle(1600, 1600).save(".gif"));
  ASSERT_TRUE(bug) << bug.error().message;
  EXPECT_EQ(bug->mediaType, "image/jpeg");
  EXPECT_LE(decode64(bug->data).size(), image_prep::bugMaxBytes);
  EXPECT_LE(bug->width, image_prep::bugMaxSide);
  // A GIF is always drawn anew; random pixels do not fit at full size, so the sides shrink by a quarter
  // at a time until the JPEG fits.
  std::int64_t w = 1600, h = 1600;
  while (w > bug->width) std::tie(w, h) = std::pair(w * 3 / 4, h * 3 / 4);
  // The sides go 1600, 1200, 900, 675, 506 and so on, rounded down at each step. The loop stops at
  // the first step not wider than the result, so a width that is not on this ladder fails here.
  EXPECT_EQ(bug->width, w);
  EXPECT_EQ(bug->height, h);
  EXPECT_LT(bug->width, 1600);
  expectConsistent(*bug);
}

TEST(ImagePrepTest, BugReportKeepsSmallImagesAndRedrawsTheRest) {
  const std::string png = flat(300, 200).save(".png");
  auto kept = image_prep::prepareBug(png);
  ASSERT_TRUE(kept) << kept.error().message;
  EXPECT_EQ(kept->data, base64::encode(png));

  // Small enough to keep, but a GIF is redrawn as JPEG for a bug report whatever its size.
  const std::string gif = flat(300, 200).save(".gif");
  auto redrawn = image_prep::prepareBug(gif);
  ASSERT_TRUE(redrawn) << redrawn.error().message;
  EXPECT_EQ(redrawn->mediaType, "image/jpeg");
  EXPECT_EQ(redrawn->width, 300);
  expectConsistent(*redrawn);

  // Over 1 MiB uncompressed, so drawn anew, and fitted to 1600 on its way.
  const auto fitted = image_prep::prepareBug(flat(3000, 2000).save(".png[compression=0]"));
  ASSERT_TRUE(fitted) << fitted.error().message;
  EXPECT_EQ(fitted->width, 1600);
  // 2000 × 1600 / 3000 is 1066.67, rounded down.
  EXPECT_EQ(fitted->height, 1066);
  expectConsistent(*fitted);
}

TEST(ImagePrepTest, RefusesWhatItCannotUse) {
  const std::string png = noise(200, 100).save(".png");
  std::string declaresHuge = png;
  // Claim 60000 × 60000 in the header of a small file.
  for (int offset : {16, 20}) declaresHuge.replace(offset, 4, std::string("\x00\x00\xEA\x60", 4));
  std::string declares20k = png;
  for (int offset : {16, 20}) declares20k.replace(offset, 4, std::string("\x00\x00\x4E\x20", 4));
  struct Case {
    const char* name;
    std::string data;
    std::string model;
    std::string bug;
  };
  const Case cases[] = {
      {"text", "just some words\n", "not a PNG, JPEG, GIF or WebP image", "not a PNG, JPEG, GIF or WebP image"},
      {"truncated png", png.substr(0, png.size() / 2), "broken png image", "broken png image"},
      {"png declaring 60000 pixels a side", declaresHuge, "image too large (60000x60000)",
       "image too large (60000x60000)"},
      {"png declaring 20000 pixels a side", declares20k, "image too large (20000x20000)",
       "image too large (20000x20000)"},
  };
  for (const Case& c : cases) {
    const auto model = image_prep::prepare(c.data);
    ASSERT_FALSE(model) << c.name;
    EXPECT_EQ(model.error().message, c.model) << c.name;
    const auto bug = image_prep::prepareBug(c.data);
    ASSERT_FALSE(bug) << c.name;
    EXPECT_EQ(bug.error().message, c.bug) << c.name;
  }
}

TEST(ImagePrepTest, FilesAreMeasuredBeforeTheyAreRead) {
  test::TempDir dir;
  // Sparse files of the limit's size and one byte more.
  const fs::path exact = dir.write("exact.png", "");
  // A file of exactly the limit is still read and then refused for its content; one byte more is
  // refused for its size. This pins the limit as inclusive.
  fs::resize_file(exact, image_prep::maxInput);
  const fs::path over = dir.write("over.png", "");
  fs::resize_file(over, image_prep::maxInput + 1);
  const fs::path text = dir.write("words.png", "words");
  // Opening a pipe for reading normally waits for a writer, and there is none here, so code that
  // simply opened the path would hang.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.png").c_str(), 0600), 0);
  const std::pair<fs::path, std::string> cases[] = {
      {exact, "image " + exact.string() + ": not a PNG, JPEG, GIF or WebP image"},
      {over, "image " + over.string() + ": larger than 50 MB"},
      {text, "image " + text.string() + ": not a PNG, JPEG, GIF or WebP image"},
      {dir.path() / "missing.png", "image " + (dir.path() / "missing.png").string() + ": no such file or it cannot be read"},
      {dir.path() / "pipe.png", "image " + (dir.path() / "pipe.png").string() + ": it cannot be read"},
  };
  for (const auto& [path, message] : cases) {
    const auto prepared = image_prep::prepareFile(path);
    ASSERT_FALSE(prepared) << path;
    EXPECT_EQ(prepared.error().message, message);
  }
  const std::string png = flat(20, 10).save(".png");
  const auto fine = image_prep::prepareFile(dir.write("fine.png", png));
  ASSERT_TRUE(fine) << fine.error().message;
  EXPECT_EQ(fine->data, base64::encode(png));
}

TEST(ImagePrepTest, BugReportPathsHonourReadRules) {
  test::TempDir dir;
  const std::string png = flat(20, 10).save(".png");
  dir.write("secret/shot.png", png);
  dir.write("work/shot.png", png);
  // The link sits in the allowed folder but leads to the denied one, so the rule has to be asked
  // about the link's target as well.
  fs::create_symlink(dir.path() / "secret/shot.png", dir.path() / "work/link.png");
  const std::string secret = (dir.path() / "secret").string();
  ToolContext context;
  context.cwd = dir.path() / "work";
  context.readDenied = [&](const std::string& path) { return path.starts_with(secret + "/"); };

  EXPECT_TRUE(image_prep::prepareBug(std::string_view("shot.png"), context));
  // Both refusals name the path as it was given, not where it leads. The same bytes were accepted
  // from the work folder just above, so the rule is what makes the difference.
  for (const char* path : {"link.png", "../secret/shot.png"}) {
    const auto refused = image_prep::prepareBug(std::string_view(path), context);
    ASSERT_FALSE(refused) << path;
    EXPECT_EQ(refused.error().message, "image " + std::string(path) + ": denied by a Read rule");
  }
  dir.write("work/notes.txt", "words");
  const auto notImage = image_prep::prepareBug(std::string_view("notes.txt"), context);
  ASSERT_FALSE(notImage);
  EXPECT_EQ(notImage.error().message,
            "image " + (dir.path() / "work/notes.txt").string() + ": not a PNG, JPEG, GIF or WebP image");
}

TEST(ImagePrepTest, AnimatedGIFIsSentWholeOrCutToItsFirstFrame) {
  // Three frames stacked as pages.
  Picture frames = flat(30, 60);
  // Splits the 60 rows into three frames of 20. The stated height is that of one frame, although
  // the whole animation is sent.
  vips_image_set_int(frames.get(), "page-height", 20);
  const std::string small = frames.save(".gif");
  const auto whole = image_prep::prepare(small);
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_EQ(whole->data, base64::encode(small));
  EXPECT_EQ(whole->height, 20);

  // Too wide to send as it is, so it is redrawn from the first frame: 3000 × 100 becomes 2000 ×
  // 66. Keeping the three frames stacked would give a height of 200.
  Picture tall = flat(3000, 300);
  vips_image_set_int(tall.get(), "page-height", 100);
  const auto cut = image_prep::prepare(tall.save(".gif"));
  ASSERT_TRUE(cut) << cut.error().message;
  EXPECT_EQ(cut->width, 2000);
  EXPECT_EQ(cut->height, 66);
  expectConsistent(*cut);
}

// The first image a process prepares must set libvips up itself: no fixture has touched it here.
TEST(ImagePrepFirstUse, HandMadePNGBeforeAnythingElseStartedTheLibrary) {
  // Written out by hand because flat or noise would call startVips and hide a missing set-up. For
  // the same reason the test proves first use only in a process where no earlier test has started
  // libvips. The length is given because the data contains zero bytes.
  const std::string png("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 69);
  const auto prepared = image_prep::prepare(png);
  ASSERT_TRUE(prepared.has_value()) << prepared.error().message;
  EXPECT_EQ(image_prep::prepare(png.substr(0, png.size() - 20)).error().message, "broken png image");
}

}  // namespace
}  // namespace quv
