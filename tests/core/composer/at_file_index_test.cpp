#include "core/composer/at_file_index.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace quv::at_files {
namespace {

using Paths = std::vector<std::string>;

TEST(AtFilesIndex, RankingOfOneQuery) {
  // One entry per score, listed in the reverse of the expected order, with a distractor.
  const Index index({"m/a", "lib/mxa", "src/comma/x", "map/x", "src/format.c", "main.c", "zzz"}, false);
  EXPECT_EQ(index.match("ma", 8), (Paths{"main.c", "src/format.c", "map/x", "src/comma/x", "lib/mxa", "m/a"}));
  EXPECT_EQ(index.match("MA", 2), (Paths{"main.c", "src/format.c"}));
  EXPECT_EQ(index.match("ma", 0), Paths{});
  EXPECT_EQ(index.match("ma", -3), Paths{});
  EXPECT_EQ(index.match("", 3), (Paths{"m/a", "lib/mxa", "src/comma/x"}));
  EXPECT_EQ(index.match("", 100).size(), 7u);
  EXPECT_EQ(index.match("qqq", 8), Paths{});
}

TEST(AtFilesIndex, TiesGoToTheShorterPathThenToTheEarlierOne) {
  const Index index({"lib/io.c", "a/io.c", "b/io.c", "src/x/io.c"}, false);
  EXPECT_EQ(index.match("io", 8), (Paths{"a/io.c", "b/io.c", "lib/io.c", "src/x/io.c"}));
  // Keeping only the best hits must not change which ones are kept.
  EXPECT_EQ(index.match("io", 2), (Paths{"a/io.c", "b/io.c"}));
  EXPECT_EQ(index.match("io", 1), (Paths{"a/io.c"}));
}

TEST(AtFilesIndex, AFolderQueryLeavesOutTheFolderItself) {
  const Index index({"src/", "docs/", "src/app/", "src/main.c", "lib/src/x.c", "srcs/"}, false);
  EXPECT_EQ(index.match("src/", 8), (Paths{"src/app/", "src/main.c", "lib/src/x.c", "srcs/"}));
  // A folder's base name is its last component with the slash: src/app/ starts its base at "app/".
  EXPECT_EQ(index.match("app", 8), (Paths{"src/app/"}));
}

TEST(AtFilesIndex, NonASCIIQueriesAndPaths) {
  const Index index({"문서/보고서.md", "docs/Ünïcode.txt", "ÉCOLE/a", "x/y"}, true);
  EXPECT_TRUE(index.partial());
  EXPECT_EQ(index.match("보고", 8), (Paths{"문서/보고서.md"}));
  EXPECT_EQ(index.match("문서보", 8), (Paths{"문서/보고서.md"}));  // a subsequence across scalars
  EXPECT_EQ(index.match("ünï", 8), (Paths{"docs/Ünïcode.txt"}));
  EXPECT_EQ(index.match("école", 8), (Paths{"ÉCOLE/a"}));
  // No byte-level false match: "é" is C3 A9; "Ã©" holds those bytes in other scalars.
  const Index bytes({"Ã©"}, false);
  EXPECT_EQ(bytes.match("é", 8), Paths{});
}

TEST(AtFilesIndex, CanonicallyEquivalentFormsMatch) {
  // Names stored decomposed (Hangul jamo, a combining accent) against composed queries, and the reverse;
  // the paths come back as stored.
  const std::string hangulNFD = "\u1112\u1161\u11AB\u1100\u1173\u11AF.txt";  // 한글.txt
  const std::string cafeNFD = "Cafe\u0301/menu.md";
  const Index index({hangulNFD, cafeNFD, "한국/x", "docs/"}, false);
  EXPECT_EQ(index.match("한", 8), (Paths{hangulNFD, "한국/x"}));
  EXPECT_EQ(index.match("글.t", 8), Paths{hangulNFD});
  EXPECT_EQ(index.match("한글", 8), Paths{hangulNFD});
  EXPECT_EQ(index.match("café/", 8), Paths{cafeNFD});
  EXPECT_EQ(index.match("\u1112\u1161\u11AB\u1100\u116E\u11A8", 8), Paths{"한국/x"});  // 한국 typed decomposed
  EXPECT_EQ(index.match("cafe\u0301", 8), Paths{cafeNFD});
}

TEST(AtFilesIndex, MasksAndSubsequences) {
  EXPECT_EQ(byteMask(""), 0u);
  EXPECT_EQ(byteMask("A"), std::uint64_t{1} << 1);  // 0x41 modulo 64
  EXPECT_EQ(byteMask("a"), std::uint64_t{1} << 33);
  EXPECT_EQ(byteMask("aa"), byteMask("a"));
  EXPECT_TRUE(subsequence("anything", ""));
  EXPECT_TRUE(subsequence("lib/mxa", "ma"));
  EXPECT_FALSE(subsequence("am", "ma"));
  EXPECT_TRUE(subsequence("가나다", "가다"));
  EXPECT_FALSE(subsequence("가", "가가"));
}

TEST(AtFilesIndex, ABuildOnAWorkerBesideMatchingHere) {
  Paths paths;
  for (int i = 0; i < 20000; ++i) paths.push_back("dir" + std::to_string(i % 97) + "/file" + std::to_string(i) + ".c");
  const auto shared = std::make_shared<const Index>(paths, false);
  std::shared_ptr<const Index> built;
  std::thread worker([&] { built = std::make_shared<const Index>(paths, true); });
  std::size_t hits = 0;
  for (int i = 0; i < 20; ++i) hits += shared->match("file1", 8).size();
  worker.join();
  EXPECT_EQ(hits, 160u);
  ASSERT_TRUE(built);
  EXPECT_EQ(built->match("file1", 8), shared->match("file1", 8));
}

}  // namespace
}  // namespace quv::at_files
