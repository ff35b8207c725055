/*
 * Runs ReadTool on files in a temporary directory and compares whole outputs, error texts
 * included. The fixture's helpers produce both the file content and the numbered text expected
 * back, so a window of lines can be stated as a range. Text cases cover line splitting, offset and
 * limit, the character cut and the binary probe; the others cover paths, special files and the
 * hand-over of image names to image preparation. Each test gets a new fixture and so its own
 * directory.
 */
#include "engine/tools/read_tool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include <vips/vips.h>

#include "engine/tools/image_prep.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

class ReadToolTest : public ::testing::Test {
 protected:
  // The window is taken by value, so adding file_path leaves the caller's table of cases
  // untouched. Relative paths resolve against the context's cwd, which is the temporary directory.
  ToolOutput read(const std::string& path, JSONObject window = {}) {
    window["file_path"] = path;
    return tool.run(window, context, {});
  }
  // Builds the expected output for an inclusive range: the number right-aligned to six columns, a
  // tab, the line, and no newline after the last one.
  std::string numbered(int from, int to) {
    std::string out;
    for (int n = from; n <= to; ++n) {
      if (!out.empty()) out += '\n';
      std::string number = std::to_string(n);
      // The min keeps the unsigned subtraction from wrapping around when a number has more than
      // six digits.
      out += std::string(6 - std::min<std::size_t>(6, number.size()), ' ') + number + "\tline " + number;
    }
    return out;
  }
  std::string lines(int count) {
    std::string out;
    for (int n = 1; n <= count; ++n) out += "line " + std::to_string(n) + "\n";
    return out;
  }

  test::TempDir dir;
  // Initialized from dir, so it has to be declared after it.
  ToolContext context{.cwd = dir.path()};
  ReadTool tool;
};

TEST_F(ReadToolTest, LineSplittingAndNumbering) {
  // A final newline ends a line and does not start another, so the first two inputs read the same
  // and a lone newline is one empty line. Carriage returns stay in the text, and each invalid byte
  // becomes its own U+FFFD.
  const std::pair<std::string, std::string> cases[] = {
      {"a\nb\n", "     1\ta\n     2\tb"},
      {"a\nb", "     1\ta\n     2\tb"},
      {"\n", "     1\t"},
      {"x\r\ny\r\n", "     1\tx\r\n     2\ty\r"},
      {"bad \xff\xfe end\n", "     1\tbad \xEF\xBF\xBD\xEF\xBF\xBD end"},
  };
  for (const auto& [content, shown] : cases) {
    dir.write("f.txt", content);
    ToolOutput out = read("f.txt");
    EXPECT_EQ(out, (ToolOutput{shown, false, {}})) << content;
  }
}

TEST_F(ReadToolTest, Windows) {
  dir.write("three", lines(3));
  const std::pair<JSONObject, ToolOutput> cases[] = {
      {{{"offset", 4}}, ToolOutput::error("offset 4 is past the end of the file (3 lines)")},
      {{{"offset", 3}}, {numbered(3, 3), false, {}}},
      {{{"offset", 0}, {"limit", 1}}, {numbered(1, 1) + "\n[showing lines 1-1 of 3; pass offset/limit to read more]", false, {}}},
      {{{"offset", -2}, {"limit", -1}}, {numbered(1, 1) + "\n[showing lines 1-1 of 3; pass offset/limit to read more]", false, {}}},
      {{{"offset", 2.5}, {"limit", "1"}}, {numbered(1, 3), false, {}}},
      {{{"offset", 2}, {"limit", 2}}, {numbered(2, 3), false, {}}},
      {{{"offset", 2}, {"limit", 9223372036854775807.0}}, {numbered(2, 3), false, {}}},
  };
  for (const auto& [window, expected] : cases) EXPECT_EQ(read("three", window), expected) << JSONValue(window).jsonString();

  // With no limit given, 2000 lines are shown; the read from 2001 then picks up the remaining 500
  // without a gap or an overlap.
  dir.write("long", lines(2500));
  EXPECT_EQ(read("long"), (ToolOutput{numbered(1, 2000) +
                                           "\n[showing lines 1-2000 of 2500; pass offset/limit to read more]",
                                       false,
                                       {}}));
  EXPECT_EQ(read("long", {{"offset", 2001}}), (ToolOutput{numbered(2001, 2500), false, {}}));

  dir.write("empty", "");
  // Emptiness is reported ahead of the offset check, so offset 50 is no error here.
  EXPECT_EQ(read("empty", {{"offset", 50}}), (ToolOutput{"(empty file)", false, {}}));
}

TEST_F(ReadToolTest, WideNumbersAndTheCharacterCut) {
  std::string many(999'999, '\n');
  many += "last\n";
  dir.write("million", many);
  EXPECT_EQ(read("million", {{"offset", 1000000}}).content, "1000000\tlast");

  // Numbered text of 100,000 characters exactly is kept whole: 7 characters of number and tab per line.
  const std::string accent = "e\u0301";
  std::string body;
  // Each accented letter is two code points and three bytes but counts as one character. 99,993 of
  // them plus the 7 of the prefix make exactly 100,000; counting bytes or code points would cut
  // this text.
  for (int i = 0; i < 100'000 - 7; ++i) body += accent;
  dir.write("exact", body + "\n");
  EXPECT_EQ(read("exact").content, "     1\t" + body);
  dir.write("over", body + "x\nnext\nmore\n");
  EXPECT_EQ(read("over", {{"limit", 2}}).content,
            "     1\t" + body +
                "\n[output truncated at 100000 characters]\n[showing lines 1-2 of 3; pass offset/limit to read more]");
}

TEST_F(ReadToolTest, BinaryProbeLooksAtTheFirst8000Bytes) {
  // The zero byte sits at index 8000, just after the probed range; in the second file it is at
  // index 7999, the last byte probed.
  std::string late(8000, 'a');
  late += '\0';
  dir.write("late", late);
  EXPECT_FALSE(read("late").isError);
  std::string early(7999, 'a');
  early += '\0';
  dir.write("early", early);
  EXPECT_EQ(read("early"), ToolOutput::error((dir.path() / "early").string() + " looks like a binary file"));
}

TEST_F(ReadToolTest, PathsAndRefusals) {
  std::filesystem::create_directories(dir.path() / "sub");
  const std::string base = dir.path().string();
  EXPECT_EQ(tool.run(JSONObject{}, context, {}), ToolOutput::error("file_path is required"));
  EXPECT_EQ(tool.run(JSONObject{{"file_path", ""}}, context, {}), ToolOutput::error("file_path is required"));
  // Errors show the normalized absolute path: the ".." is resolved here, and the leading "./" and
  // trailing slash are gone below. A dangling link is reported under its own name, not its
  // target's.
  EXPECT_EQ(read("sub/../nothing"), ToolOutput::error("file not found: " + base + "/nothing"));
  EXPECT_EQ(read("./sub/"), ToolOutput::error(base + "/sub is a directory, not a file"));
  ASSERT_EQ(::symlink("nowhere", (dir.path() / "dangling").c_str()), 0);
  EXPECT_EQ(read("dangling"), ToolOutput::error("file not found: " + base + "/dangling"));
}

TEST_F(ReadToolTest, DevicesAndFifosAreRefusedWithoutBlocking) {
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  // Opening a FIFO for reading normally waits for a writer, and none exists here; /dev/zero would
  // open but never end. The time limit at the end covers all of these reads.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(read((dir.path() / "pipe").string()), ToolOutput::error("cannot read " + (dir.path() / "pipe").string()));
  EXPECT_EQ(read("/dev/zero"), ToolOutput::error("cannot read /dev/zero"));

  // Named as images, the same things get image preparation's own refusal, not the text reader's.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.png").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir.path() / "zero.jpg").c_str()), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (dir.path() / "s.gif").string();
  // sun_path is a short fixed array, so a long temporary directory has to stop the test here,
  // before the copy with its terminating zero overruns it.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  // Binding is what creates the socket file that the loop then tries to read.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  for (const char* name : {"pipe.png", "zero.jpg", "s.gif"}) {
    const std::string path = (dir.path() / name).string();
    EXPECT_EQ(read(path), ToolOutput::error("image " + path + ": it cannot be read")) << name;
  }
  ::close(sock);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(ReadToolTest, ImagesGoThroughImagePreparation) {
  // Image preparation expects libvips started by the process before its first use.
  static const bool vipsStarted = VIPS_INIT("quv-tests") == 0;
  ASSERT_TRUE(vipsStarted);
  // A 1x1 PNG.
  const std::string png(
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xf0\x1f\x00\x05\x00\x01\xff\x89\x99\x3d\x1d\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
      70);
  // The upper-case extension must still be recognized as an image name.
  dir.write("dot.PNG", png);
  ToolOutput image = read("dot.PNG");
  ASSERT_FALSE(image.isError) << image.content;
  EXPECT_EQ(image.content, "[image: dot.PNG, 1x1]");
  ASSERT_EQ(image.images.size(), 1u);
  EXPECT_EQ(image.images[0].mediaType, "image/png");

  // The extension alone picks the route: this text would be readable under another name, but as
  // .png it goes to image preparation, whose error message must come back unchanged.
  dir.write("text.png", "not an image\n");
  ToolOutput failed = read("text.png");
  EXPECT_TRUE(failed.isError);
  EXPECT_TRUE(failed.images.empty());
  EXPECT_EQ(failed.content, image_prep::prepareFile(dir.path() / "text.png").error().message);
}

}  // namespace
}  // namespace quv
