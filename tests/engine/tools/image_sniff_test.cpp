/*
 * Feeds hand-built file headers to image_sniff::header and compares what it reports, a format name
 * with width and height or nothing at all. Small helpers assemble PNG, RIFF/WebP and JPEG starts,
 * and a single table runs them beside GIF and plain text input. The helpers hold just enough bytes
 * to carry the size fields, so the expected sizes rest on header parsing and not on decoding a
 * picture. Cases that expect nothing cover truncated, malformed and foreign data.
 */
#include "engine/tools/image_sniff.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quv {
namespace {

// Takes ints so that values above 0x7F, such as 0x89, can stand in the braces without a narrowing
// error. Zero bytes are kept, where a plain string literal would end at the first one.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

const std::string kPNGSignature = bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});

// Width and height go out big-endian, so 1000 becomes 0, 0, 3, 0xE8. The height fills bytes 20 to
// 23, which is why cutting the string to 22 bytes leaves half of it.
std::string png(std::uint32_t width, std::uint32_t height, std::string_view chunk = "IHDR") {
  std::string out = kPNGSignature + bytes({0, 0, 0, 13}) + std::string(chunk);
  for (std::uint32_t v : {width, height}) {
    out += bytes({int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)});
  }
  return out + bytes({8, 6, 0, 0, 0});
}

// The body starts with the chunk's own four-byte size, which callers supply as filler; the RIFF
// size stays zero.
std::string riff(std::string_view chunk, std::string body) {
  return "RIFF" + bytes({0, 0, 0, 0}) + "WEBP" + std::string(chunk) + body;
}

// A JPEG start, some segments, then a frame header of the given marker.
std::string jpeg(int marker, int width, int height, std::string before = "") {
  // The frame header stores height before width, both big-endian: 4000 is written as 15, 160.
  std::string out = bytes({0xFF, 0xD8}) + before;
  out += bytes({0xFF, marker, 0, 17, 8, height >> 8, height & 255, width >> 8, width & 255, 3});
  return out + std::string(8, '\0');
}

TEST(ImageSniffTest, ReadsFormatAndSize) {
  // A segment length counts its own two bytes, so 16 leaves 14 bytes of payload.
  const std::string app0 = bytes({0xFF, 0xE0, 0, 16}) + std::string(14, 'J');
  const std::string fill = bytes({0xFF, 0xFF});
  // A restart marker carries no length, so a parser that read one here would jump to the wrong
  // place.
  const std::string restart = bytes({0xFF, 0xD0});
  struct Case {
    const char* name;
    std::string data;
    std::optional<ImageHeader> header;
  };
  // Lossy WebP sizes use the low 14 bits of a little-endian pair: 0x90, 0xC1 is 0xC190, which
  // masks to 400. The extended form stores size minus one in three bytes: 0x1F, 0x03, 0 is 799,
  // hence 800.
  const Case cases[] = {
      {"png", png(1000, 800), ImageHeader{"png", 1000, 800}},
      {"png large", png(60000, 60000), ImageHeader{"png", 60000, 60000}},
      {"png without IHDR", png(10, 10, "IDAT"), std::nullopt},
      {"png zero width", png(0, 10), std::nullopt},
      {"png cut inside the height", png(10, 10).substr(0, 22), std::nullopt},
      {"gif89a", "GIF89a" + bytes({0x2C, 0x01, 0x10, 0x00}), ImageHeader{"gif", 300, 16}},
      {"gif87a", "GIF87a" + bytes({1, 0, 2, 0}), ImageHeader{"gif", 1, 2}},
      {"gif of 8 bytes", "GIF89a" + bytes({1, 0}), std::nullopt},
      {"webp lossy", riff("VP8 ", std::string(10, 'x') + bytes({0x90, 0xC1, 0x58, 0x42})),
       ImageHeader{"webp", 400, 600}},
      {"webp lossy too short", riff("VP8 ", std::string(10, 'x') + bytes({0x90, 0x01})), std::nullopt},
      // width-1 = 99 and height-1 = 49 packed in 14-bit fields after the 0x2F signature byte.
      {"webp lossless", riff("VP8L", bytes({0, 0, 0, 0, 0x2F, 99, 49 << 6 & 0xFF, 49 >> 2, 0})),
       ImageHeader{"webp", 100, 50}},
      {"webp lossless without signature", riff("VP8L", bytes({0, 0, 0, 0, 0x2E, 99, 0, 0, 0})), std::nullopt},
      {"webp extended", riff("VP8X", bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x1F, 0x03, 0, 0xDF, 0x01, 0})),
       ImageHeader{"webp", 800, 480}},
      {"webp extended cut short", riff("VP8X", bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x1F})), std::nullopt},
      {"webp other chunk", riff("ALPH", std::string(20, 'x')), std::nullopt},
      {"jpeg baseline", jpeg(0xC0, 4000, 3000, app0), ImageHeader{"jpeg", 4000, 3000}},
      {"jpeg progressive after fill and restart", jpeg(0xC2, 640, 480, app0 + fill + restart),
       ImageHeader{"jpeg", 640, 480}},
      {"jpeg huffman table is no frame", jpeg(0xC4, 1, 1) , std::nullopt},
      {"jpeg broken marker", bytes({0xFF, 0xD8, 0x00, 0xC0, 0, 0, 0, 0}), std::nullopt},
      {"jpeg short segment", bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 1, 0, 0}), std::nullopt},
      {"jpeg frame beyond the probe",
       jpeg(0xC0, 10, 10, [] {
         // Each pass adds 65,537 bytes, so two passes put the frame header past 131,000 bytes.
         std::string segments;
         while (segments.size() < 70000) segments += bytes({0xFF, 0xE1, 0xFF, 0xFF}) + std::string(0xFFFD, 'x');
         return segments;
       }()),
       std::nullopt},
      {"text", "hello, world", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(image_sniff::header(c.data), c.header) << c.name;
}

}  // namespace
}  // namespace quv
