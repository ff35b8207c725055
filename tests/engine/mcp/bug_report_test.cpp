/*
 * Checks how a bug_report tool call is prepared before it goes out. The offered schema is widened
 * so that images can be named by path or token, missing product details are filled in, and convert
 * replaces each image reference with base64 data or refuses the whole call. Token parsing and the
 * wording of its errors are tested on their own, and the last test covers the routing sentences
 * added to tool descriptions. In the schema and fill tables both sides go through the same JSON
 * writer, so spacing in the literals does not matter.
 */
#include "engine/mcp/bug_report.h"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <string>
#include <vector>

#include "engine/base/base64.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

// A small flat picture drawn with libvips, encoded by suffix (".png", ".jpg").
std::string picture(const char* suffix, int width = 6, int height = 4) {
  // A static local runs VIPS_INIT once, on the first call, and keeps the result, which each later
  // call checks again.
  static const bool started = VIPS_INIT("quv-tests") == 0;
  EXPECT_TRUE(started);
  VipsImage *black = nullptr, *grey = nullptr, *cast = nullptr;
  // The picture starts as three bands of zeros; 0 * 1.0 + 90 makes every sample 90. The linear
  // step yields floating-point samples, so they are cast back to bytes before encoding.
  vips_black(&black, width, height, "bands", 3, nullptr);
  vips_linear1(black, &grey, 1.0, 90.0, nullptr);
  vips_cast_uchar(grey, &cast, nullptr);
  void* buffer = nullptr;
  std::size_t size = 0;
  EXPECT_EQ(vips_image_write_to_buffer(cast, suffix, &buffer, &size, nullptr), 0) << vips_error_buffer();
  // The bytes are copied out because the buffer belongs to GLib's allocator and is freed with
  // g_free right after.
  std::string out(static_cast<const char*>(buffer), size);
  g_free(buffer);
  // libvips computes pixels when they are asked for, so the source images must live until the
  // encoded file has been written. Each of the three holds its own reference to release.
  for (VipsImage* image : {black, grey, cast}) g_object_unref(image);
  return out;
}

JSONValue parsed(std::string_view text) {
  // A literal that does not parse is reported as a failure, and a default value is returned so
  // that the table can go on without dereferencing an error.
  auto value = JSONValue::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : JSONValue();
}

// The note as a JSON string literal, quotes included.
std::string noteLiteral(std::string_view before = "") {
  // The result already has its quotes and escapes, so the cases can splice it between raw string
  // pieces as a complete JSON value.
  std::string out;
  appendJSONString(out, std::string(before) + std::string(bug_report_call::imagesNote));
  return out;
}

TEST(BugReportSchema, WidensTheImageItemsWhereTheShapeAllowsIt) {
  // Each pair holds the given schema and the expected one. A "path" property that already exists
  // with type number is overwritten as a string, and a description that is no string, such as 7,
  // is replaced by the note. With items but no properties, only the description changes.
  const std::pair<std::string, std::string> cases[] = {
      // Offered the two references, "required" dropped, the note after the old description.
      {R"({"type":"object","properties":{"title":{"type":"string"},"images":{"type":"array","description":"Screenshots.",
          "items":{"type":"object","required":["data"],"properties":{"data":{"type":"string"},"path":{"type":"number"}}}}}})",
       R"({"type":"object","properties":{"title":{"type":"string"},"images":{"type":"array","description":)" +
           noteLiteral("Screenshots. ") +
           R"(,"items":{"type":"object","properties":{"data":{"type":"string"},"path":{"type":"string"},
          "image":{"type":"string"}}}}}})"},
      // Items without properties keep "required"; an empty description becomes the note alone.
      {R"({"properties":{"images":{"description":"","items":{"required":["data"]}}}})",
       R"({"properties":{"images":{"description":)" + noteLiteral() + R"(,"items":{"required":["data"]}}}})"},
      {R"({"properties":{"images":{"description":7,"items":{}}}})",
       R"({"properties":{"images":{"description":)" + noteLiteral() + R"(,"items":{}}}})"},
      // Any missing level leaves the schema as it was.
      {R"({"type":"object"})", R"({"type":"object"})"},
      {R"({"properties":{"images":{"type":"array"}}})", R"({"properties":{"images":{"type":"array"}}})"},
      {R"({"properties":{"images":{"items":true}}})", R"({"properties":{"images":{"items":true}}})"},
      {R"({"properties":[]})", R"({"properties":[]})"},
      {"null", "null"},
  };
  for (const auto& [given, expected] : cases) {
    EXPECT_EQ(bug_report_call::schema(parsed(given)).jsonString(), parsed(expected).jsonString()) << given;
  }
}

TEST(BugReportFill, NamesThisProductAndItsVersionAndSystemOnlyForIt) {
  const BugReportDefaults defaults{"QUV", "1.4.0", "Linux 6.1.0 x86_64"};
  // An absent or empty product counts as missing and is filled in; false, 3 and another name do
  // not. Version and system are added only when the product is, or has become, QUV, and values
  // already present are kept. Another product therefore never gets this one's version, and an
  // argument that is no object comes back unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"title":"t"})", R"({"title":"t","product":"QUV","version":"1.4.0","os":"Linux 6.1.0 x86_64"})"},
      {R"({"product":"","version":"","os":null})", R"({"product":"QUV","version":"1.4.0","os":"Linux 6.1.0 x86_64"})"},
      {R"({"product":"QUV","version":"0.9","os":"mine"})", R"({"product":"QUV","version":"0.9","os":"mine"})"},
      {R"({"product":"OTHER"})", R"({"product":"OTHER"})"},
      {R"({"product":"OTHER","version":"2"})", R"({"product":"OTHER","version":"2"})"},
      {R"({"product":false})", R"({"product":false})"},
      {R"({"product":3})", R"({"product":3})"},
      {R"(["not","an","object"])", R"(["not","an","object"])"},
  };
  for (const auto& [given, expected] : cases) {
    EXPECT_EQ(bug_report_call::fill(parsed(given), defaults).jsonString(), parsed(expected).jsonString()) << given;
  }
  // Empty defaults are never written.
  EXPECT_EQ(bug_report_call::fill(parsed("{}"), BugReportDefaults{"QUV", "", ""}), parsed(R"({"product":"QUV"})"));
}

TEST(BugReportToken, ReadsTheNumberOfAnImageToken) {
  // Brackets, the word "image" in any case, the "#" and the spaces between them are all optional,
  // and a closing bracket may be missing, but nothing else may stand before or after the number.
  // Zero is read as a number here; convert refuses it later because no such image is attached.
  // INT64_MAX still fits, and one more gives nullopt instead of wrapping round.
  const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
      {"[Image #1]", 1},
      {"  [image #2]\n", 2},
      {"IMAGE 3", 3},
      {"#4", 4},
      {"5", 5},
      {"[ Image  #  12 ]", 12},
      {"[Image#7", 7},
      {"image #0", 0},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},  // more digits than fit
      {"[Image #]", std::nullopt},
      {"[Image #one]", std::nullopt},
      {"[Picture #1]", std::nullopt},
      {"[Image #1] and more", std::nullopt},
      {"[Image ##1]", std::nullopt},
      {"\xD9\xA3", std::nullopt},  // a digit of another script
      {"", std::nullopt},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(bug_report_call::token(text), number) << text;
}

class BugReportConvert : public ::testing::Test {
 protected:
  BugReportConvert() {
    // The same bytes are kept in memory and written to the folder, so the tests can work out the
    // expected base64 without reading the files back.
    png = picture(".png");
    jpeg = picture(".jpg");
    folder.write("shot.png", png);
    folder.write("photo.jpg", jpeg);
    folder.write("secret/hidden.png", png);
    // Relative paths such as "shot.png" are resolved against this folder.
    context.cwd = folder.path();
    // The file in secret is a valid PNG that exists, so nothing but this rule can be the reason
    // for its refusal.
    context.readDenied = [](const std::string& path) { return path.find("/secret/") != std::string::npos; };
    // Each number stands for one situation: 1 is a good image, 2 has data that is not base64, 3 is
    // valid base64 of something that is no image, and any other number was never attached.
    context.attachedImage = [this](std::int64_t n) -> std::optional<PreparedImage> {
      if (n == 1) return PreparedImage{"image/png", base64::encode(png), 0, 0};
      if (n == 2) return PreparedImage{"image/png", "not base64!", 0, 0};
      if (n == 3) return PreparedImage{"image/png", base64::encode("plain text"), 0, 0};
      return std::nullopt;
    };
  }

  // Folds success and failure into one string, so a table can expect either the converted JSON or
  // the error message.
  std::string converted(std::string_view arguments) {
    auto result = bug_report_call::convert(parsed(arguments), context);
    return result ? result->jsonString() : result.error().message;
  }

  test::TempDir folder;
  std::string png;
  std::string jpeg;
  ToolContext context;
};

TEST_F(BugReportConvert, ReplacesPathsAndAttachedImagesWithTheImageItself) {
  // The exact element that must replace a reference, with its keys in the order the JSON writer
  // puts them.
  const std::string pngItem = R"({"data":")" + base64::encode(png) + R"(","mime_type":"image/png"})";
  const std::string jpegItem = R"({"data":")" + base64::encode(jpeg) + R"(","mime_type":"image/jpeg"})";
  // One call mixes a relative path, an absolute path and a token, and the order of the elements is
  // kept. The first element's caption is gone from the result: the new element holds only the data
  // and its type.
  EXPECT_EQ(converted(R"({"title":"t","images":[{"path":"shot.png","caption":"x"},{"path":")" +
                      (folder.path() / "photo.jpg").string() + R"("},{"image":"[Image #1]"}]})"),
            R"({"images":[)" + pngItem + "," + jpegItem + "," + pngItem + R"(],"title":"t"})");

  // Elements already in the server's form, or naming nothing usable, pass as they are.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"images":[{"data":"abc","mime_type":"image/gif","path":"shot.png"}]})",
       R"({"images":[{"data":"abc","mime_type":"image/gif","path":"shot.png"}]})"},
      {R"({"images":[{"data":null,"path":"shot.png"}]})", R"({"images":[)" + pngItem + "]}"},
      {R"({"images":[{"path":"","image":"[Image #1]"}]})", R"({"images":[)" + pngItem + "]}"},
      {R"({"images":[{"path":5}]})", R"({"images":[{"path":5}]})"},
      {R"({"images":["shot.png",7]})", R"({"images":["shot.png",7]})"},
      {R"({"images":[]})", R"({"images":[]})"},
      {R"({"images":"shot.png"})", R"({"images":"shot.png"})"},
      {R"([{"path":"shot.png"}])", R"([{"path":"shot.png"}])"},
  };
  // An element whose data is a string is left alone, even with a path beside it, while null data
  // counts as absent and the path is used. An empty path gives way to the image token. Numbers,
  // bare strings and arguments that are no object pass through untouched.
  for (const auto& [given, expected] : cases) EXPECT_EQ(converted(given), parsed(expected).jsonString()) << given;
}

TEST_F(BugReportConvert, RefusesTheWholeCallAtTheFirstBadImage) {
  const std::string hidden = (folder.path() / "secret/hidden.png").string();
  // Four usable images are refused for their number alone. Otherwise the message names the failing
  // element, counted from 0: in the third case images[0] is fine, yet images[1] stops the whole
  // call. A token that was understood is written in its full form, so "image #3" is reported as
  // [Image #3].
  const std::pair<std::string, std::string> cases[] = {
      {R"({"images":[{"path":"shot.png"},{"path":"shot.png"},{"path":"shot.png"},{"path":"shot.png"}]})",
       "bug_report: at most 3 images, got 4 \u2014 nothing was sent"},
      {R"({"images":[{"path":"secret/hidden.png"}]})",
       "bug_report: images[0]: image secret/hidden.png: denied by a Read rule \u2014 nothing was sent"},
      {R"({"images":[{"path":"shot.png"},{"path":"gone.png"}]})",
       "bug_report: images[1]: image " + (folder.path() / "gone.png").string() +
           ": no such file or it cannot be read \u2014 nothing was sent"},
      {R"({"images":[{"image":"[Image #0]"}]})",
       "bug_report: images[0]: no image [Image #0] was attached in this conversation \u2014 nothing was sent"},
      {R"({"images":[{"image":"[Image #9]"}]})",
       "bug_report: images[0]: no image [Image #9] was attached in this conversation \u2014 nothing was sent"},
      {R"({"images":[{"image":"[Image #2]"}]})",
       "bug_report: images[0]: image [Image #2] (image/png): not base64 \u2014 nothing was sent"},
      {R"({"images":[{"image":"image #3"}]})",
       "bug_report: images[0]: image [Image #3]: not a PNG, JPEG, GIF or WebP image \u2014 nothing was sent"},
      {R"({"images":[{"image":"[Image #]"}]})",
       R"(bug_report: images[0]: image "[Image #]": not an [Image #N] token — nothing was sent)"},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(converted(given), expected) << given;
}

TEST_F(BugReportConvert, ShowsAFaultyTokenAsAQuotedLiteral) {
  const std::pair<std::string, std::string> cases[] = {
      {"say \"cheese\"", R"(image "say \"cheese\"": not an [Image #N] token)"},
      {"back\\slash", R"(image "back\\slash": not an [Image #N] token)"},
      {"tab\there", R"(image "tab\there": not an [Image #N] token)"},
      {"one\ntwo\r", R"(image "one\ntwo\r": not an [Image #N] token)"},
      {std::string("nul\0!", 5), R"(image "nul\0!": not an [Image #N] token)"},
      {"bell\x07 esc\x1b", R"(image "bell\u{7} esc\u{1b}": not an [Image #N] token)"},
      {"caf\xC3\xA9", "image \"caf\xC3\xA9\": not an [Image #N] token"},
  };
  for (const auto& [text, message] : cases) {
    // Calls attached directly, so the message comes without the "bug_report: images[0]: " in front
    // and the "nothing was sent" at the end that convert adds.
    auto result = bug_report_call::attached(text, context);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error().message, message);
  }
}

TEST(BugRoutingNote, AddsTheRoutingSentenceToTheTwoToolsThatNeedIt) {
  // Both sentences begin with a space of their own. Trailing spaces of the old description are
  // therefore cut before one is added, and "File a report.  " still ends up with a single space in
  // between.
  const std::string bugNote =
      " Use this tool, and only this one, for every bug, error or quality report. Never send a bug report with "
      "dispatch_send.";
  const std::string sendNote =
      " Only for handing work to another session. Never use it for a bug, error or quality report: use bug_report "
      "for that. If bug_report is not available, do not send the report any other way: tell the user to use the "
      "app's bug report window.";
  // Each tool depends on its own switch: bug_report on bugSpace, dispatch_send on dispatch. With
  // that switch off the text comes back exactly as given, trailing spaces included.
  struct Case {
    std::string tool;
    std::string text;
    bool bugSpace;
    bool dispatch;
    std::string expected;
  };
  const Case cases[] = {
      {"bug_report", "File a report.", true, false, "File a report." + bugNote},
      {"bug_report", "File a report.  ", true, true, "File a report." + bugNote},
      {"bug_report", "File a report. ", false, true, "File a report. "},
      {"dispatch_send", "Send work.   ", false, true, "Send work." + sendNote},
      {"dispatch_send", "Send work.   ", true, false, "Send work.   "},
      {"mcp__dispatch__dispatch_send", "Send work.", false, true, "Send work."},
      {"other", "Other. ", true, true, "Other. "},
      {"bug_report", "", true, false, bugNote},
  };
  // The name has to match exactly, so the longer mcp__dispatch__dispatch_send gets no sentence. An
  // empty description becomes the sentence alone, with its leading space.
  for (const auto& c : cases) {
    EXPECT_EQ(bug_routing_note::description(c.tool, c.text, c.bugSpace, c.dispatch), c.expected) << c.tool;
  }
}

}  // namespace
}  // namespace quv
