/*
 * Checks how the expected SHA-256 digest is picked out of a checksum list and how the actual
 * digest of a file is computed. Both come out as lower-case hex, so they can be compared as text.
 * The list tests work on strings alone, while hashing runs on real entries of a temporary folder.
 */
#include "core/update/check/update_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace quv {
namespace {

const std::string kDigest = "3f0a377ba0a4a460ecb616f6507ce0d8cfa3e704025d4fda3ed0c5ca05468728";
// The same digest as kDigest in capitals. The search must return it in lower case.
const std::string kUpper = "3F0A377BA0A4A460ECB616F6507CE0D8CFA3E704025D4FDA3ED0C5CA05468728";
// Stands on lines for other names, so returning it would mean the wrong line was picked.
const std::string kOther = "0000000000000000000000000000000000000000000000000000000000000001";

TEST(UpdateFilesTest, DigestFindsTheListedNameInEveryLayoutTheToolWrites) {
  const std::string name = "quv-linux_1.4.0_x86_64.tar.gz";
  struct Case {
    const char* what;
    std::string sums;
    std::optional<std::string> digest;
  };
  // A malformed line does not end the search: substr(1) leaves 63 digits for the right name, and
  // the valid line after it is still found. Names must match whole and in case. Lines also end at
  // vertical tab, form feed, U+0085, U+2028 and U+2029.
  const Case cases[] = {
      {"binary mark", kDigest + "  *" + name + "\n", kDigest},
      {"text mode", kDigest + "  " + name, kDigest},
      {"tab separator", kDigest + "\t" + name + "\n", kDigest},
      {"Windows line endings", kOther + "  a.txt\r\n" + kDigest + " *" + name + "\r\n", kDigest},
      {"upper-case digest", kUpper + "  " + name + "\n", kDigest},
      {"leading blanks and trailing blanks", "  \t" + kDigest + " " + name + " \t\n", kDigest},
      {"other line breaks", kOther + " a\x0b" + kOther + " b\x0c" + kOther + " c\xc2\x85" + kOther +
                                " d\xe2\x80\xa8" + kDigest + " " + name + "\xe2\x80\xa9",
       kDigest},
      {"63 digits first, a valid line later", kDigest.substr(1) + "  " + name + "\n" + kDigest + "  " + name, kDigest},
      {"a non-hex digit first, a valid line later",
       "g" + kDigest.substr(1) + "  " + name + "\n" + kDigest + "  " + name, kDigest},
      {"a name differing in case", kDigest + "  " + std::string("QUV-linux_1.4.0_x86_64.tar.gz"), std::nullopt},
      {"a longer name", kDigest + "  " + name + ".sig", std::nullopt},
      {"65 digits", kDigest + "0  " + name, std::nullopt},
      {"no name", kDigest + "  \n" + kDigest, std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpdateFiles::digest(c.sums, name), c.digest) << c.what;
  }
}

TEST(UpdateFilesTest, Sha256ReadsRegularFilesOnly) {
  test::TempDir dir;
  EXPECT_EQ(UpdateFiles::sha256(dir.write("empty", "")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // Across a chunk boundary: 1 MiB and one byte of "a".
  const auto big = dir.write("big", std::string(UpdateFiles::chunkBytes + 1, 'a'));
  EXPECT_EQ(UpdateFiles::sha256(big), "4a3f0c0c213adea174f9a3d4c13177315b588bdb2e9c1012d3d0bf0453ca0f6a");


  // The message carries the bare file name, without its folder.
  const auto missing = UpdateFiles::sha256(dir.path() / "quv-linux_1.4.0_x86_64.tar.gz");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "파일을 읽을 수 없습니다: quv-linux_1.4.0_x86_64.tar.gz");

  // A FIFO where the download should be fails at once instead of waiting for a writer.
  const auto fifo = dir.path() / "download.tar.gz";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto fromFifo = UpdateFiles::sha256(fifo);
  ASSERT_FALSE(fromFifo.has_value());
  EXPECT_EQ(fromFifo.error().message, "파일을 읽을 수 없습니다: download.tar.gz");

  // POSIX lets a folder be opened for reading, so a successful open alone does not prove a regular
  // file.
  const auto folder = UpdateFiles::sha256(dir.path());
  EXPECT_FALSE(folder.has_value());
}

}  // namespace
}  // namespace quv
