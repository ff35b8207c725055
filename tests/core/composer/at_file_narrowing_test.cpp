#include "core/composer/at_file_narrowing.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/composer/at_file_list.h"

namespace quv::at_files {
namespace {

using Paths = std::vector<std::string>;

// Types each query in turn into one narrowing and checks every answer against the whole-index match.
void expectSameAsWholeMatch(const std::shared_ptr<const Index>& index, const std::vector<std::string>& typed,
                            std::ptrdiff_t limit = 8) {
  Narrowing narrowing(index);
  for (std::size_t i = 0; i < typed.size(); ++i) {
    ASSERT_EQ(narrowing.match(typed[i], limit), index->match(typed[i], limit))
        << "query " << i << " \"" << typed[i] << "\" with limit " << limit;
  }
}

std::shared_ptr<const Index> sourceTree() {
  return std::make_shared<const Index>(
      Paths{"src/", "src/app/", "src/app/main.cpp", "src/app/Main.h", "src/core/", "src/core/matcher.cpp",
            "src/core/mask.cpp", "lib/src/x.c", "srcs/", "srcs/readme.md", "docs/", "docs/SRC.md", "docs/문서/",
            "docs/문서/보고서.md", "docs/문서/보고 2.md", "ÉCOLE/", "ÉCOLE/élève.txt", "a b.txt", "Makefile",
            "main.c", "m/a", "lib/mxa", "src/comma/x", "map/x", "src/format.c"},
      false);
}

TEST(AtFilesNarrowing, QuerySequencesGiveTheWholeIndexMatch) {
  const auto index = sourceTree();
  const std::vector<std::vector<std::string>> sequences = {
      // Typing on, then deleting back letter by letter, then typing another way.
      {"s", "sr", "src", "src/", "src/a", "src/ap", "src/a", "src/", "src", "sr", "s", "m", "ma", "mai", "main"},
      // A query that finds nothing, grows further, then narrows again after deleting.
      {"z", "zz", "zzq", "zz", "z", "za", "", "m", "ma"},
      // Case: every spelling narrows from the same lower-cased steps.
      {"S", "SR", "SrC", "src/C", "SRC/CORE", "src/core/M", "src/core/MA", "src/core/MAS"},
      // Hangul and other non-ASCII letters, by syllable and across a folder.
      {"문", "문서", "문서/", "문서/보", "문서/보고", "문서/보고 ", "문서/보고 2", "문", "보고서", "é", "éc", "ÉCO"},
      // The same query twice, an empty one between, a folder query leaving the folder out.
      {"src/", "src/", "", "src/", "srcs/", "srcs"},
      // Jumps that extend nothing typed before.
      {"mask", "x", "xc", "readme", "b.t", "a b"},
  };
  for (const auto& sequence : sequences) {
    for (const std::ptrdiff_t limit : {1, 3, 8, 100}) {
      SCOPED_TRACE(sequence.front());
      expectSameAsWholeMatch(index, sequence, limit);
    }
  }
  Narrowing narrowing(index);
  EXPECT_EQ(narrowing.match("ma", 0), Paths{});
  EXPECT_EQ(narrowing.match("", 3), (Paths{"src/", "src/app/", "src/app/main.cpp"}));
}

TEST(AtFilesNarrowing, KeepsAStepForEveryFullyScoredQueryOnly) {
  Narrowing narrowing(sourceTree());
  EXPECT_EQ(narrowing.steps(), (Paths{""}));
  narrowing.match("Zz", 8);  // nothing matches: every path was scored
  EXPECT_EQ(narrowing.steps(), (Paths{"", "zz"}));
  narrowing.match("zzq", 8);
  EXPECT_EQ(narrowing.steps(), (Paths{"", "zz", "zzq"}));
  narrowing.match("zz", 8);  // deleting a letter reads the earlier step and keeps the later one
  narrowing.match("zzq", 8);
  EXPECT_EQ(narrowing.steps(), (Paths{"", "zz", "zzq"}));
  narrowing.match("z", 8);  // a query that extends neither starts again from the whole index
  EXPECT_EQ(narrowing.steps(), (Paths{"", "z"}));

  // Eight best hits found first in tie order: the visit stops there and keeps no step.
  Paths many;
  for (int i = 0; i < 40; ++i) many.push_back("a" + std::to_string(i));
  const auto index = std::make_shared<const Index>(many, false);
  Narrowing early(index);
  EXPECT_EQ(early.match("a", 8), index->match("a", 8));
  EXPECT_EQ(early.steps(), (Paths{""}));
}

TEST(AtFilesNarrowing, SeventyThousandFilesCutToThePartialIndex) {
  std::vector<std::string> files{"top.txt"};
  for (int folder = 0; folder < 70; ++folder) {
    for (int file = 0; file < 1000; ++file) {
      files.push_back("deep/d" + std::to_string(100 + folder) + "/f" + std::to_string(1000 + file) + ".txt");
    }
  }
  const WithDirs listed = withDirs(files);
  ASSERT_TRUE(listed.cut);
  const auto index = std::make_shared<const Index>(listed.paths, listed.cut);
  ASSERT_EQ(index->paths().size(), maxPaths);
  expectSameAsWholeMatch(index, {"d", "de", "dee", "deep/", "deep/d1", "deep/d13", "deep/d130/", "deep/d130/f1",
                                 "deep/d130/f19", "deep/d130/f199", "deep/d130/f1999", "deep/d1", "f", "f1", "f10",
                                 "f100", "f1000.txt", "zzz", "top", "t", "txt", "d169/f1999"});
}

// Random paths over few letters (many ties and near misses), random typing, deleting and jumping.
TEST(AtFilesNarrowing, RandomTypingMatchesTheWholeIndex) {
  const std::vector<std::string> letters = {"a", "b", "A", "/", "c", "가", "é", ".", " "};
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    auto word = [&](std::size_t most) {
      std::string out;
      for (std::size_t n = 1 + pick(most); n > 0; --n) out += letters[pick(letters.size())];
      return out;
    };
    Paths paths;
    for (std::size_t n = 1 + pick(seed % 4 == 0 ? 3000 : 200); n > 0; --n) paths.push_back(word(9));
    const auto index = std::make_shared<const Index>(paths, false);
    const std::ptrdiff_t limit = 1 + static_cast<std::ptrdiff_t>(pick(10));
    std::vector<std::string> typed{""};
    for (int step = 0; step < 120; ++step) {
      std::string query = typed.back();
      const std::size_t move = pick(10);
      if (move < 6) {
        query += letters[pick(letters.size())];
      } else if (move < 9) {
        // Deleting whole letters, as the input does: back to a shorter query typed before.
        const std::size_t back = 1 + pick(3);
        for (std::size_t i = 0; i < back && typed.size() > 1; ++i) typed.pop_back();
        query = typed.back();
      } else {
        query = word(4);
      }
      typed.push_back(query);
    }
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectSameAsWholeMatch(index, typed, limit);
  }
}

}  // namespace
}  // namespace quv::at_files
